// Decode and encode throughput of the charset converters on 1 MB of text,
// beside ICU (ucnv_toUChars / ucnv_fromUChars) and glibc iconv on the same
// input, and memcpy of the same size as the ceiling.
//
// Benchmarks are named direction/charset/implementation; bytes processed
// are the charset-side bytes, the same for all three implementations.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "wapstack/i18n.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// A deterministic text of the kind handsets receive: runs of common
// characters (drawn with Zipf-like frequencies from `pool`), punctuation,
// and ASCII words, digits and spaces between them.
std::vector<uint16_t> makeText(const std::vector<uint16_t>& pool, const std::vector<uint16_t>& punctuation,
                               double asciiShare, size_t units) {
  std::mt19937 rng(20261222);
  std::vector<double> weights;
  for (size_t i = 0; i < pool.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  static const char* words[] = {"WAP", "2.0", "http://wap.example.cn/", "SMS", "MMS", "2026", "OK", "a", "the"};
  std::vector<uint16_t> text;
  while (text.size() < units) {
    if (unit(rng) < asciiShare) {
      for (const char* w = words[rng() % 9]; *w; ++w) text.push_back(static_cast<uint8_t>(*w));
      text.push_back(' ');
    } else {
      size_t run = 4 + rng() % 16;
      for (size_t i = 0; i < run; ++i) text.push_back(pool[pick(rng)]);
      if (!punctuation.empty()) text.push_back(punctuation[rng() % punctuation.size()]);
    }
  }
  text.resize(units);
  return text;
}

// Characters of a charset in the cells its text uses most.
std::vector<uint16_t> cells(uint16_t (*cell)(uint8_t, uint8_t), int leadFrom, int leadTo, int trailFrom,
                            int trailTo) {
  std::vector<uint16_t> pool;
  for (int lead = leadFrom; lead <= leadTo; ++lead)
    for (int trail = trailFrom; trail <= trailTo; ++trail) {
      if (trail == 0x7F) continue;
      uint16_t wc = cell(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (wc != 0xFFFD) pool.push_back(wc);
    }
  // Spread the frequent ones over the range, as real frequency is not by code.
  std::mt19937 rng(7);
  for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[rng() % i]);
  return pool;
}

struct Case {
  std::string name;  // charset name shown in the results
  int32_t charsetId;
  const char* icuName;
  const char* iconvName;
  bool viaUtf8;          // decoding measured through SVC_common_mbsToUtf8 (to UTF-8)
  std::vector<uint8_t> bytes;    // the text in the charset
  std::vector<uint16_t> wide;    // the same text in wide characters
};

std::vector<uint8_t> encodeText(int32_t id, const std::vector<uint16_t>& wide) {
  int32_t need = i18n_wcsToMbs(id, wide.data(), static_cast<int32_t>(wide.size()), nullptr, 0);
  std::vector<uint8_t> out(static_cast<size_t>(need));
  i18n_wcsToMbs(id, wide.data(), static_cast<int32_t>(wide.size()), out.data(), need);
  return out;
}

// Builds each case's text so that its charset form is about 1 MB.
std::vector<Case> makeCases() {
  std::vector<Case> cases;
  const std::vector<uint16_t> cjkPunct = {0x3001, 0x3002, 0xFF0C, 0xFF1A, 0x201C, 0x201D};
  auto add = [&](std::string name, int32_t id, const char* icu, const char* iconvName, bool viaUtf8,
                 std::vector<uint16_t> wide) {
    Case c{std::move(name), id, icu, iconvName, viaUtf8, {}, {}};
    std::vector<uint8_t> bytes = encodeText(id, wide);
    // Trim to about 1 MB at a character boundary.
    while (bytes.size() > kTextBytes && !wide.empty()) {
      size_t over = bytes.size() - kTextBytes;
      wide.resize(wide.size() - std::max<size_t>(1, over / 3));
      bytes = encodeText(id, wide);
    }
    c.wide = std::move(wide);
    c.bytes = std::move(bytes);
    cases.push_back(std::move(c));
  };
  const auto gb = cells(i18n_gb2312_gbToWc, 0xB0, 0xD7, 0xA1, 0xFE);   // level 1 hanzi
  const auto big5 = cells(i18n_big5_big5ToWc, 0xA4, 0xC6, 0x40, 0xFE);  // frequent hanzi
  const auto gbk = cells(i18n_gbk_gbToWc, 0x81, 0xA0, 0x40, 0xFE);      // GBK additions
  std::vector<uint16_t> gbkPool = gb;
  gbkPool.insert(gbkPool.begin() + static_cast<long>(gb.size() / 2), gbk.begin(), gbk.begin() + 600);
  add("GBK", 936, "windows-936-2000", "GBK", false, makeText(gbkPool, cjkPunct, 0.08, kTextBytes / 2 + 4096));
  add("GB2312", 20936, "ibm-1383_P110-1999", "EUC-CN", false, makeText(gb, cjkPunct, 0.08, kTextBytes / 2 + 4096));
  add("Big5", 950, "ibm-5471_P100-2006", "BIG5-HKSCS", false,
      makeText(big5, cjkPunct, 0.08, kTextBytes / 2 + 4096));
  // Latin-2 prose: lower-case letters with the accented ones of Czech and Polish.
  std::vector<uint16_t> latin2;
  for (char ch : std::string("eaoinstrlvkdmupcyzhjbgfwx")) latin2.push_back(static_cast<uint8_t>(ch));
  for (uint16_t wc : {0x00E1, 0x00ED, 0x00E9, 0x0159, 0x010D, 0x0161, 0x017E, 0x00FD, 0x016F, 0x0142, 0x0105, 0x0119})
    latin2.push_back(wc);
  add("ISO-8859-2", 28592, "ISO-8859-2", "ISO-8859-2", false, makeText(latin2, {' ', ',', '.'}, 0.05, kTextBytes + 4096));
  std::vector<uint16_t> latin1;
  for (char ch : std::string("etaoinshrdlucmfwypvbgkjqxz")) latin1.push_back(static_cast<uint8_t>(ch));
  for (uint16_t wc : {0x00E9, 0x00E8, 0x00E0, 0x00E7, 0x00FC, 0x00F6, 0x00E4, 0x20AC, 0x2019, 0x201C, 0x201D})
    latin1.push_back(wc);
  // windows-1252 text: the ISO-8859-1 id reads it through the windows-1252
  // table on the way to UTF-8.
  add("windows-1252", 28591, "windows-1252", "CP1252", true, makeText(latin1, {' ', ',', '.'}, 0.05, kTextBytes + 4096));
  add("UTF-8", 65001, "UTF-8", "UTF-8", false, makeText(gbkPool, cjkPunct, 0.08, kTextBytes / 3 + 4096));
  add("UTF-16", 1200, "UTF-16LE", "UTF-16LE", false, makeText(gbkPool, cjkPunct, 0.08, kTextBytes / 2 + 4096));
  return cases;
}

std::vector<Case>& allCases() {
  static std::vector<Case> cases = makeCases();
  return cases;
}

// windows-1252 text needs its own bytes: the ISO-8859-1 encoder turns the
// euro sign and the quotes into question marks.
void fixWindows1252(Case& c) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-1252", &status);
  std::vector<char> out(c.wide.size() + 16);
  int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(c.wide.data()), static_cast<int32_t>(c.wide.size()),
                              &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) throw std::runtime_error("windows-1252 text");
  c.bytes.assign(out.begin(), out.begin() + n);
}

