// Resolving references against a base URL: wapstack beside uriparser on the
// same pairs, each side doing the whole job (split both texts, resolve,
// write the result text) for every pair.
#include <benchmark/benchmark.h>
#include <uriparser/Uri.h>

#include <cstring>

#include "wapstack/url.h"

namespace {

struct Pair {
  const char* base;
  const char* reference;
};

// RFC 3986 section 5.4 references and a few redirect-like ones.
const Pair kPairs[] = {
    {"http://a/b/c/d;p?q", "g"},
    {"http://a/b/c/d;p?q", "./g"},
    {"http://a/b/c/d;p?q", "g/"},
    {"http://a/b/c/d;p?q", "/g"},
    {"http://a/b/c/d;p?q", "//g"},
    {"http://a/b/c/d;p?q", "?y"},
    {"http://a/b/c/d;p?q", "g?y"},
    {"http://a/b/c/d;p?q", "#s"},
    {"http://a/b/c/d;p?q", "g?y#s"},
    {"http://a/b/c/d;p?q", "g;x?y#s"},
    {"http://a/b/c/d;p?q", "../g"},
    {"http://a/b/c/d;p?q", "../../g"},
    {"http://a/b/c/d;p?q", "../../../g"},
    {"http://a/b/c/d;p?q", "/./g"},
    {"http://a/b/c/d;p?q", "./g/."},
    {"http://a/b/c/d;p?q", "g;x=1/../y"},
    {"http://wap.example.com:8080/portal/news/index.wml?sid=1234", "../sport/today.wml?page=2"},
    {"http://wap.example.com/portal/news/index.wml", "http://m.example.org/redirect/target.wml"},
    {"http://user:secret@gateway.example.net/a/b/c/d/e/f/g.wml", "../../../x/y/z.wml#top"},
    {"http://wap.example.com/cgi-bin/mms?retrieve=1", "/mms/get.cgi?id=0123456789abcdef&t=1"},
};

void BM_Resolve_wapstack(benchmark::State& state) {
  char out[512];
  for (auto _ : state) {
    for (const Pair& p : kPairs) {
      benchmark::DoNotOptimize(SVC_common_resolveURLChecked(p.base, p.reference, out, sizeof out));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kPairs)));
  state.counters["pairs"] = static_cast<double>(std::size(kPairs));
}

void BM_Resolve_uriparser(benchmark::State& state) {
  char out[512];
  for (auto _ : state) {
    for (const Pair& p : kPairs) {
      UriUriA base, reference, resolved;
      const char* error;
      uriParseSingleUriA(&base, p.base, &error);
      uriParseSingleUriA(&reference, p.reference, &error);
      if (uriAddBaseUriExA(&resolved, &reference, &base, URI_RESOLVE_STRICTLY) == URI_SUCCESS) {
        int written = 0;
        benchmark::DoNotOptimize(uriToStringA(out, &resolved, sizeof out, &written));
        uriFreeUriMembersA(&resolved);
      }
      benchmark::ClobberMemory();
      uriFreeUriMembersA(&reference);
      uriFreeUriMembersA(&base);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kPairs)));
  state.counters["pairs"] = static_cast<double>(std::size(kPairs));
}

BENCHMARK(BM_Resolve_wapstack);
BENCHMARK(BM_Resolve_uriparser);

}  // namespace

BENCHMARK_MAIN();
