// GSM default-alphabet septet packing: septet k of a group of eight occupies
// the bits from 7 * k of a 56-bit little-endian group of seven octets.
#include <algorithm>
#include <cstdint>

#include "wapstack/textenc.h"

namespace {

bool badArguments(int32_t outSize, const uint8_t* in, const int32_t* inLength) {
  return !in || !inLength || *inLength < 1 || outSize < 0;
}

// r octets (1..7) to r septets plus the septet holding the high bits of the
// last octet; a whole group of 7 gives exactly 8.
inline void unpackGroup(uint8_t* out, const uint8_t* in, int r) {
  out[0] = in[0] & 0x7F;
  for (int k = 1; k < r; ++k)
    out[k] = static_cast<uint8_t>(((in[k] << k) & 0x7F) | (in[k - 1] >> (8 - k)));
  out[r] = static_cast<uint8_t>(in[r - 1] >> (8 - r));
}

// The octets of r septets (1..8) whose eight bits are all present.
inline void packGroup(uint8_t* out, const uint8_t* in, int r) {
  const int octets = 7 * r / 8;
  for (int k = 0; k < octets; ++k)
    out[k] = static_cast<uint8_t>(((in[k] & 0x7F) >> k) | ((in[k + 1] & 0x7F) << (7 - k)));
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_common_encode7Bit(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  const int64_t estimate = 8 * length / 7 + 1;
  if (!out || outSize == 0) return estimate > INT32_MAX ? -1 : static_cast<int32_t>(estimate);

  const bool whole = outSize >= estimate;
  const int64_t groups = whole ? length / 7 : std::min<int64_t>(outSize / 8, length / 7);
  for (int64_t g = 0; g < groups; ++g) unpackGroup(out + 8 * g, in + 7 * g, 7);
  int64_t written = 8 * groups;
  if (whole) {
    const int r = static_cast<int>(length % 7);
    if (r != 0) {
      unpackGroup(out + written, in + 7 * groups, r);
      written += r + 1;
    }
  } else {
    *inLength = static_cast<int32_t>(7 * groups);
  }
  return static_cast<int32_t>(written);
}

WAPSTACK_API int32_t SVC_common_decode7Bit(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  const int64_t estimate = 7 * length / 8;
  if (!out || outSize == 0) return static_cast<int32_t>(estimate);

  const bool whole = outSize >= estimate;
  const int64_t groups = whole ? length / 8 : std::min<int64_t>(outSize / 7, length / 8);
  for (int64_t g = 0; g < groups; ++g) packGroup(out + 7 * g, in + 8 * g, 8);
  int64_t written = 7 * groups;
  if (whole) {
    const int r = static_cast<int>(length % 8);
    if (r != 0) {
      packGroup(out + written, in + 8 * groups, r);
      written += 7 * r / 8;
    }
  } else {
    *inLength = static_cast<int32_t>(8 * groups);
  }
  return static_cast<int32_t>(written);
}

}
