/* Export and linkage macros shared by every public header. */
#ifndef WAPSTACK_EXPORT_H
#define WAPSTACK_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define WAPSTACK_API __attribute__((visibility("default")))
#else
#define WAPSTACK_API
#endif

#ifdef __cplusplus
#define WAPSTACK_BEGIN_DECLS extern "C" {
#define WAPSTACK_END_DECLS }
#else
#define WAPSTACK_BEGIN_DECLS
#define WAPSTACK_END_DECLS
#endif

#endif
