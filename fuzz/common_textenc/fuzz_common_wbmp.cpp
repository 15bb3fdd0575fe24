// The length-checked WBMP converter on arbitrary bytes: it never reads past
// them, and a BMP it returns has the layout its header claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wapstack/wbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t bmpSize = 0;
  uint8_t* bmp = SVC_common_wbmpToBmpMemChecked(std::malloc, data, size, &bmpSize);
  if (!bmp) return 0;
  uint16_t width = 0, height = 0;
  const uint8_t* rows = SVC_common_getWbmpInfo(data, &width, &height);  // the header fitted
  const uint32_t stride = ((width + 31u) / 32u) * 4u, rowBytes = (width + 7u) / 8u;
  if (bmpSize != 62 + stride * height || std::memcmp(bmp, "BM", 2) != 0) std::abort();
  // The top row of the image is the last row of the BMP.
  if (std::memcmp(bmp + 62 + (height - 1u) * stride, rows, rowBytes) != 0) std::abort();
  std::free(bmp);
  return 0;
}
