// Decode and encode throughput of the charset converters on about 1 MB of
// text per case, beside ICU (ucnv_toUChars / ucnv_fromUChars) and glibc iconv
// on the same input, and memcpy of the same size as the ceiling.
//
// Benchmarks are named direction/case/implementation; bytes processed are the
// charset-side bytes, the same for all three implementations. The "via UTF-8"
// cases run SVC_common_mbsToUtf8 / SVC_common_utf8ToMbs; ICU then does the
// same work in its two steps and iconv converts to or from UTF-8 directly.
// The decoders also run as "portable": with the vector kernels turned off,
// as on a processor that lacks them.
// scripts/bench_i18n.py runs this with repetitions in random interleaving
// and writes docs/perf/i18n.md.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/simd.h"
#include "wapstack/i18n.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;
constexpr int32_t kUtf8 = 65001;

// The letters of a kind of text and how they are strung together.
struct Script {
  std::vector<uint16_t> letters;     // most frequent first
  std::vector<uint16_t> separators;  // one ends each word or phrase
  double asciiShare;                 // share of ASCII tokens between them
  size_t runMin, runSpan;            // letters per word or phrase
};

// A deterministic text of the kind handsets receive: words or phrases of
// letters drawn with Zipf-like frequencies, separators, and ASCII tokens
// (URLs, digits, abbreviations) between them.
std::vector<uint16_t> makeText(const Script& s, size_t units) {
  std::mt19937 rng(20261222);
  std::vector<double> weights;
  for (size_t i = 0; i < s.letters.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  static const char* words[] = {"WAP", "2.0", "http://wap.example.cn/", "SMS", "MMS", "2026", "OK", "a", "the"};
  std::vector<uint16_t> text;
  while (text.size() < units) {
    if (unit(rng) < s.asciiShare) {
      for (const char* w = words[rng() % 9]; *w; ++w) text.push_back(static_cast<uint8_t>(*w));
      text.push_back(' ');
    } else {
      const size_t run = s.runMin + rng() % s.runSpan;
      for (size_t i = 0; i < run; ++i) text.push_back(s.letters[pick(rng)]);
      text.push_back(s.separators[rng() % s.separators.size()]);
    }
  }
  text.resize(units);
  return text;
}

void shuffle(std::vector<uint16_t>& pool) {  // frequency is not by code
  std::mt19937 rng(7);
  for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[rng() % i]);
}

// Characters of a double-byte charset in the cells its text uses most, those
// that encode back to their own cell (so that the text survives the trip
// through the charset; U+9F9C, for one, encodes to a Big5 supplementary code).
std::vector<uint16_t> cells(int32_t id, uint16_t (*cell)(uint8_t, uint8_t), int leadFrom, int leadTo,
                            int trailFrom, int trailTo) {
  std::vector<uint16_t> pool;
  for (int lead = leadFrom; lead <= leadTo; ++lead)
    for (int trail = trailFrom; trail <= trailTo; ++trail) {
      if (trail == 0x7F) continue;
      uint16_t wc = cell(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      uint8_t code[2] = {0, 0};
      if (wc != 0xFFFD && i18n_wcsToMbs(id, &wc, 1, code, 2) == 2 && code[0] == lead && code[1] == trail)
        pool.push_back(wc);
    }
  shuffle(pool);
  return pool;
}

std::vector<uint16_t> letters(const char* ascii, std::initializer_list<uint16_t> more) {
  std::vector<uint16_t> out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  out.insert(out.end(), more);
  return out;
}

UConverter* openIcu(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &status);
  if (U_FAILURE(status)) throw std::runtime_error(name);
  return cnv;
}

