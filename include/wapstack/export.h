/* Export and linkage macros shared by every public header.
 *
 * Every name a public header declares with WAPSTACK_API is part of the C API
 * and exported from libwapstack.so, nothing else is. That includes the
 * generic names (itoa, stricmp, strnicmp, addBuf, addmem, deletemem,
 * vectorNew, encodeByte, getUint32, the _Heap_ and _Addresses_ helpers, ...):
 * they are the library's specified interface, not leftovers, so a program
 * linking wapstack must not define functions of its own under these names. */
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
