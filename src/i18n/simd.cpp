// The decoders' vector kernels (see simd.h). Each is compiled for its
// instructions alone (a target attribute, not a flag of the whole build) and
// runs only once the processor is known to have them.
#include "i18n/simd.h"

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAPSTACK_SIMD_X86 1
#include <immintrin.h>
#endif

namespace wapstack::i18n::simd {

#if defined(WAPSTACK_SIMD_X86)

namespace {

// GCC 12 takes the intrinsics' own undefined start values for uninitialized
// reads once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WAPSTACK_AVX512 [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")]]

bool processorHasKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

// The wide characters of 64 bytes, decoded as 64 low bytes and 64 high bytes
// of their values, stored as two registers of 32 characters.
WAPSTACK_AVX512 inline void storeWide(__m512i low, __m512i high, uint16_t* d) {
  // Unpacking works within 128-bit lanes: w0 holds characters 0-7, 16-23,
  // 32-39 and 48-55, w1 the others; the 64-bit permutes put them in order.
  const __m512i w0 = _mm512_unpacklo_epi8(low, high), w1 = _mm512_unpackhi_epi8(low, high);
  _mm512_storeu_si512(d, _mm512_permutex2var_epi64(w0, _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), w1));
  _mm512_storeu_si512(d + 32, _mm512_permutex2var_epi64(w0, _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), w1));
}

// One table lookup per byte is a permute of bytes over 128 entries: the low
// and the high bytes of the 256 entries sit in four registers each.
WAPSTACK_AVX512 int32_t sbcsDecodeAvx512(const uint16_t* table, const uint8_t* s, int32_t n, uint16_t* d) {
  __m512i low[4], high[4];
  for (int q = 0; q < 4; ++q) {
    const __m512i a = _mm512_loadu_si512(table + 64 * q), b = _mm512_loadu_si512(table + 64 * q + 32);
    low[q] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(a)), _mm512_cvtepi16_epi8(b), 1);
    high[q] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_srli_epi16(a, 8))),
                                 _mm512_cvtepi16_epi8(_mm512_srli_epi16(b, 8)), 1);
  }
  int32_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i bytes = _mm512_loadu_si512(s + i);
    const __mmask64 upper = _mm512_movepi8_mask(bytes);  // 0x80 and above: the second half of the table
    const __m512i lo = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(low[0], bytes, low[1]),
                                              _mm512_permutex2var_epi8(low[2], bytes, low[3]));
    const __m512i hi = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(high[0], bytes, high[1]),
                                              _mm512_permutex2var_epi8(high[2], bytes, high[3]));
    storeWide(lo, hi, d + i);
  }
  return i;
}

// Bytes 0-31 (half 0) or 32-63 (half 1) of v as 32 wide values.
WAPSTACK_AVX512 inline __m512i widenHalf(__m512i v, int half) {
  return _mm512_cvtepu8_epi16(half ? _mm512_extracti64x4_epi64(v, 1) : _mm512_castsi512_si256(v));
}

// A block of 64 bytes is taken when it holds only whole characters of one to
// three bytes: no byte is 0xF0 or above, and the continuation bytes are
// exactly the one after each two-byte lead (0xC0 to 0xDF) and the two after
// each three-byte lead (0xE0 to 0xEF); the last character may end in the two
// bytes after the block. Every byte but a continuation then starts a
// character: the value of each form is computed at every byte, the one of
// the byte's own form kept, and the starts are compressed.
WAPSTACK_AVX512 void utf8DecodeAvx512(const uint8_t* s, int32_t len, uint16_t* d, int32_t capacity, int32_t* pos,
                                      int32_t* produced) {
  int32_t i = *pos, w = *produced;
  const __m512i top2 = _mm512_set1_epi8(static_cast<char>(0xC0)), top3 = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i top4 = _mm512_set1_epi8(static_cast<char>(0xF0)), continuation = _mm512_set1_epi8(static_cast<char>(0x80));
  const auto isContinuation = [](uint8_t b) { return static_cast<uint64_t>((b & 0xC0) == 0x80); };
  while (len - i >= 66 && capacity - w >= 64) {
    const __m512i bytes = _mm512_loadu_si512(s + i);
    const uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, top2), continuation);
    const uint64_t lead2 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, top3), top2);
    const uint64_t lead3 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, top4), top3);
    const uint64_t longer = _mm512_cmpge_epu8_mask(bytes, top4);
    // The continuations each lead asks for, in the block and in the two
    // bytes after it.
    const uint64_t wanted = lead2 << 1 | lead3 << 1 | lead3 << 2;
    const uint64_t spill1 = (lead2 | lead3) >> 63 | (lead3 >> 62 & 1), spill2 = lead3 >> 63;
    if (longer || cont != wanted || (spill1 && !isContinuation(s[i + 64])) || (spill2 && !isContinuation(s[i + 65])))
      break;
    const uint64_t starts = ~cont, ascii = ~static_cast<uint64_t>(_mm512_movepi8_mask(bytes));
    const __m512i next = _mm512_loadu_si512(s + i + 1), after = _mm512_loadu_si512(s + i + 2);
    for (int half = 0; half < 2; ++half) {
      const __m512i c = widenHalf(bytes, half), x = _mm512_and_si512(widenHalf(next, half), _mm512_set1_epi16(0x3F));
      const __m512i y = _mm512_and_si512(widenHalf(after, half), _mm512_set1_epi16(0x3F));
      // Overlong forms are read as any other (0xC0 0x80 is U+0000).
      const __m512i two = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(c, _mm512_set1_epi16(0x1F)), 6), x);
      const __m512i three = _mm512_or_si512(
          _mm512_or_si512(_mm512_slli_epi16(c, 12), _mm512_slli_epi16(x, 6)), y);
      const auto of = [half](uint64_t mask) { return static_cast<__mmask32>(mask >> (32 * half)); };
      const __m512i value = _mm512_mask_blend_epi16(of(lead3), _mm512_mask_blend_epi16(of(ascii), two, c), three);
      const __mmask32 take = of(starts);
      const int count = __builtin_popcount(take);
      _mm512_mask_storeu_epi16(d + w, static_cast<__mmask32>(_bzhi_u32(0xFFFFFFFFu, static_cast<unsigned>(count))),
                               _mm512_maskz_compress_epi16(take, value));
      w += count;
    }
    i += 64 + static_cast<int32_t>(spill1 + spill2);
  }
  *pos = i;
  *produced = w;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

namespace {
std::atomic<bool> gEnabled{true};
}  // namespace

bool enabled() {
  static const bool has = processorHasKernels();
  return has && gEnabled.load(std::memory_order_relaxed);
}

void setEnabled(bool on) { gEnabled.store(on, std::memory_order_relaxed); }

int32_t sbcsDecode(const uint16_t* table, const uint8_t* s, int32_t n, uint16_t* d) {
  return sbcsDecodeAvx512(table, s, n, d);
}

void utf8Decode(const uint8_t* s, int32_t len, uint16_t* d, int32_t capacity, int32_t* pos, int32_t* produced) {
  utf8DecodeAvx512(s, len, d, capacity, pos, produced);
}

#else

bool enabled() { return false; }
void setEnabled(bool) {}
int32_t sbcsDecode(const uint16_t*, const uint8_t*, int32_t, uint16_t*) { return 0; }
void utf8Decode(const uint8_t*, int32_t, uint16_t*, int32_t, int32_t*, int32_t*) {}

#endif

}  // namespace wapstack::i18n::simd
