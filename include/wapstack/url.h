/* URL utilities: percent-escaping and unescaping, splitting a URL into its
 * components and putting it back together, replacing or extracting one
 * component, completing a URL given without scheme, resolving a reference
 * against a base URL, and a syntax check for absolute URLs.
 *
 * Escape modes (low four bits used; bits select the character classes that
 * are copied as they are):
 *   0x0F class: letters, digits and  * - . _
 *   0x04 class: every other printable character 0x21-0x7E except < and >
 *   0x00 class: space, < , > and DEL
 * Mode 4 escapes only space, < , >, DEL, control bytes and bytes from 0x80;
 * modes 1 and 8 keep only the 0x0F class; mode 2 keeps the 0x0F class and
 * writes a space as '+' (the mode exactly 2: with higher bits set, as in
 * 0x12, the space is escaped). In every mode a '%' followed by two hexadecimal
 * digits is copied unchanged; any other byte is written as '%' and two
 * uppercase hexadecimal digits.
 *
 * Splitting always works on the URL escaped in mode 4, so every component
 * holds only printable characters. A scheme is recognised only when its colon
 * is followed by "//"; anything else ("mailto:x", "host:80/p") is a path.
 *
 * Destinations. The functions of the original interface take a destination
 * without a size; each states the room it needs below, in terms of the
 * lengths (strlen) of its texts. Each has a length-checked form with the
 * suffix "Checked" taking the destination's size in bytes: it writes nothing
 * and returns 0 when the result (with its terminator) does not fit. Code
 * inside the library uses only the checked forms.
 *
 * Memory comes from SVC_common_malloc; every function is reentrant and the
 * tables are constant. Source and destination must not overlap, except that
 * unescaping may be done in place (destination equal to source). */
#ifndef WAPSTACK_URL_H
#define WAPSTACK_URL_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Component bits of the masks the functions take. */
#define URICOMP_SCHEME 0x001
#define URICOMP_AUTHORITY 0x002
#define URICOMP_HOST 0x004
#define URICOMP_PORT 0x008
#define URICOMP_PATH 0x010
#define URICOMP_FRAGMENT 0x020
#define URICOMP_QUERY 0x040
#define URICOMP_USER 0x080
#define URICOMP_PASSWORD 0x100
/* Scheme, authority, path, fragment and query. */
#define URICOMP_MASK_REFERENCE 0x073
/* Everything but the authority. */
#define URICOMP_MASK_SPLIT 0x1FD

/* The components of a URL: zero-terminated strings allocated with
 * SVC_common_malloc, each null when absent. The authority is everything
 * between "//" and the path as written; the query has no '?' and the fragment
 * no '#'. The record itself belongs to the caller; SVC_common_freeUriComp
 * releases the strings. */
typedef struct UriComp {
  char* scheme;
  char* authority;
  char* user;
  char* password;
  char* host;
  char* port;
  char* path;
  char* query;
  char* fragment;
} UriComp;

/* Escapes source in the given mode (see above) into destination. 1; 0 for a
 * null argument. Room: 3 x strlen(source) + 1 bytes. */
WAPSTACK_API int32_t SVC_common_escapeURL(const char* source, char* destination, int32_t mode);
WAPSTACK_API int32_t SVC_common_escapeURLChecked(const char* source, char* destination,
                                                 size_t size, int32_t mode);

/* Decodes %XX to its byte, '%' with a single hexadecimal digit followed by
 * anything else to that digit's value (0-15), and '+' to a space; a '%' not
 * followed by a hexadecimal digit stays. A decoded zero byte ends the text.
 * 1; 0 for a null argument. Room: strlen(source) + 1 bytes. */
WAPSTACK_API int32_t SVC_common_unescapeURL(const char* source, char* destination);
WAPSTACK_API int32_t SVC_common_unescapeURLChecked(const char* source, char* destination,
                                                   size_t size);

/* Splits url into *record, keeping the components whose bits are in mask.
 * The record is cleared first (its old strings are not freed). A URL whose
 * text ends without a path gets the path "/" whatever the mask. 1; 0 for a
 * null url or record, or when memory runs out: the components already made
 * stay in the record, so call SVC_common_freeUriComp in every case. */
