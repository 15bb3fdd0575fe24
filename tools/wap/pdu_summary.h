// Readable summaries of the datagrams of a WAP exchange: the WTP header (or
// the TID byte of connectionless WSP) and the WSP PDU a message starts with.
// Pure functions over a byte buffer; nothing past data[length) is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wap {

// The fixed header of a WTP PDU and where its user data starts.
struct WtpView {
  uint8_t type = 0;  // 1 Invoke, 2 Result, 3 Ack, 4 Abort, 5 Segmented Invoke, 6 Segmented Result, 7 NAck
  uint16_t tid = 0;  // as sent, the direction bit included
  bool gtr = false, ttr = false, rid = false;
  bool tidNew = false, tveTok = false;
  uint8_t transactionClass = 0;
  int psn = -1;  // Segmented PDUs, or a PSN TPI of an Ack
  uint8_t abortType = 0, abortReason = 0;
  const uint8_t* payload = nullptr;  // after the fixed header and the TPIs
  size_t payloadLength = 0;
};

// False when the PDU is shorter than its fixed header or its TPIs run past
// the end.
bool readWtp(const uint8_t* data, size_t length, WtpView& out);

// True when the PDU starts a message: an Invoke, a Result, or the first
// segment of a segmented one.
bool startsMessage(const WtpView& wtp);

// A WSP Reply PDU: the status byte, the header block (content type first)
// and the data after it.
struct ReplyView {
  uint8_t status = 0;
  const uint8_t* headers = nullptr;
  uint32_t headersLength = 0;
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
};

// False for anything but a complete Reply head (type 0x04, status, a
// headers length that fits).
bool readReply(const uint8_t* pdu, size_t length, ReplyView& out);

// The reply header block as the client decodes it: the content type read as
// a Content-Type header (the code 0x91 put in front), then the headers.
std::string replyHeaderBlock(const ReplyView& reply);

// One line for a datagram: the WTP PDU (type, TID, flags, PSN, abort reason,
// missing PSNs) and, when it starts a message, the WSP PDU (Connect, Get and
// its URI, Reply and its status, ...). Connectionless datagrams are the TID
// byte and a WSP PDU.
std::string describeDatagram(const uint8_t* data, size_t length, bool connectionless);

// "200 OK", "404 Not Found", ... for an HTTP status number.
std::string statusText(int httpStatus);

}  // namespace wap
