// WSP codec throughput: reply header blocks decoded (by the client's
// decoders and by the grammar's walker), request header sets encoded, each
// beside memcpy of the same bytes; allocations per field.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace {

// Counts only allocations made through gCodecMalloc while a CountAllocations is alive. It is a
// plain size_t, so the benchmarks that use it must run on one thread.
size_t gAllocations = 0;
// Hands the request on to malloc, so what the codec allocated can still be released with
// std::free, as freeResponse does.
void* countingMalloc(size_t n) {
  ++gAllocations;
  return std::malloc(n);
}

struct CountAllocations {
  // Initialised before the constructor body runs, so it holds the former allocator, which the
  // destructor puts back. A nested object would reset the outer one's count.
  wapstack::wsp::MallocFn saved = wapstack::wsp::gCodecMalloc;
  CountAllocations() {
    gAllocations = 0;
    wapstack::wsp::gCodecMalloc = countingMalloc;
  }
  ~CountAllocations() { wapstack::wsp::gCodecMalloc = saved; }
};

void add(std::vector<uint8_t>& v, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) v.push_back(b);
}
void addText(std::vector<uint8_t>& v, const char* s) {
  // The <= also copies the terminating zero, which ends a text value in WSP: "PHP/8.2.7" has 9
  // characters and takes 10 bytes.
  for (size_t i = 0; i <= std::strlen(s); ++i) v.push_back(static_cast<uint8_t>(s[i]));
}

// A typical reply: content type with charset, dates, length, caching,
// entity tag, location, server, via and two textual headers.
struct ReplyBlock {
  std::vector<uint8_t> bytes;
  int headers = 0;
  ReplyBlock() {
    add(bytes, {0x91, 0x03, 0x94, 0x81, 0xEA});  // Content-Type: application/vnd.wap.wmlc; charset=utf-8
    add(bytes, {0x92, 0x04, 0x5F, 0x5E, 0x10, 0x00});  // Date
    add(bytes, {0x9D, 0x04, 0x5F, 0x5D, 0x00, 0x00});  // Last-Modified
    add(bytes, {0x94, 0x04, 0x5F, 0x5E, 0x20, 0x00});  // Expires
    add(bytes, {0x8D, 0x02, 0x12, 0x34});              // Content-Length
    // The length byte 2 covers the directive and its value; 0x1E + 0x80 = 0x9E is 30 as a one-byte
    // integer, marked by the top bit.
    add(bytes, {0x88, 0x02, 0x82, 0x1E + 0x80});       // Cache-Control: max-age=30
    add(bytes, {0x88, 0x89});                          // Cache-Control: must-revalidate
    bytes.push_back(0x93);
    addText(bytes, "\"5f5d0000-1234\"");
    bytes.push_back(0x8E);
    addText(bytes, "http://wap.example.com/news/today/index.wml");
    bytes.push_back(0xA6);
    addText(bytes, "Apache/2.4.57 (Debian)");
    bytes.push_back(0xAB);
    addText(bytes, "1.1 wapgw.example.net (Gateway/1.4.5)");
    // No header code goes first here: a header without one is sent as two texts, the name and then
    // the value.
    addText(bytes, "X-Powered-By");
    addText(bytes, "PHP/8.2.7");
    addText(bytes, "X-Request-Id");
    addText(bytes, "7f3c2a1e-9b4d-4c6e-8a2f-1d3e5b7c9a0f");
    // Kept by hand: 2 for Content-Type and charset, 4 for the dates and the length, 2 for
    // Cache-Control, 4 for entity tag, location, server and via, 2 textual. allocs_per_field
    // divides by it, so it must follow a change to the block.
    headers = 14;  // Content-Type and its charset count as two
  }
};

const ReplyBlock& reply() {
  static ReplyBlock r;
  return r;
}

// The strings are freed apart from the header list. Resetting r clears the freed pointers, so a
// second call would only pass nulls to free.
void freeResponse(WapResponse& r) {
  for (char* s : {r.contentType, r.contentEncoding, r.charset, r.location, r.etag, r.contentLanguage, r.lastModified})
    std::free(s);
  r = WapResponse{};
}