WAPSTACK_API int32_t SVC_common_parseUrlComponents(const char* url, UriComp* record, int32_t mask);

/* Frees the nine strings of *record and sets them to null; null is ignored. */
WAPSTACK_API void SVC_common_freeUriComp(UriComp* record);

/* Composes *record into destination: the scheme and ':' when there is one,
 * then "//", then the authority, or without one the user information, host
 * and port; then the path (with a leading '/'), '?' and the query, '#' and
 * the fragment, those three escaped in mode 4. The fragment is left out when
 * the query contains its text. 1; 0 for a null argument or a record with
 * neither authority nor host. Room: the lengths of scheme, authority (or
 * user, password, host and port), plus 3 x the lengths of path, query and
 * fragment, plus 10 bytes. */
WAPSTACK_API int32_t uricomp_compose(const UriComp* record, char* destination);
WAPSTACK_API int32_t uricomp_composeChecked(const UriComp* record, char* destination,
                                            size_t size);

/* Replaces one component of url (component: a single bit; value null removes
 * it) and composes the result into destination. The authority is replaced on
 * the record split with URICOMP_MASK_REFERENCE; any other component on the
 * record split with URICOMP_MASK_SPLIT, so the URL is rebuilt from user,
 * password, host and port. The result of uricomp_compose; 0 when url is null
 * or memory runs out, and 0 for a component that is not a single bit (the
 * destination then holds the URL recomposed unchanged).
 * Room: 3 x (strlen(url) + strlen(value)) + 10 bytes. */
WAPSTACK_API int32_t SVC_common_recombineURL(const char* url, int32_t component, const char* value,
                                             char* destination);
WAPSTACK_API int32_t SVC_common_recombineURLChecked(const char* url, int32_t component,
                                                    const char* value, char* destination,
                                                    size_t size);

/* Copies one component (a single bit) of url to destination. 1; 0 when it is
 * absent, the bit is not a single component bit, or splitting fails. The path
 * of a URL that ends right after its authority is "/".
 * Room: 3 x strlen(url) + 2 bytes. */
WAPSTACK_API int32_t SVC_common_getURLComponent(const char* url, int32_t component,
                                                char* destination);
WAPSTACK_API int32_t SVC_common_getURLComponentChecked(const char* url, int32_t component,
                                                       char* destination, size_t size);

/* Completes url: "http://" is put in front unless it begins with "http://" or
 * "https://" (either case); the result is split and composed back, so it is
 * escaped and a URL without path gets "/". The result of uricomp_compose, or
 * 0 for a null argument. Room: 3 x strlen(url) + 9 bytes. */
WAPSTACK_API int32_t SVC_common_getAbsoluteURL(const char* url, char* destination);
WAPSTACK_API int32_t SVC_common_getAbsoluteURLChecked(const char* url, char* destination,
                                                      size_t size);

/* Resolves reference against base into destination. With only one of the two
 * given, that one is copied. A base without "scheme://" gives the reference
 * copied unchanged; a reference that is only a fragment gives the base with
 * that fragment. Otherwise the reference takes the base's scheme, authority
 * and path as needed, its dot segments are removed, and it is composed.
 * 1 on success; 0 when both are null, the destination is null or memory runs
 * out. Room: 3 x (strlen(base) + strlen(reference)) + 1 bytes. */
WAPSTACK_API int32_t SVC_common_resolveURL(const char* base, const char* reference,
                                           char* destination);
WAPSTACK_API int32_t SVC_common_resolveURLChecked(const char* base, const char* reference,
                                                  char* destination, size_t size);

/* Syntax check of an absolute URL: 0 when the text has no colon, 1 for a
 * valid absolute URL, 2 for a null or empty text or an invalid one. The
 * scheme may hold letters, digits, '+' and '-', and must be followed by "//";
 * host and path may hold letters, digits and  - _ . ! ~ * ' ( ) $ , ; : @ & = +
 * (and '/' in the path). Query and fragment are not examined; a percent
 * escape in scheme, host or path makes the URL invalid. */
WAPSTACK_API int32_t SVC_common_checkAbsURL(const char* url);

WAPSTACK_END_DECLS

#endif