std::vector<uint8_t> icuEncode(const char* name, const std::vector<uint16_t>& wide) {
  UConverter* cnv = openIcu(name);
  std::vector<uint8_t> out(wide.size() * 3 + 16);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(cnv, reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(wide.data()),
                                    static_cast<int32_t>(wide.size()), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) throw std::runtime_error(name);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<uint8_t> wapstackEncode(int32_t id, const std::vector<uint16_t>& wide) {
  const int32_t count = static_cast<int32_t>(wide.size());
  std::vector<uint8_t> out(static_cast<size_t>(i18n_wcsToMbs(id, wide.data(), count, nullptr, 0)));
  i18n_wcsToMbs(id, wide.data(), count, out.data(), static_cast<int32_t>(out.size()));
  return out;
}

struct Case {
  std::string name;  // shown in the results
  int32_t charsetId;
  const char* icuName;
  const char* iconvName;
  bool viaUtf8;                // SVC_common_mbsToUtf8 / SVC_common_utf8ToMbs
  std::vector<uint16_t> wide;  // the text
  std::vector<uint8_t> bytes;  // the text in the charset
  std::vector<uint8_t> utf8;   // the text in UTF-8

  // The charset form. The via-UTF-8 cases take ICU's: windows-1252 text
  // arrives under the ISO-8859-1 id, whose encoder has no euro sign.
  std::vector<uint8_t> encode() const { return viaUtf8 ? icuEncode(icuName, wide) : wapstackEncode(charsetId, wide); }
};

Case makeCase(std::string name, int32_t id, const char* icu, const char* iconvName, bool viaUtf8,
              const Script& script) {
  Case c{std::move(name), id, icu, iconvName, viaUtf8, makeText(script, kTextBytes), {}, {}};
  c.bytes = c.encode();
  // Cut at a character so that the charset form is at most 1 MB.
  while (c.bytes.size() > kTextBytes) {
    const size_t keep = c.wide.size() * kTextBytes / c.bytes.size();
    c.wide.resize(std::min(keep, c.wide.size() - 1));
    c.bytes = c.encode();
  }
  c.utf8 = wapstackEncode(kUtf8, c.wide);
  return c;
}

std::vector<Case> makeCases() {
  const std::vector<uint16_t> cjkPunct = {0x3001, 0x3002, 0xFF0C, 0xFF1A, 0x201C, 0x201D};
  const std::vector<uint16_t> prosePunct = {' ', ' ', ' ', ' ', ' ', ' ', ',', '.'};
  const auto gb = cells(20936, i18n_gb2312_gbToWc, 0xB0, 0xD7, 0xA1, 0xFE);   // level 1 hanzi
  const auto big5 = cells(950, i18n_big5_big5ToWc, 0xA4, 0xC6, 0x40, 0xFE);  // frequent hanzi
  const auto gbk = cells(936, i18n_gbk_gbToWc, 0x81, 0xA0, 0x40, 0xFE);      // GBK additions
  std::vector<uint16_t> gbkPool = gb;
  gbkPool.insert(gbkPool.begin() + static_cast<long>(gb.size() / 2), gbk.begin(), gbk.begin() + 600);

  const Script chinese{gbkPool, cjkPunct, 0.08, 4, 16};
  const Script gb2312{gb, cjkPunct, 0.08, 4, 16};
  const Script traditional{big5, cjkPunct, 0.08, 4, 16};
  // Czech and Polish prose; western European prose (with the windows-1252
  // punctuation where that charset is read); Russian prose.
  const Script latin2{letters("eaoinstrlvkdmupcyzhjbgfwx", {0x00E1, 0x00ED, 0x00E9, 0x0159, 0x010D, 0x0161, 0x017E,
                                                            0x00FD, 0x016F, 0x0142, 0x0105, 0x0119}),
                      prosePunct, 0.05, 3, 9};
  const auto western = letters("etaoinshrdlucmfwypvbgkjqxz", {0x00E9, 0x00E8, 0x00E0, 0x00E7, 0x00FC, 0x00F6,
                                                               0x00E4, 0x00DF});
  std::vector<uint16_t> windows = western;
  windows.insert(windows.end(), {0x20AC, 0x2019, 0x201C, 0x201D});
  const Script latin1{western, prosePunct, 0.05, 3, 9};
  const Script win1252{windows, prosePunct, 0.05, 3, 9};
  std::vector<uint16_t> russian;
  for (uint16_t c = 0x0430; c <= 0x044F; ++c) russian.push_back(c);
  const Script cyrillic{russian, prosePunct, 0.05, 3, 9};

  std::vector<Case> cases;
  cases.push_back(makeCase("GBK", 936, "windows-936-2000", "GBK", false, chinese));
  cases.push_back(makeCase("GB2312", 20936, "ibm-1383_P110-1999", "EUC-CN", false, gb2312));
  cases.push_back(makeCase("Big5", 950, "ibm-5471_P100-2006", "BIG5-HKSCS", false, traditional));
  cases.push_back(makeCase("ISO-8859-2", 28592, "ISO-8859-2", "ISO-8859-2", false, latin2));
  cases.push_back(makeCase("windows-1252 via UTF-8", 28591, "windows-1252", "CP1252", true, win1252));
  cases.push_back(makeCase("UTF-8 CJK", kUtf8, "UTF-8", "UTF-8", false, chinese));
  cases.push_back(makeCase("UTF-8 Latin", kUtf8, "UTF-8", "UTF-8", false, latin1));
  cases.push_back(makeCase("UTF-8 Cyrillic", kUtf8, "UTF-8", "UTF-8", false, cyrillic));
  cases.push_back(makeCase("UTF-16LE", 1200, "UTF-16LE", "UTF-16LE", false, chinese));
  cases.push_back(makeCase("UTF-16BE", 1201, "UTF-16BE", "UTF-16BE", false, chinese));
  cases.push_back(makeCase("ISO-8859-1", 28591, "ISO-8859-1", "ISO-8859-1", false, latin1));
  cases.push_back(makeCase("ISO-8859-5", 28595, "ISO-8859-5", "ISO-8859-5", false, cyrillic));
  cases.push_back(makeCase("ISO-8859-5 via UTF-8", 28595, "ISO-8859-5", "ISO-8859-5", true, cyrillic));
  return cases;
}

enum class Direction { kDecode, kEncode };

// Each converter below holds one conversion of a case's text in one
// direction, set up once; run() does it and returns the units written.
class WapstackConverter {
 public:
  WapstackConverter(const Case& c, Direction d)
      : c_(c), decode_(d == Direction::kDecode), out_(c.wide.size() * 3 + c.bytes.size() * 3 + 16) {}
  int64_t run() {
    uint8_t* out = out_.data();
    const int32_t size = static_cast<int32_t>(out_.size());
    int32_t consumed = 0;
    if (decode_) {
      const int32_t length = static_cast<int32_t>(c_.bytes.size());
      return c_.viaUtf8 ? SVC_common_mbsToUtf8(c_.charsetId, c_.bytes.data(), length, out, size, &consumed)
                        : i18n_mbsToWcs(c_.charsetId, c_.bytes.data(), length, reinterpret_cast<uint16_t*>(out),
                                        size / 2, &consumed);
    }
    return c_.viaUtf8 ? SVC_common_utf8ToMbs(c_.charsetId, c_.utf8.data(), static_cast<int32_t>(c_.utf8.size()),
                                             out, size, &consumed)
                      : i18n_wcsToMbs(c_.charsetId, c_.wide.data(), static_cast<int32_t>(c_.wide.size()), out, size);
  }
  const uint8_t* output() const { return out_.data(); }

 private:
  const Case& c_;
  bool decode_;
  std::vector<uint8_t> out_;
};

class IcuConverter {
 public:
  IcuConverter(const Case& c, Direction d)
      : c_(c),
        decode_(d == Direction::kDecode),
        cnv_(openIcu(c.icuName)),
        utf8_(openIcu("UTF-8")),
        wide_(c.wide.size() + 16),
        out_(c.wide.size() * 3 + 16) {}
  ~IcuConverter() {
    ucnv_close(cnv_);
    ucnv_close(utf8_);
  }
  int64_t run() {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t wideSize = static_cast<int32_t>(wide_.size()), outSize = static_cast<int32_t>(out_.size());
    if (decode_) {
      int32_t n = ucnv_toUChars(cnv_, wide_.data(), wideSize, reinterpret_cast<const char*>(c_.bytes.data()),
                                static_cast<int32_t>(c_.bytes.size()), &status);
      return c_.viaUtf8 ? ucnv_fromUChars(utf8_, out_.data(), outSize, wide_.data(), n, &status) : n;
    }
    const UChar* src = reinterpret_cast<const UChar*>(c_.wide.data());
    int32_t count = static_cast<int32_t>(c_.wide.size());
    if (c_.viaUtf8) {
      count = ucnv_toUChars(utf8_, wide_.data(), wideSize, reinterpret_cast<const char*>(c_.utf8.data()),
                            static_cast<int32_t>(c_.utf8.size()), &status);
      src = wide_.data();
    }
    return ucnv_fromUChars(cnv_, out_.data(), outSize, src, count, &status);
  }

 private:
  const Case& c_;
  bool decode_;
  UConverter* cnv_;
  UConverter* utf8_;
  std::vector<UChar> wide_;
  std::vector<char> out_;
};

class IconvConverter {
 public:
  IconvConverter(const Case& c, Direction d) : out_(c.wide.size() * 3 + 16) {
    const char* unicode = c.viaUtf8 ? "UTF-8" : "UTF-16LE";
    if (d == Direction::kDecode) {
      cd_ = iconv_open(unicode, c.iconvName);
      in_ = reinterpret_cast<const char*>(c.bytes.data());
      length_ = c.bytes.size();
    } else {
      cd_ = iconv_open(c.iconvName, unicode);
      in_ = c.viaUtf8 ? reinterpret_cast<const char*>(c.utf8.data()) : reinterpret_cast<const char*>(c.wide.data());
      length_ = c.viaUtf8 ? c.utf8.size() : c.wide.size() * 2;
    }
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(c.iconvName);
  }
  ~IconvConverter() { iconv_close(cd_); }
  int64_t run() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(in_);
    size_t inLeft = length_;
    char* out = out_.data();
    size_t outLeft = out_.size();
    iconv(cd_, &in, &inLeft, &out, &outLeft);
    return static_cast<int64_t>(out_.size() - outLeft);
  }

 private:
  iconv_t cd_;
  const char* in_;
  size_t length_;
  std::vector<char> out_;
};

