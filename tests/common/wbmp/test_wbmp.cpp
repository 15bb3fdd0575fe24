// WBMP to BMP: the layout of the BMP, the header reader, and the checked entry
// point refusing images that do not fit in the bytes given. Inputs live in
// heap buffers of their exact size, so a read past them shows under ASan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <vector>

#include "wapstack/wbmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

int gAllocations = 0;
void* countingAlloc(size_t n) {
  ++gAllocations;
  return std::malloc(n);
}
void* failingAlloc(size_t) { return nullptr; }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

Bytes convert(const Bytes& wbmp, bool checked = false) {
  Bytes in(wbmp);
  uint32_t size = 0;
  uint8_t* bmp = checked ? SVC_common_wbmpToBmpMemChecked(std::malloc, in.data(), in.size(), &size)
                         : SVC_common_wbmpToBmpMem(std::malloc, in.data(), &size);
  if (!bmp) return {};
  Bytes out(bmp, bmp + size);
  std::free(bmp);
  return out;
}

TEST(Wbmp, EightByTwo) {
  const Bytes bmp = convert({0x00, 0x00, 0x08, 0x02, 0xFF, 0x00});
  ASSERT_EQ(bmp.size(), 70u);
  const Bytes header = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                   // file header
      40, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0,                  // size, width, height, planes, bits
      0, 0, 0, 0, 0, 0, 0, 0, 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,       // compression, image size, 3780 ppm
      0, 0, 0, 0, 0, 0, 0, 0,                                           // colours
      0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,                                  // palette: black, white
  };
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 62), header);
  EXPECT_EQ(Bytes(bmp.begin() + 62, bmp.begin() + 66), (Bytes{0, 0, 0, 0}));        // bottom row
  EXPECT_EQ(Bytes(bmp.begin() + 66, bmp.end()), (Bytes{0xFF, 0, 0, 0}));            // top row
  EXPECT_EQ(convert({0x00, 0x00, 0x08, 0x02, 0xFF, 0x00}, true), bmp);
}

TEST(Wbmp, RowStrideAndPadding) {
  // Width 33: 5 bytes a row in the WBMP, 8 in the BMP; three rows.
  Bytes wbmp = {0x00, 0x00, 33, 3};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 5; ++i) wbmp.push_back(static_cast<uint8_t>(0x10 * r + i + 1));
  const Bytes bmp = convert(wbmp);
  ASSERT_EQ(bmp.size(), 62u + 8 * 3);
  EXPECT_EQ(le32(&bmp[2]), bmp.size());
  EXPECT_EQ(le32(&bmp[18]), 33u);
  EXPECT_EQ(le32(&bmp[22]), 3u);
  for (int r = 0; r < 3; ++r) {
    const uint8_t* row = &bmp[62 + 8 * r];
    const int source = 2 - r;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], 0x10 * source + i + 1);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(row[i], 0) << "padding";
  }
}

TEST(Wbmp, MultiByteIntegers) {
  struct Case {
    Bytes bytes;
    uint32_t value;
    int32_t length;
  } cases[] = {
      {{0x00}, 0, 1}, {{0x7F}, 127, 1}, {{0x81, 0x00}, 128, 2}, {{0x83, 0xFF, 0x7F}, 0xFFFF, 3},
  };
  for (const auto& c : cases) {
    int32_t length = 0;
    EXPECT_EQ(getUint32(c.bytes.data(), &length), c.value);
    EXPECT_EQ(length, c.length);
  }
  Bytes wbmp(5 + 16, 0xAA);  // 128 x 1
  const uint8_t header[] = {0x00, 0x00, 0x81, 0x00, 0x01};
  std::copy(std::begin(header), std::end(header), wbmp.begin());
  uint16_t width = 0, height = 0;
  const uint8_t* rows = SVC_common_getWbmpInfo(wbmp.data(), &width, &height);
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(rows, wbmp.data() + 5);
  EXPECT_EQ(convert(wbmp, true).size(), 62u + 16);
}

TEST(Wbmp, RefusalsDoNotAllocate) {
  const Bytes pixels(8, 0xFF);
  uint32_t size = 1234;
  gAllocations = 0;
  EXPECT_EQ(buildMonoBmp(countingAlloc, 0, 2, pixels.data(), &size), nullptr);
  EXPECT_EQ(buildMonoBmp(countingAlloc, 8, 0, pixels.data(), &size), nullptr);
  EXPECT_EQ(buildMonoBmp(countingAlloc, 8, 2, nullptr, &size), nullptr);
  EXPECT_EQ(buildMonoBmp(countingAlloc, 8, 2, pixels.data(), nullptr), nullptr);
  EXPECT_EQ(buildMonoBmp(nullptr, 8, 2, pixels.data(), &size), nullptr);
  const Bytes zeroWidth = {0, 0, 0, 2}, zeroHeight = {0, 0, 8, 0};
  EXPECT_EQ(SVC_common_wbmpToBmpMem(countingAlloc, zeroWidth.data(), &size), nullptr);
  EXPECT_EQ(SVC_common_wbmpToBmpMemChecked(countingAlloc, zeroHeight.data(), zeroHeight.size(), &size), nullptr);
  EXPECT_EQ(gAllocations, 0);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(buildMonoBmp(failingAlloc, 8, 2, pixels.data(), &size), nullptr);
}

TEST(Wbmp, CheckedRefusesWhatDoesNotFit) {
  // 20 x 3: 3 bytes a row, header 2 + 1 + 1.
  Bytes wbmp = {0x00, 0x00, 20, 3};
  for (int i = 0; i < 9; ++i) wbmp.push_back(static_cast<uint8_t>(i * 29));
  const Bytes whole = convert(wbmp);
  ASSERT_FALSE(whole.empty());
  gAllocations = 0;
  for (size_t cut = 0; cut < wbmp.size(); ++cut) {
    Bytes prefix(wbmp.begin(), wbmp.begin() + static_cast<std::ptrdiff_t>(cut));
    uint32_t size = 0;
    EXPECT_EQ(SVC_common_wbmpToBmpMemChecked(countingAlloc, prefix.empty() ? nullptr : prefix.data(), cut, &size),
              nullptr)
        << cut;
  }
  EXPECT_EQ(gAllocations, 0);
  EXPECT_EQ(convert(wbmp, true), whole);
  Bytes longer(wbmp);
  longer.push_back(0x55);  // bytes after the last row are ignored
  EXPECT_EQ(convert(longer, true), whole);

  // Integers that never end, or need more than 16 bits.
  EXPECT_TRUE(convert({0x00, 0x00, 0x81, 0x81, 0x81}, true).empty());
  Bytes wide(6 + 8192, 0);  // width 65536
  const uint8_t wideHeader[] = {0x00, 0x00, 0x84, 0x80, 0x00, 0x01};
  std::copy(std::begin(wideHeader), std::end(wideHeader), wide.begin());
  EXPECT_TRUE(convert(wide, true).empty());
}

}  // namespace
