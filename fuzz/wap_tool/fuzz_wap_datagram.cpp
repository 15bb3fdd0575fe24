// One hostile datagram summarised as WTP and as connectionless WSP, and its
// reply header block turned into lines, as `wap get --verbose` does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "header_text.h"
#include "pdu_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (wap::describeDatagram(data, size, false).empty() || wap::describeDatagram(data, size, true).empty())
    std::abort();
  wap::WtpView wtp;
  if (wap::readWtp(data, size, wtp) && wtp.payload + wtp.payloadLength != data + size) std::abort();
  wap::ReplyView reply;
  const uint8_t* pdu = wtp.payload ? wtp.payload : data;
  const size_t length = wtp.payload ? wtp.payloadLength : size;
  if (wap::readReply(pdu, length, reply)) {
    if (reply.body + reply.bodyLength != pdu + length) std::abort();
    const std::string block = wap::replyHeaderBlock(reply);
    wap::headerBlockLines(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
  }
  return 0;
}