void BM_DecodeReplyBlock_WithResponse(benchmark::State& state) {
  const auto& b = reply();
  CountAllocations count;
  for (auto _ : state) {
    WapResponse r{};
    int32_t challenge = 0;
    WspHeaderItem* list = fnWSP_DecodeHttpHeader(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), &r, &challenge);
    benchmark::DoNotOptimize(list);
    fnWSP_DestroyHeader(list);
    freeResponse(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
  // One allocation per header would give 14 in an iteration and a value of 1.0 here.
  state.counters["allocs_per_field"] =
      static_cast<double>(gAllocations) / static_cast<double>(state.iterations() * b.headers);
  state.counters["block_bytes"] = static_cast<double>(b.bytes.size());
}

void BM_DecodeReplyBlock_ListOnly(benchmark::State& state) {
  const auto& b = reply();
  CountAllocations count;
  for (auto _ : state) {
    int32_t challenge = 0;
    // With a null response there is no record to fill, so the gap to
    // BM_DecodeReplyBlock_WithResponse is the cost of filling and freeing one.
    WspHeaderItem* list = fnWSP_DecodeHttpHeader(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), nullptr, &challenge);
    benchmark::DoNotOptimize(list);
    fnWSP_DestroyHeader(list);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
  state.counters["allocs_per_field"] =
      static_cast<double>(gAllocations) / static_cast<double>(state.iterations() * b.headers);
}

// The push path's walk: one WspHeaderField per well-known field.
void BM_DecodeFields(benchmark::State& state) {
  const auto& b = reply();
  CountAllocations count;
  // Counted while running instead of taken from b.headers, since the decoder need not return a
  // field for every header in the block.
  size_t fields = 0;
  const int32_t len = static_cast<int32_t>(b.bytes.size());
  for (auto _ : state) {
    for (int32_t at = 0; at < len;) {
      WspHeaderField* f = nullptr;
      if (SVC_wsp_decodeHttpHeader(b.bytes.data() + at, len - at, &f) == 1) {
        at += static_cast<int32_t>(f->consumed);
        ++fields;
        SVC_wsp_freeHeader(f);
      } else {
        // Where no field decodes, the walk tries again one byte further on, so a stretch the
        // decoder refuses costs one call per byte. The loop ends as long as consumed is above 0
        // for a decoded field.
        ++at;
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
  state.counters["allocs_per_field"] = fields ? static_cast<double>(gAllocations) / static_cast<double>(fields) : 0;
}

// The header grammar's walker over the same block: every field read by
// its grammar, values as spans into the block, nothing allocated.
void BM_WalkReplyBlock(benchmark::State& state) {
  const auto& b = reply();
  CountAllocations count;
  size_t fields = 0;
  for (auto _ : state) {
    wapstack::wsp::Walker walker(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), wapstack::wsp::kWspPage);
    wapstack::wsp::Field f;
    // Any result but Walk::Field ends the loop, whatever the reason, and fields holds what was
    // read up to there.
    while (walker.next(f) == wapstack::wsp::Walk::Field) {
      benchmark::DoNotOptimize(f.v.number);
      ++fields;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
  state.counters["allocs_per_field"] = fields ? static_cast<double>(gAllocations) / static_cast<double>(fields) : 0;
}

void BM_MemcpyReplyBlock(benchmark::State& state) {
  const auto& b = reply();
  std::vector<uint8_t> out(b.bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), b.bytes.data(), b.bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
}

size_t encodedHeader2Size() {
  size_t n = 0;
  // The arguments must stay the same as in BM_EncodeHeader2, whose byte rate uses this sum; a null
  // list gives 0.
  WspHeaderItem* list = fnWSP_EncodeHttpHeader(gppWAP_Header2, 8, 0);
  for (WspHeaderItem* i = list; i; i = i->next) n += i->size;
  fnWSP_DestroyHeader(list);
  return n;
}

void BM_EncodeHeader2(benchmark::State& state) {
  // Measured before count installs its hook, so this extra encoding is not counted.
  const size_t bytes = encodedHeader2Size();
  CountAllocations count;
  for (auto _ : state) {
    WspHeaderItem* list = fnWSP_EncodeHttpHeader(gppWAP_Header2, 8, 0);
    benchmark::DoNotOptimize(list);
    fnWSP_DestroyHeader(list);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["allocs_per_set"] = static_cast<double>(gAllocations) / static_cast<double>(state.iterations());
  state.counters["set_bytes"] = static_cast<double>(bytes);
}

void BM_MemcpyHeader2(benchmark::State& state) {
  // The same length as the encoded set; the content makes no difference to memcpy.
  std::vector<uint8_t> in(encodedHeader2Size(), 0x61), out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

}  // namespace

BENCHMARK(BM_DecodeReplyBlock_WithResponse);
BENCHMARK(BM_DecodeReplyBlock_ListOnly);
BENCHMARK(BM_DecodeFields);
BENCHMARK(BM_WalkReplyBlock);
BENCHMARK(BM_MemcpyReplyBlock);
BENCHMARK(BM_EncodeHeader2);
BENCHMARK(BM_MemcpyHeader2);
BENCHMARK_MAIN();