template <class Impl>
void measure(benchmark::State& state, const Case* c, Direction d) {
  try {
    Impl conv(*c, d);
    for (auto _ : state) {
      benchmark::DoNotOptimize(conv.run());
      benchmark::ClobberMemory();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

// The wapstack decoder with the vector kernels off for the run.
void measurePortable(benchmark::State& state, const Case* c) {
  wapstack::i18n::simd::setEnabled(false);
  measure<WapstackConverter>(state, c, Direction::kDecode);
  wapstack::i18n::simd::setEnabled(true);
}

void copyCeiling(benchmark::State& state) {
  std::vector<uint8_t> in(kTextBytes, 0x5A), out(kTextBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}

// A ratio means nothing if the converters disagree on the text: the
// wapstack decoder must give back the text each case was made from.
void checkDecoder(const Case& c) {
  WapstackConverter decoder(c, Direction::kDecode);
  const size_t unit = c.viaUtf8 ? 1 : 2;
  const size_t n = static_cast<size_t>(std::max<int64_t>(0, decoder.run())) * unit;
  const void* expected = c.viaUtf8 ? static_cast<const void*>(c.utf8.data()) : c.wide.data();
  const size_t expectedSize = c.viaUtf8 ? c.utf8.size() : c.wide.size() * 2;
  if (n != expectedSize || std::memcmp(decoder.output(), expected, n) != 0)
    std::fprintf(stderr, "warning: %s does not decode to its text\n", c.name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Case> cases = makeCases();
  for (const Case& c : cases) {
    checkDecoder(c);
    for (Direction d : {Direction::kDecode, Direction::kEncode}) {
      const std::string prefix = (d == Direction::kDecode ? "decode/" : "encode/") + c.name;
      benchmark::RegisterBenchmark((prefix + "/wapstack").c_str(), measure<WapstackConverter>, &c, d);
      benchmark::RegisterBenchmark((prefix + "/icu").c_str(), measure<IcuConverter>, &c, d);
      benchmark::RegisterBenchmark((prefix + "/iconv").c_str(), measure<IconvConverter>, &c, d);
      if (d == Direction::kDecode && wapstack::i18n::simd::enabled())
        benchmark::RegisterBenchmark((prefix + "/portable").c_str(), measurePortable, &c);
    }
  }
  benchmark::AddCustomContext("i18n_kernels", wapstack::i18n::simd::enabled() ? "avx512" : "none");
  benchmark::RegisterBenchmark("copy/memcpy/memcpy", copyCeiling);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
