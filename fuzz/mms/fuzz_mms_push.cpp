// From a hostile datagram to the MMS notification and the start of its
// retrieval. Byte 0 picks the path as fuzz_push_receive does (bit 0 the push
// port, else a connected session; bit 3 a strict decode); the rest is the
// datagram. Each push is decoded with SVC_mms_decodePush, whose record
// must hold the push's bytes exactly (it keeps a copy of them); a
// notification's Content-Location and transaction id then go into a
// retrieval on the same instance, which is moved on once and ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/fuzz_net.h"
#include "wapstack/mms.h"

namespace {

struct Pushed {
  uint32_t flags = 0;
  MmsPdu* notification = nullptr;
};

void decode(void* ctx, const WspPushInfo* push) {
  auto* seen = static_cast<Pushed*>(ctx);
  MmsPdu* pdu = nullptr;
  if (SVC_mms_decodePush(push, seen->flags, &pdu, nullptr) != MMS_OK) {
    if (pdu) std::abort();
    return;
  }
  // Written back from its raw octets, the record gives the push's bytes.
  std::vector<uint8_t> again(push->bodyLength + 1);
  if (SVC_mms_encode(pdu, 0, again.data(), push->bodyLength) != static_cast<int32_t>(push->bodyLength) ||
      std::memcmp(again.data(), push->body, push->bodyLength) != 0)
    std::abort();
  if (pdu->messageType == MMS_M_NOTIFICATION_IND && !seen->notification) {
    seen->notification = pdu;
    return;
  }
  SVC_mms_free(pdu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 12000) return 0;
  FuzzNet net;
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (!inst) return 0;
  net.install(inst);
  const uint8_t mode = data[0];
  net.listened = mode & 1;
  Pushed seen;
  seen.flags = mode & 8 ? MMS_DECODE_STRICT : 0;
  SVC_wsp_setParam(inst, "127.0.0.1", net.listened ? 2948 : 9201, 8000, 8000);
  SVC_wsp_setPushCallback(inst, decode, &seen);
  SVC_wsp_begin(inst);
  if (!net.listened && inst->session && inst->session->sessionState)
    inst->session->sessionState->state = SES_Connected;
  net.data = data + 1;
  net.size = static_cast<int32_t>(size - 1);
  SVC_wsp_pollPush(inst, 0);
  if (seen.notification) {
    MmsRetrieve r{};
    r.url = SVC_mms_text(seen.notification, MMS_CONTENT_LOCATION);
    r.transactionId = SVC_mms_text(seen.notification, MMS_TRANSACTION_ID);
    r.mmscUrl = "http://mmsc.example/";
    MmsTransaction* t = r.url ? SVC_mms_startRetrieve(inst, &r) : nullptr;
    if (t && SVC_mms_process(t) != MMS_PENDING && SVC_mms_process(t) == MMS_PENDING) std::abort();
    SVC_mms_endTransaction(t);
    SVC_mms_free(seen.notification);
  }
  FuzzNet::tickAndEnd(inst);
  return 0;
}
