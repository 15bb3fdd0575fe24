// Push documents parsed per second: our SI, SL and CO parsers beside
// libwbxml2's own WBXML parser over the same bytes, in one run. The documents
// are generated fixtures (tests/push/fixtures). libwbxml2's parser runs with no
// content handler: it still decodes the whole document, builds nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wapstack/push.h"

// libwbxml2's parser entry points (exported by libwbxml2.so; its installed
// headers cover only the converters).
extern "C" {
struct WBXMLParser_s;
WBXMLParser_s* wbxml_parser_create(void);
void wbxml_parser_destroy(WBXMLParser_s* parser);
int wbxml_parser_parse(WBXMLParser_s* parser, unsigned char* wbxml, unsigned int wbxml_len);
}

namespace {

std::vector<uint8_t> load(const char* kind, const char* name) {
  std::string path = std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + kind + "/" + name + ".wbxml";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "bench_push: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return bytes;
}

// A typical document of each kind: an SI with href, si-id, both dates and
// text; an SL with a prefixed and suffixed href and an action; a CO with an
// object and a service.
const std::vector<uint8_t>& doc(int kind) {
  static const std::vector<uint8_t> docs[3] = {load("si", "si_dates_0"), load("sl", "sl_variant_notable"),
                                                load("co", "co_both_notable")};
  return docs[kind];
}

void BM_wapstack_SI(benchmark::State& state) {
  const auto& d = doc(0);
  for (auto _ : state) {
    int32_t n = static_cast<int32_t>(d.size());
    SINode* node = nullptr;
    if (PUSH_ParseSI(d.data(), &n, &node) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(node);
    PUSH_FreeSINode(node);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_wapstack_SL(benchmark::State& state) {
  const auto& d = doc(1);
  for (auto _ : state) {
    int32_t n = static_cast<int32_t>(d.size());
    SLNode* node = nullptr;
    if (PUSH_ParseSL(d.data(), &n, &node) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(node);
    PUSH_FreeSLNode(node);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_wapstack_CO(benchmark::State& state) {
  const auto& d = doc(2);
  for (auto _ : state) {
    int32_t n = static_cast<int32_t>(d.size());
    CONode* node = nullptr;
    if (PUSH_ParseCO(d.data(), &n, &node) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(node);
    SVC_co_free(node);
  }
  state.SetItemsProcessed(state.iterations());
}

void libwbxml(benchmark::State& state, int kind) {
  std::vector<uint8_t> d = doc(kind);
  for (auto _ : state) {
    WBXMLParser_s* parser = wbxml_parser_create();
    int r = wbxml_parser_parse(parser, d.data(), static_cast<unsigned int>(d.size()));
    if (r != 0) state.SkipWithError("libwbxml2 parse failed");
    wbxml_parser_destroy(parser);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_libwbxml2_SI(benchmark::State& state) { libwbxml(state, 0); }
void BM_libwbxml2_SL(benchmark::State& state) { libwbxml(state, 1); }
void BM_libwbxml2_CO(benchmark::State& state) { libwbxml(state, 2); }

}  // namespace

BENCHMARK(BM_wapstack_SI);
BENCHMARK(BM_libwbxml2_SI);
BENCHMARK(BM_wapstack_SL);
BENCHMARK(BM_libwbxml2_SL);
BENCHMARK(BM_wapstack_CO);
BENCHMARK(BM_libwbxml2_CO);
BENCHMARK_MAIN();
