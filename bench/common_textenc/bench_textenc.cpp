// Base64 encode and decode of 1 MB: wapstack beside OpenSSL's EVP_EncodeBlock /
// EVP_DecodeBlock and libb64, in one run. Throughput is counted in raw
// (decoded) bytes for every codec; each decodes the text it encodes itself
// (ours and libb64 with line breaks, OpenSSL's block form without).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <openssl/evp.h>

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

#include "wapstack/textenc.h"

namespace {

constexpr int kSize = 1 << 20;

// Built on the first call and then shared, so every codec works on the same bytes; the fixed seed
// repeats them from run to run.
const std::vector<uint8_t>& raw() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

// Encodes twice: the call with a null output gives the size to allocate, and the second one's
// result trims the vector to the text written.
std::vector<uint8_t> wapstackText() {
  int32_t length = kSize;
  std::vector<uint8_t> out(static_cast<size_t>(SVC_common_encodeBase64(nullptr, 0, raw().data(), &length)));
  out.resize(static_cast<size_t>(
      SVC_common_encodeBase64(out.data(), static_cast<int32_t>(out.size()), raw().data(), &length)));
  return out;
}

void BM_wapstack_encode(benchmark::State& state) {
  int32_t length = kSize;
  std::vector<uint8_t> out(static_cast<size_t>(SVC_common_encodeBase64(nullptr, 0, raw().data(), &length)));
  for (auto _ : state) {
    // The length goes in by pointer, so it is set afresh for each iteration.
    length = kSize;
    benchmark::DoNotOptimize(
        SVC_common_encodeBase64(out.data(), static_cast<int32_t>(out.size()), raw().data(), &length));
    // Makes the compiler assume the output is read, so the stores into it cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_wapstack_decode(benchmark::State& state) {
  const std::vector<uint8_t> text = wapstackText();
  std::vector<uint8_t> out(kSize + 4);
  for (auto _ : state) {
    int32_t length = static_cast<int32_t>(text.size());
    benchmark::DoNotOptimize(
        SVC_common_decodeBase64(out.data(), static_cast<int32_t>(out.size()), text.data(), &length));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_openssl_encode(benchmark::State& state) {
  // Four characters for each started group of three bytes, plus the terminating NUL that
  // EVP_EncodeBlock writes: 1048576 bytes make 349526 groups, so 1398104 characters and one more.
  std::vector<uint8_t> out(4 * ((kSize + 2) / 3) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), raw().data(), kSize));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_openssl_decode(benchmark::State& state) {
  std::vector<uint8_t> text(4 * ((kSize + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(text.data(), raw().data(), kSize);
  // EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero bytes,
  // so it produces 1048578 here, two more than kSize; the extra four bytes leave room for them.
  std::vector<uint8_t> out(kSize + 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_libb64_encode(benchmark::State& state) {
  // Base64 grows the data by a third and the line breaks add little, so twice the input is ample.
  std::vector<char> out(2 * kSize);
  const char* in = reinterpret_cast<const char*>(raw().data());
  for (auto _ : state) {
    // The state carries leftover bits and the position in the line from call to call, so each
    // iteration needs a new one.
    base64_encodestate s;
    base64_init_encodestate(&s);
    int n = base64_encode_block(in, kSize, out.data(), &s);
    // 1048576 is one more than a multiple of three, so a byte is left over; this call writes out
    // its remaining bits and the padding, appended after the n characters already there.
    n += base64_encode_blockend(out.data() + n, &s);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_libb64_decode(benchmark::State& state) {
  // The text is encoded once ahead of the loop, so only decoding is timed.
  std::vector<char> text(2 * kSize);
  base64_encodestate es;
  base64_init_encodestate(&es);
  int n = base64_encode_block(reinterpret_cast<const char*>(raw().data()), kSize, text.data(), &es);
  n += base64_encode_blockend(text.data() + n, &es);
  std::vector<char> out(kSize + 4);
  for (auto _ : state) {
    base64_decodestate s;
    base64_init_decodestate(&s);
    benchmark::DoNotOptimize(base64_decode_block(text.data(), n, out.data(), &s));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(BM_wapstack_encode);
BENCHMARK(BM_openssl_encode);
BENCHMARK(BM_libb64_encode);
BENCHMARK(BM_wapstack_decode);
BENCHMARK(BM_openssl_decode);
BENCHMARK(BM_libb64_decode);
BENCHMARK_MAIN();
