// MMS PDU decoding and encoding, each beside memcpy of the same bytes:
// a 300 KB M-Retrieve.conf (headers read, four parts located, the SMIL and
// the UTF-16 text converted to UTF-8), a 100-byte M-Notification.ind, and
// an M-Send.req with a 100 KB part encoded; allocations per PDU. Beside
// the decode, the time the same 300 KB M-Retrieve.conf takes to arrive
// through the stack on loopback, from the test gateway (wapgw::UdpGateway,
// a thread of this process) over a WSP session in 1,400-byte segments, as
// bench/client's segmented result: a GET read with SVC_wsp_getData, and
// the whole retrieval (SVC_mms_startRetrieve, the GET and the decode).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/mem.h"
#include "wapstack/log.h"
#include "wapstack/mms.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_test_util.h"
#ifdef WAPSTACK_BENCH_ARRIVAL
#include "wapgw/udp_gateway.h"
#endif

namespace {

using wsptest::hx;

// 300 KB: SMIL (1 KB), a UTF-16 text (8 KB), a JPEG and a WBMP.
struct Retrieve {
  std::vector<uint8_t> pdu;
  // Builds the four parts in local buffers, writes the MMS headers by hand into pdu, then has
  // SVC_wsp_encodeMultipart append the parts. Only pdu outlives the constructor, so the pointers
  // in parts need to stay valid no longer than the second encoding call.
  Retrieve() {
    std::string smil = "<smil><head><layout><root-layout width=\"176\" height=\"208\"/></layout></head><body>";
    while (smil.size() < 1000) smil += "<par dur=\"5s\"><img src=\"cid:img\"/><text src=\"cid:txt\"/></par>";
    smil += "</body></smil>";
    std::vector<uint8_t> text = {0xFE, 0xFF};
    const char16_t* words = u"Gr\u00fc\u00dfe aus Z\u00fcrich, wir sehen uns morgen \U0001F600. ";
    // Whole sentences are appended, so the surrogate pair of the emoji is not split. One sentence
    // is 43 code units, 86 bytes; with the two-byte mark at the front, 96 copies end the loop at
    // 8,258 bytes.
    while (text.size() < 8192)
      for (const char16_t* w = words; *w; ++w) {
        text.push_back(static_cast<uint8_t>(*w >> 8));
        text.push_back(static_cast<uint8_t>(*w));
      }
    // 307,200 - 1,000 - 8,192 - 400 = 297,608 bytes, which leaves room for the other parts and the
    // headers, so that the PDU comes out near 300 KB. Beyond the two-byte start marker the content
    // is filler, not a real picture.
    std::vector<uint8_t> jpeg(300 * 1024 - 1000 - 8192 - 400, 0x5A);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    const std::vector<uint8_t> wbmp(96 * 9 + 4, 0x0F);
    const std::vector<uint8_t> h0 = hx("c0 22 '<smil>' 00 8e 'smil.smil' 00"),
                               t1 = hx("05 83 81 02 03 f7"), h1 = hx("c0 22 '<txt>' 00 8e 'a.txt' 00"),
                               h2 = hx("c0 22 '<img>' 00 8e 'photo.jpg' 00"), h3 = hx("8e 'logo.wbmp' 00");
    WspPart parts[4] = {};
    parts[0].mediaType = "application/smil; charset=utf-8";
    // This part gives its content type as ready encoded bytes with a length, where the other three
    // give a string in mediaType. The = {} above leaves the form that is not used null.
    parts[1].contentType = t1.data();
    parts[1].contentTypeLength = static_cast<uint32_t>(t1.size());
    parts[2].mediaType = "image/jpeg";
    parts[3].mediaType = "image/vnd.wap.wbmp";
    const std::vector<uint8_t>* heads[4] = {&h0, &h1, &h2, &h3};
    const uint8_t* data[4] = {reinterpret_cast<const uint8_t*>(smil.data()), text.data(), jpeg.data(), wbmp.data()};
    const size_t sizes[4] = {smil.size(), text.size(), jpeg.size(), wbmp.size()};
    for (int i = 0; i < 4; ++i) {
      parts[i].headers = heads[i]->data();
      parts[i].headersLength = static_cast<uint32_t>(heads[i]->size());
      parts[i].data = data[i];
      parts[i].dataLength = static_cast<uint32_t>(sizes[i]);
    }
    // The content type is the last header and the multipart body follows straight after it, so a
    // further header has to go in before it.
    pdu = hx(
        "8c 84 98 'RT-20270103-0001' 00 8d 92 8b 'mid-4711@mmsc.example' 00 85 04 5f 5e 10 00 "
        "89 19 80 '+358401234567/TYPE=PLMN' 00 97 '+358409876543/TYPE=PLMN' 00 97 'friend@example.com' 00 "
        "96 0a ea 7f 'Gr' c3 bc c3 9f 'e' 00 8a 80 8f 81 86 81 90 81 "
        "84 1b b3 89 'application/smil' 00 8a '<smil>' 00");
    // A null buffer of length 0 makes this call only report the size; the second call, with the
    // same parts, writes that many bytes.
    const int32_t n = SVC_wsp_encodeMultipart(parts, 4, nullptr, 0);
    const size_t at = pdu.size();
    pdu.resize(at + static_cast<size_t>(n));
    SVC_wsp_encodeMultipart(parts, 4, pdu.data() + at, static_cast<uint32_t>(n));
  }
};

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// The benchmarks reach this before their timed loops, so the building is not timed.
const std::vector<uint8_t>& retrieve() {
  static Retrieve r;
  return r.pdu;
}

// About 100 bytes, as an MMSC pushes it.
const std::vector<uint8_t>& notification() {
  static const std::vector<uint8_t> n = hx(
      "8c 82 98 'NT-0001a7' 00 8d 92 89 19 80 '+358401234567/TYPE=PLMN' 00 96 'Holiday' 00 8a 80 "
      "8e 03 04 93 e0 88 05 81 03 09 3a 80 83 'http://mmsc.example/m/0001a7' 00");
  return n;
}

// One iteration is a decode and the matching free, so the time includes giving the memory back.
// The allocation count is read while the Scope is still alive and summed here, since a new Scope
// opens in each iteration.
void decode(benchmark::State& state, const std::vector<uint8_t>& pdu) {
  uint64_t allocations = 0;
  for (auto _ : state) {
    wapstack::memhook::Scope count(0);
    MmsPdu* p = nullptr;
    if (SVC_mms_decode(pdu.data(), static_cast<uint32_t>(pdu.size()), 0, &p, nullptr) != MMS_OK)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p);
    SVC_mms_free(p);
    allocations += wapstack::memhook::allocations();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pdu.size()));
  state.counters["allocs_per_pdu"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["pdu_bytes"] = static_cast<double>(pdu.size());
}