UConverter* openIcu(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &status);
  if (U_FAILURE(status)) throw std::runtime_error(name);
  return cnv;
}

// ---- decoding ----

void decodeWapstack(benchmark::State& state, const Case* c) {
  std::vector<uint16_t> wide(c->bytes.size() + 16);
  std::vector<uint8_t> utf8(c->bytes.size() * 3 + 16);
  const int32_t length = static_cast<int32_t>(c->bytes.size());
  for (auto _ : state) {
    int32_t consumed = 0;
    int32_t n = c->viaUtf8 ? SVC_common_mbsToUtf8(c->charsetId, c->bytes.data(), length, utf8.data(),
                                                  static_cast<int32_t>(utf8.size()), &consumed)
                           : i18n_mbsToWcs(c->charsetId, c->bytes.data(), length, wide.data(),
                                           static_cast<int32_t>(wide.size()), &consumed);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void decodeIcu(benchmark::State& state, const Case* c) {
  UConverter* cnv = openIcu(c->icuName);
  UConverter* utf8cnv = openIcu("UTF-8");
  std::vector<UChar> wide(c->bytes.size() + 16);
  std::vector<char> utf8(c->bytes.size() * 3 + 16);
  const int32_t length = static_cast<int32_t>(c->bytes.size());
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv, wide.data(), static_cast<int32_t>(wide.size()),
                              reinterpret_cast<const char*>(c->bytes.data()), length, &status);
    if (c->viaUtf8)
      n = ucnv_fromUChars(utf8cnv, utf8.data(), static_cast<int32_t>(utf8.size()), wide.data(), n, &status);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  ucnv_close(cnv);
  ucnv_close(utf8cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void runIconv(benchmark::State& state, const char* to, const char* from, const char* input, size_t length,
              size_t outSize) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open");
    return;
  }
  std::vector<char> out(outSize);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
}

void decodeIconv(benchmark::State& state, const Case* c) {
  runIconv(state, c->viaUtf8 ? "UTF-8" : "UTF-16LE", c->iconvName, reinterpret_cast<const char*>(c->bytes.data()),
           c->bytes.size(), c->bytes.size() * 3 + 16);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

// ---- encoding ----

void encodeWapstack(benchmark::State& state, const Case* c) {
  std::vector<uint8_t> out(c->bytes.size() * 2 + 16);
  std::vector<uint8_t> utf8(c->wide.size() * 3 + 16);
  const int32_t count = static_cast<int32_t>(c->wide.size());
  if (c->viaUtf8) {
    // windows-1252 goes the other way through SVC_common_utf8ToMbs.
    utf8.resize(static_cast<size_t>(
        i18n_wcsToMbs(65001, c->wide.data(), count, utf8.data(), static_cast<int32_t>(utf8.size()))));
  }
  for (auto _ : state) {
    int32_t n;
    if (c->viaUtf8) {
      int32_t consumed = 0;
      n = SVC_common_utf8ToMbs(c->charsetId, utf8.data(), static_cast<int32_t>(utf8.size()), out.data(),
                               static_cast<int32_t>(out.size()), &consumed);
    } else {
      n = i18n_wcsToMbs(c->charsetId, c->wide.data(), count, out.data(), static_cast<int32_t>(out.size()));
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

void encodeIcu(benchmark::State& state, const Case* c) {
  UConverter* cnv = openIcu(c->icuName);
  UConverter* utf8cnv = openIcu("UTF-8");
  std::vector<char> out(c->bytes.size() * 2 + 16);
  std::vector<char> utf8(c->wide.size() * 3 + 16);
  std::vector<UChar> wide(c->wide.size() + 16);
  const int32_t count = static_cast<int32_t>(c->wide.size());
  int32_t utf8Length = 0;
  if (c->viaUtf8) {
    UErrorCode status = U_ZERO_ERROR;
    utf8Length = ucnv_fromUChars(utf8cnv, utf8.data(), static_cast<int32_t>(utf8.size()),
                                 reinterpret_cast<const UChar*>(c->wide.data()), count, &status);
  }
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar* src = reinterpret_cast<const UChar*>(c->wide.data());
    int32_t srcCount = count;
    if (c->viaUtf8) {
      srcCount = ucnv_toUChars(utf8cnv, wide.data(), static_cast<int32_t>(wide.size()), utf8.data(), utf8Length,
                               &status);
      src = wide.data();
    }
    int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), src, srcCount, &status);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  ucnv_close(cnv);
  ucnv_close(utf8cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

void encodeIconv(benchmark::State& state, const Case* c) {
  static thread_local std::vector<uint8_t> utf8;
  const char* input = reinterpret_cast<const char*>(c->wide.data());
  size_t length = c->wide.size() * 2;
  const char* from = "UTF-16LE";
  if (c->viaUtf8) {
    const int32_t count = static_cast<int32_t>(c->wide.size());
    utf8.resize(c->wide.size() * 3 + 16);
    utf8.resize(static_cast<size_t>(
        i18n_wcsToMbs(65001, c->wide.data(), count, utf8.data(), static_cast<int32_t>(utf8.size()))));
    input = reinterpret_cast<const char*>(utf8.data());
    length = utf8.size();
    from = "UTF-8";
  }
  runIconv(state, c->iconvName, from, input, length, c->bytes.size() * 2 + 16);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

void copyCeiling(benchmark::State& state) {
  std::vector<uint8_t> in(kTextBytes, 0x5A), out(kTextBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}

}  // namespace

int main(int argc, char** argv) {
  for (Case& c : allCases()) {
    if (c.name == "windows-1252") fixWindows1252(c);
    const Case* p = &c;
    benchmark::RegisterBenchmark(("decode/" + c.name + "/wapstack").c_str(), decodeWapstack, p);
    benchmark::RegisterBenchmark(("decode/" + c.name + "/icu").c_str(), decodeIcu, p);
    benchmark::RegisterBenchmark(("decode/" + c.name + "/iconv").c_str(), decodeIconv, p);
    benchmark::RegisterBenchmark(("encode/" + c.name + "/wapstack").c_str(), encodeWapstack, p);
    benchmark::RegisterBenchmark(("encode/" + c.name + "/icu").c_str(), encodeIcu, p);
    benchmark::RegisterBenchmark(("encode/" + c.name + "/iconv").c_str(), encodeIconv, p);
  }
  benchmark::RegisterBenchmark("copy/memcpy/memcpy", copyCeiling);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
