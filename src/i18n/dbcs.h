// Whole-string encoder of the double-byte charsets, used by i18n_wcsToMbs.
#ifndef WAPSTACK_I18N_DBCS_H
#define WAPSTACK_I18N_DBCS_H

#include <cstdint>

namespace wapstack::dbcs {

// Encodes `count` wide characters of `source` into `destination` (`size`
// bytes), exactly as the one-character encoder of the charset applied in
// turn: ASCII as one byte, a character of the charset as its two bytes, any
// other as '?'. Stops at the first character that does not fit whole and
// returns the bytes written; with a null destination returns the bytes the
// whole source needs (at most INT32_MAX). A null source or a negative count
// is an empty source. -1 for an id that is not a double-byte charset.
int32_t dbcsEncodeRun(int32_t charsetId, const uint16_t* source, int32_t count, uint8_t* destination,
                      int32_t size);

}  // namespace wapstack::dbcs

#endif
