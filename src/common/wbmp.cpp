// WBMP type 0 to a 1-bit Windows BMP.
#include <cstdint>
#include <cstring>

#include "wapstack/wbmp.h"

namespace {

// Turns a WBMP image held in memory into a complete BMP in one buffer from the caller's allocator.
// Both converters step over two leading bytes, read width and height, and hand the pixel rows that
// follow to buildMonoBmp, which lays out headers, palette and rows. The checked converter parses
// with readSize and measures the rows against the input length before it builds.
constexpr uint32_t kHeaderSize = 62;  // file header 14, information header 40, palette 8

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  // Low half first gives the little-endian order BMP requires on any host, and single-byte stores
  // suit fields at unaligned offsets such as 2 and 10.
  put16(p, v);
  put16(p + 2, v >> 16);
}

// A multi-byte integer within [p, end): false when it runs past the end or
// holds more than 16 value bits.
bool readSize(const uint8_t*& p, const uint8_t* end, uint16_t* value) {
  uint32_t v = 0;
  while (p < end) {
    const uint8_t b = *p++;
    // Seven value bits per byte, high group first: 0x81 0x20 gives (1 << 7) | 0x20 = 160.
    v = (v << 7) | (b & 0x7F);
    if (v > 0xFFFF) return false;
    if (!(b & 0x80)) {
      *value = static_cast<uint16_t>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

WAPSTACK_API uint32_t getUint32(const uint8_t* bytes, int32_t* length) {
  uint32_t value = 0;
  int32_t n = 0;
  uint8_t b;
  do {
    b = bytes[n++];
    value = (value << 7) | (b & 0x7F);
  } while (b & 0x80);
  if (length) *length = n;
  return value;
}

WAPSTACK_API const uint8_t* SVC_common_getWbmpInfo(const uint8_t* wbmp, uint16_t* width, uint16_t* height) {
  const uint8_t* p = wbmp + 2;  // type and fixed header
  int32_t n = 0;
  const uint32_t w = getUint32(p, &n);
  p += n;
  const uint32_t h = getUint32(p, &n);
  p += n;
  if (width) *width = static_cast<uint16_t>(w);
  if (height) *height = static_cast<uint16_t>(h);
  return p;
}

WAPSTACK_API uint8_t* buildMonoBmp(WbmpAllocate allocate, uint16_t width, uint16_t height, const uint8_t* pixels,
                                   uint32_t* size) {
  if (!allocate || width == 0 || height == 0 || !pixels || !size) return nullptr;
  // BMP rows are padded to a multiple of four bytes: width 33 gives a stride of 8, while a source
  // row takes 5.
  const uint32_t stride = ((uint32_t{width} + 31) / 32) * 4;
  const uint32_t rowBytes = (uint32_t{width} + 7) / 8;
  const uint32_t total = kHeaderSize + stride * height;  // at most 62 + 8192 * 65535
  auto* bmp = static_cast<uint8_t*>(allocate(total));
  if (!bmp) return nullptr;
  // The zeros serve as row padding, the black palette entry and the header fields not written
  // below, where compression 0 means uncompressed pixels.
  std::memset(bmp, 0, total);

  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(bmp + 2, total);
  put32(bmp + 10, kHeaderSize);
  put32(bmp + 14, 40);
  put32(bmp + 18, width);
  put32(bmp + 22, height);  // positive: bottom-up rows
  put16(bmp + 26, 1);       // planes
  put16(bmp + 28, 1);       // bits per pixel
  put32(bmp + 38, 3780);    // 96 dpi
  put32(bmp + 42, 3780);
  // Palette: index 0 black (all zero), index 1 white.
  bmp[58] = bmp[59] = bmp[60] = 0xFF;

  // WBMP rows run top-down, so output row 0 takes the last source row.
  for (uint32_t r = 0; r < height; ++r)
    std::memcpy(bmp + kHeaderSize + r * stride, pixels + (height - 1 - r) * rowBytes, rowBytes);
  *size = total;
  return bmp;
}

WAPSTACK_API uint8_t* SVC_common_wbmpToBmpMem(WbmpAllocate allocate, const uint8_t* wbmp, uint32_t* size) {
  if (!wbmp) return nullptr;
  uint16_t width = 0, height = 0;
  const uint8_t* pixels = SVC_common_getWbmpInfo(wbmp, &width, &height);
  return buildMonoBmp(allocate, width, height, pixels, size);
}

WAPSTACK_API uint8_t* SVC_common_wbmpToBmpMemChecked(WbmpAllocate allocate, const uint8_t* wbmp, size_t length,
                                                     uint32_t* size) {
  if (!wbmp || length < 2) return nullptr;
  const uint8_t* end = wbmp + length;
  const uint8_t* p = wbmp + 2;
  uint16_t width = 0, height = 0;
  if (!readSize(p, end, &width) || !readSize(p, end, &height)) return nullptr;
  // A zero width or height gives 0 rows here and is refused by buildMonoBmp.
  const uint64_t rows = uint64_t{(width + 7u) / 8u} * height;
  if (rows > static_cast<uint64_t>(end - p)) return nullptr;
  return buildMonoBmp(allocate, width, height, p, size);
}

}
