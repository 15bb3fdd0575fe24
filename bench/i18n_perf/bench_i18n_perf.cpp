// Throughput of the UTF-8, UTF-16 and Latin converters and of the UTF-8
// services, beside ICU (ucnv_toUChars / ucnv_fromUChars) on the same 1 MB.
//
// Names are direction/case/implementation; bytes processed are the
// charset-side bytes, the same for both implementations. The "via UTF-8"
// cases run SVC_common_mbsToUtf8 / SVC_common_utf8ToMbs against the two ICU
// steps that do the same work.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "wapstack/i18n.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Words of `letters` (drawn with Zipf-like frequencies) separated by spaces
// and punctuation, with ASCII tokens mixed in at `asciiShare`.
std::vector<uint16_t> makeText(const std::vector<uint16_t>& letters, double asciiShare, bool spaces,
                               size_t units) {
  std::mt19937 rng(20261222);
  std::vector<double> weights;
  for (size_t i = 0; i < letters.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  static const char* words[] = {"WAP", "2.0", "http://wap.example.com/", "SMS", "MMS", "2026", "OK", "a", "the"};
  std::vector<uint16_t> text;
  while (text.size() < units) {
    if (unit(rng) < asciiShare) {
      for (const char* w = words[rng() % 9]; *w; ++w) text.push_back(static_cast<uint8_t>(*w));
      text.push_back(' ');
    } else {
      const size_t run = 3 + rng() % 9;
      for (size_t i = 0; i < run; ++i) text.push_back(letters[pick(rng)]);
      text.push_back(spaces ? (rng() % 8 ? ' ' : ',') : (rng() % 2 ? 0x3001 : 0xFF0C));
    }
  }
  text.resize(units);
  return text;
}

struct Case {
  std::string name;
  int32_t charsetId;
  const char* icuName;
  bool viaUtf8;                // SVC_common_mbsToUtf8 / SVC_common_utf8ToMbs
  std::vector<uint16_t> wide;  // the text
  std::vector<uint8_t> bytes;  // the text in the charset (ICU's encoding of it)
  std::vector<uint8_t> utf8;   // the text in UTF-8
};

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

std::vector<Case> makeCases() {
  std::vector<uint16_t> hanzi;  // frequent CJK ideographs, spread by a shuffle
  for (uint16_t c = 0x4E00; c < 0x4E00 + 3000; ++c) hanzi.push_back(c);
  std::mt19937 rng(7);
  for (size_t i = hanzi.size(); i > 1; --i) std::swap(hanzi[i - 1], hanzi[rng() % i]);
  std::vector<uint16_t> latin;  // western European prose
  for (char ch : std::string("etaoinshrdlucmfwypvbgkjqxz")) latin.push_back(static_cast<uint8_t>(ch));
  for (uint16_t wc : {0x00E9, 0x00E8, 0x00E0, 0x00E7, 0x00FC, 0x00F6, 0x00E4, 0x00DF}) latin.push_back(wc);
  std::vector<uint16_t> win = latin;
  for (uint16_t wc : {0x20AC, 0x2019, 0x201C, 0x201D}) win.push_back(wc);
  std::vector<uint16_t> cyrillic;  // Russian prose
  for (uint16_t c = 0x0430; c <= 0x044F; ++c) cyrillic.push_back(c);

  std::vector<Case> cases;
  auto add = [&](std::string name, int32_t id, const char* icu, bool viaUtf8, std::vector<uint16_t> wide) {
    Case c{std::move(name), id, icu, viaUtf8, std::move(wide), {}, {}};
    c.bytes = icuEncode(icu, c.wide);
    c.utf8 = icuEncode("UTF-8", c.wide);
    cases.push_back(std::move(c));
  };
  add("UTF-8-cjk", 65001, "UTF-8", false, makeText(hanzi, 0.08, false, kTextBytes / 3));
  add("UTF-8-latin", 65001, "UTF-8", false, makeText(latin, 0.05, true, kTextBytes * 20 / 21));
  add("UTF-8-cyrillic", 65001, "UTF-8", false, makeText(cyrillic, 0.05, true, kTextBytes * 4 / 7));
  add("UTF-16LE", 1200, "UTF-16LE", false, makeText(hanzi, 0.08, false, kTextBytes / 2));
  add("UTF-16BE", 1201, "UTF-16BE", false, makeText(hanzi, 0.08, false, kTextBytes / 2));
  add("ISO-8859-1", 28591, "ISO-8859-1", false, makeText(latin, 0.05, true, kTextBytes));
  add("ISO-8859-5", 28595, "ISO-8859-5", false, makeText(cyrillic, 0.05, true, kTextBytes));
  add("windows-1252-via-UTF-8", 28591, "windows-1252", true, makeText(win, 0.05, true, kTextBytes));
  add("ISO-8859-5-via-UTF-8", 28595, "ISO-8859-5", true, makeText(cyrillic, 0.05, true, kTextBytes));
  return cases;
}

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

void encodeWapstack(benchmark::State& state, const Case* c) {
  std::vector<uint8_t> out(c->wide.size() * 3 + 16);
  const int32_t count = static_cast<int32_t>(c->wide.size());
  for (auto _ : state) {
    int32_t consumed = 0;
    int32_t n = c->viaUtf8 ? SVC_common_utf8ToMbs(c->charsetId, c->utf8.data(), static_cast<int32_t>(c->utf8.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &consumed)
                           : i18n_wcsToMbs(c->charsetId, c->wide.data(), count, out.data(),
                                           static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->bytes.size()));
}

void encodeIcu(benchmark::State& state, const Case* c) {
  UConverter* cnv = openIcu(c->icuName);
  UConverter* utf8cnv = openIcu("UTF-8");
  std::vector<char> out(c->wide.size() * 3 + 16);
  std::vector<UChar> wide(c->wide.size() + 16);
  const int32_t count = static_cast<int32_t>(c->wide.size());
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar* src = reinterpret_cast<const UChar*>(c->wide.data());
    int32_t srcCount = count;
    if (c->viaUtf8) {
      srcCount = ucnv_toUChars(utf8cnv, wide.data(), static_cast<int32_t>(wide.size()),
                               reinterpret_cast<const char*>(c->utf8.data()), static_cast<int32_t>(c->utf8.size()),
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

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Case> cases = makeCases();
  // Interleaved so that both sides of a ratio see the same machine load.
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("decode/" + c.name + "/wapstack").c_str(), decodeWapstack, &c);
    benchmark::RegisterBenchmark(("decode/" + c.name + "/icu").c_str(), decodeIcu, &c);
    benchmark::RegisterBenchmark(("encode/" + c.name + "/wapstack").c_str(), encodeWapstack, &c);
    benchmark::RegisterBenchmark(("encode/" + c.name + "/icu").c_str(), encodeIcu, &c);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
