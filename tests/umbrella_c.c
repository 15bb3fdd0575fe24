/* Compiled as C11 with -Wpedantic -Werror: the umbrella header is plain C. */
#include "wapstack/wapstack.h"

/* The C++ test declares this same signature as extern "C", so the two must change together. */
int wapstack_umbrella_c_probe(void);

int wapstack_umbrella_c_probe(void) {
  /* Gives 1 only when both hold: stricmp ignores case, and the used size reads 0 at the moment of
     the call. Calling them also makes the linker find both. */
  return stricmp("ABC", "abc") == 0 && SVC_common_memoryUsedMemSize() == 0;
}

/* The result codes are part of the ABI: programs built against older
 * headers compare with the numbers. */
_Static_assert(WSP_ERR_CONNECT == -1 && WSP_ERR_ABORTED == -2 && WSP_ERR_URL == -4 && WSP_ERR_INVALID == -9 &&
                   WSP_PENDING == -10 && WSP_ERR_DISCONNECT == -11 && WSP_DATA_READY == -12 &&
                   WSP_ERR_NETWORK == -13 && WSP_ERR_BEARER == -15 && WSP_ERR_SESSION == -16 &&
                   WSP_ERR_TOO_LARGE == -17 && WSP_ERR_AUTH == -18 && WSP_ERR_REDIRECTS == -19 &&
                   WSP_ERR_AUTH_RETRIES == -20 && WSP_ERR_TIMEOUT == -21 && WSP_ERR_GATEWAY_TEXT == -22,
               "client result codes");
/* Numbers repeat across these names: -2 is both PUSH_ERR_NODE and PUSH_ERR_SI_HREF, and -3 stands
   for three errors, so a value alone does not name the error. */
_Static_assert(PUSH_ERR_ARGUMENT == -1 && PUSH_ERR_NODE == -2 && PUSH_ERR_CO_CHARSET == -3 &&
                   PUSH_ERR_CO_STRING_TABLE == -4 && PUSH_ERR_SI_MALFORMED == -5 && PUSH_ERR_CO_MALFORMED == -8 &&
                   PUSH_ERR_SL_MALFORMED == -9 && PUSH_ERR_SI_HREF == -2 && PUSH_ERR_SI_ID == -3 &&
                   PUSH_ERR_TEXT == -5 && PUSH_ERR_UNTERMINATED == -4 && PUSH_ERR_UINTVAR == -3 &&
                   WSP_PUSH_PARSED == 1 && WSP_PUSH_NOT_PARSED == 0 && WSP_PUSH_UNREADABLE == -1 &&
                   WSP_PUSH_NO_MEMORY == -2,
               "push result codes");
/* The codes run from 0 to -21 without a gap, so inserting one in the middle and shifting the rest
   stops the build here. They overlap the client's: -16 is MMS_PENDING here but WSP_ERR_SESSION
   there. */
_Static_assert(MMS_OK == 0 && MMS_BAD_ARGUMENT == -1 && MMS_TRUNCATED == -2 && MMS_MALFORMED == -3 &&
                   MMS_NOT_MMS == -4 && MMS_UNKNOWN_TYPE == -5 && MMS_BAD_VERSION == -6 && MMS_FIELD_ORDER == -7 &&
                   MMS_MISSING_FIELD == -8 && MMS_DUPLICATE_FIELD == -9 && MMS_UNKNOWN_FIELD == -10 &&
                   MMS_BAD_VALUE == -11 && MMS_BAD_BODY == -12 && MMS_NO_MEMORY == -13 && MMS_TOO_SMALL == -14 &&
                   MMS_TOO_LARGE == -15 && MMS_PENDING == -16 && MMS_NOT_MMS_PUSH == -17 &&
                   MMS_REQUEST_FAILED == -18 && MMS_REPLY_STATUS == -19 && MMS_WRONG_REPLY == -20 &&
                   MMS_REFUSED == -21,
               "MMS result codes");
