// The native side of one nativeParseSi call without the JVM: parse a typical
// SI document and build its put list. scripts/bench_bridge.sh sets this
// beside the same document parsed through the JVM.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bridge/document_puts.h"

namespace {

std::vector<uint8_t> load(const char* name) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/si/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_SiParseAndPutList(benchmark::State& state) {
  const std::vector<uint8_t> doc = load("si_dates_1.wbxml");
  for (auto _ : state) {
    wapstack::bridge::DocumentPuts puts;
    bool ok = puts.parseSi(doc.data(), static_cast<int32_t>(doc.size()));
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(puts.puts().count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiParseAndPutList);

}  // namespace

BENCHMARK_MAIN();