void copy(benchmark::State& state, const std::vector<uint8_t>& pdu) {
  std::vector<uint8_t> out(pdu.size());
  for (auto _ : state) {
    std::memcpy(out.data(), pdu.data(), pdu.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pdu.size()));
}

void BM_DecodeRetrieve300K(benchmark::State& state) { decode(state, retrieve()); }
void BM_MemcpyRetrieve300K(benchmark::State& state) { copy(state, retrieve()); }
void BM_DecodeNotification(benchmark::State& state) { decode(state, notification()); }
void BM_MemcpyNotification(benchmark::State& state) { copy(state, notification()); }

// An M-Send.req with one 100 KB JPEG into the caller's buffer.
void BM_EncodeSendReq100K(benchmark::State& state) {
  static const std::vector<uint8_t> jpeg(100 * 1024, 0x5A);
  const MmsPartSpec part = {"image/jpeg", MMS_CHARSET_NONE, "<img>", "photo.jpg", jpeg.data(),
                            static_cast<uint32_t>(jpeg.size())};
  const char* to[] = {"+358409876543/TYPE=PLMN"};
  MmsSendReq r{};
  r.transactionId = "ST-0001";
  r.to = to;
  r.toCount = 1;
  r.subject = "Holiday";
  r.parts = &part;
  r.partCount = 1;
  // r{} alone would leave 0 here, which is the index of the JPEG, the only part; -1 matches no
  // part.
  r.smilPart = -1;
  // The sizing call runs once, outside the loop, so the timed calls write into a buffer of the
  // reported length and its allocation is not timed.
  std::vector<uint8_t> out(static_cast<size_t>(SVC_mms_encodeSendReq(&r, nullptr, 0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SVC_mms_encodeSendReq(&r, out.data(), static_cast<uint32_t>(out.size())));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  // Counts the 102,400 bytes of the part, not the longer PDU, so that the rate compares directly
  // with BM_Memcpy100K.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
  state.counters["pdu_bytes"] = static_cast<double>(out.size());
}

void BM_Memcpy100K(benchmark::State& state) {
  std::vector<uint8_t> in(100 * 1024, 0x5A), out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

#ifdef WAPSTACK_BENCH_ARRIVAL
// A gateway of its own for each run, serving the M-Retrieve.conf, and a
// session with it that takes replies of that size.
struct Loopback {
  // A member is destroyed only after the destructor body has run, so the gateway is still there
  // when the session is closed.
  wapgw::UdpGateway gw{options()};
  WspInstance* inst = nullptr;
  std::string url = "http://mmsc.test/m/300k";

  static wapgw::GatewayOptions options() {
    wapgw::GatewayOptions o;
    o.recordWire = false;
    return o;
  }
  Loopback() {
    SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
    gw.with([](wapgw::Gateway& g) {
      g.origin().serve("/m/300k", wapgw::Response::ok(retrieve(), "application/vnd.wap.mms-message"));
    });
    inst = SVC_wsp_createInstance(1, nullptr, 0);
    // 524,288 bytes for both sizes leaves room for a reply of about 307,200; the default of 8,000
    // would be far below it. Port 9201 selects a WSP session over WTP.
    SVC_wsp_setParam(inst, gw.address().c_str(), 9201, 524288, 524288);
    // The two calls signal success differently, 1 from SVC_wsp_begin and 0 from SVC_wsp_ready.
    // After a failure inst is null, which the benchmarks test and the destructor relies on.
    if (SVC_wsp_begin(inst) != 1 || SVC_wsp_ready(inst) != 0) {
      SVC_wsp_destroyInstance(inst);
      inst = nullptr;
    }
  }
  ~Loopback() {
    if (inst) {
      SVC_wsp_exit(inst);
      SVC_wsp_destroyInstance(inst);
    }
  }
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;
};

void BM_ArriveRetrieve300K(benchmark::State& state) {
  Loopback lb;
  if (!lb.inst) return state.SkipWithError("the session did not connect");
  const auto size = static_cast<int32_t>(retrieve().size());
  for (auto _ : state) {
    WapRequest* r = SVC_wsp_get(lb.inst, lb.url.c_str(), nullptr);
    uint8_t* data = nullptr;
    const int32_t n = SVC_wsp_getData(lb.inst, r, &data);
    // The body belongs to the caller. Body and request are both released before n is tested, so
    // the early return leaves neither behind.
    std::free(data);
    SVC_wsp_delRequest(lb.inst, r);
    if (n != size) return state.SkipWithError(("the GET gave " + std::to_string(n)).c_str());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_RetrieveTransaction300K(benchmark::State& state) {
  Loopback lb;
  if (!lb.inst) return state.SkipWithError("the session did not connect");
  MmsRetrieve request{};
  request.url = lb.url.c_str();
  for (auto _ : state) {
    MmsTransaction* t = SVC_mms_startRetrieve(lb.inst, &request);
    const int32_t r = SVC_mms_run(t, 60000);
    SVC_mms_endTransaction(t);
    if (r != MMS_OK) return state.SkipWithError(("the retrieval gave " + std::to_string(r)).c_str());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * retrieve().size()));
}
#endif

}  // namespace

BENCHMARK(BM_DecodeRetrieve300K);
BENCHMARK(BM_MemcpyRetrieve300K);
BENCHMARK(BM_DecodeNotification);
BENCHMARK(BM_MemcpyNotification);
BENCHMARK(BM_EncodeSendReq100K);
BENCHMARK(BM_Memcpy100K);
#ifdef WAPSTACK_BENCH_ARRIVAL
// Wall time is used since an iteration includes waiting for the gateway thread, which the CPU time
// of the benchmark's own thread would leave out.
BENCHMARK(BM_ArriveRetrieve300K)->UseRealTime();
BENCHMARK(BM_RetrieveTransaction300K)->UseRealTime();
#endif
BENCHMARK_MAIN();
