// Readable summaries of WTP and WSP PDUs.
#include "pdu_summary.h"

#include <cstdio>

#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"
#include "wtp/wtp_pdu.h"

namespace wap {

namespace {

// A uintvar at data[pos..length); false when it is cut or too long.
bool uintvar(const uint8_t* data, size_t length, size_t& pos, uint32_t& value) {
  if (pos >= length) return false;
  wapstack::wsp::Cursor c{data + pos, static_cast<uint32_t>(length - pos > 5 ? 5 : length - pos)};
  if (!wapstack::wsp::readUintvar(c, value)) return false;
  pos = static_cast<size_t>(c.p - data);
  return true;
}

// Formats may use only unsigned conversions, at most two of them; a result longer than 63
// characters is cut.
std::string format(const char* fmt, unsigned a, unsigned b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// Steps over the TPIs at data[pos..length), reading a PSN TPI into psn.
bool skipTpis(const uint8_t* data, size_t length, size_t& pos, int& psn) {
  for (bool more = true; more;) {
    if (pos >= length) return false;
    const uint8_t first = data[pos];
    more = first & kWtpTpiCon;
    size_t size = first & kWtpTpiShortLengthMask, head = 1;
    if (first & kWtpTpiLong) {  // long form: the length in the next byte
      if (pos + 1 >= length) return false;
      size = data[pos + 1], head = 2;
    }
    if (pos + head + size > length) return false;
    if (fnWTP_TpiIdentity(first) == kWtpTpiPsn && size >= 1) psn = data[pos + head];
    pos += head + size;
  }
  return true;
}

// At most `room` bytes of a URI, made safe to print.
std::string printable(const uint8_t* text, size_t length, size_t room = 200) {
  std::string out;
  // Each byte outside printable ASCII becomes one '?', so control characters do not reach the
  // terminal. The dots come on top of room.
  for (size_t i = 0; i < length && i < room; ++i)
    out += text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
  if (length > room) out += "...";
  return out;
}

const char* methodName(uint8_t type) {
  switch (type) {
    case 0x40: return "Get";
    case 0x41: return "Options";
    case 0x42: return "Head";
    case 0x43: return "Delete";
    case 0x44: return "Trace";
    case 0x60: return "Post";
    case 0x61: return "Put";
    // Null tells describeWsp that the PDU is not a method request.
    default: return nullptr;
  }
}

std::string describeWsp(const uint8_t* pdu, size_t length) {
  if (length == 0) return "no WSP data";
  const uint8_t type = pdu[0];
  size_t pos = 1;
  uint32_t a = 0, b = 0;
  if (const char* method = methodName(type)) {
    // Types from 0x60 up carry a second number after the URI length; it is read only to step over
    // it.
    const bool post = type >= 0x60;
    // The order matters: pos must be past both numbers before the URI length is compared with what
    // is left. For 40 03 61 2F 62, a is 3 and pos 2, giving "WSP Get a/b".
    if (!uintvar(pdu, length, pos, a) || (post && !uintvar(pdu, length, pos, b)) || a > length - pos)
      return std::string("WSP ") + method + " (cut short)";
    return std::string("WSP ") + method + " " + printable(pdu + pos, a);
  }
  switch (type) {
    case 0x01:
      if (length < 2) return "WSP Connect (cut short)";
      // One byte holds both parts of the version, four bits each: 0x10 prints as 1.0.
      return format("WSP Connect version %u.%u", pdu[1] >> 4, pdu[1] & 0x0F);
    case 0x02:
      if (!uintvar(pdu, length, pos, a)) return "WSP ConnectReply (cut short)";
      return format("WSP ConnectReply session %u", a);
    case 0x03: return "WSP Redirect";
    case 0x04: {
      ReplyView reply;
      if (!readReply(pdu, length, reply)) return "WSP Reply (cut short)";
      const int status = fnWSP_WapStatus2HTTP(reply.status);
      // A zero from the mapping means there is no HTTP status to name, so the raw code is shown
      // instead.
      return "WSP Reply " + (status ? statusText(status) : format("status 0x%02x", reply.status)) +
             format(", %u bytes of data", static_cast<unsigned>(reply.bodyLength));
    }
    // A missing session number still leaves a plain description here, while ConnectReply without
    // one counts as cut short.
    case 0x05:
      if (!uintvar(pdu, length, pos, a)) return "WSP Disconnect";
      return format("WSP Disconnect session %u", a);
    case 0x06: return "WSP Push";
    case 0x07: return "WSP ConfirmedPush";
    case 0x08: return "WSP Suspend";
    case 0x09: return "WSP Resume";
    default: return format("WSP PDU of type 0x%02x", type);
  }
}

const char* wtpName(uint8_t type) {
  static const char* const kNames[8] = {"PDU of type 0", "Invoke", "Result", "Ack", "Abort", "Segmented Invoke",
                                        "Segmented Result", "NAck"};
  // The type field has four bits and can reach 15, beyond the eight names.
  return type < 8 ? kNames[type] : "PDU of an unknown type";
}

}  // namespace

bool readWtp(const uint8_t* data, size_t length, WtpView& out) {
  // Nothing survives from an earlier use of out; after a false return it may be partly filled.
  out = WtpView{};
  // Three bytes are the least a PDU needs here: the type and flags byte, then the two-byte TID.
  if (!data || length < 3) return false;
  const uint8_t first = data[0];
  // Bits 3 to 6 hold the type and the low three its flags: 0x0A is type 1 with ttr set.
  out.type = (first >> 3) & 0x0F;
  // High byte first; the top bit is kept here and masked off when the TID is printed.
  out.tid = static_cast<uint16_t>((data[1] << 8) | data[2]);
  size_t pos = 3;
  switch (out.type) {
    case 1: case 2: case 5: case 6:
      out.gtr = first & 0x04, out.ttr = first & 0x02, out.rid = first & 0x01;
      // Type 2 has no fourth header byte. In type 1 that byte holds flags and the class, in types
      // 5 and 6 the PSN.
      if (out.type != 2) {
        if (length < 4) return false;
        if (out.type == 1) {
          out.tidNew = data[3] & 0x20;
          out.transactionClass = data[3] & 0x03;
        } else {
          out.psn = data[3];
        }
        pos = 4;
      }
      break;
    case 3: out.tveTok = first & 0x04, out.rid = first & 0x01; break;
    case 4:
      if (length < 4) return false;
      out.abortType = first & 0x07, out.abortReason = data[3];
      pos = 4;
      break;
    case 7:
      out.rid = first & 0x01;
      // data[3] counts the PSN bytes that follow. This check is what lets describeDatagram read
      // data[4 + i] without one of its own.
      if (length < 4 || length - 4 < data[3]) return false;
      pos = 4;
      break;
    default: break;
  }
  // Runs after the switch because the TPIs start behind the fixed header, where pos now stands. A
  // PSN TPI can set psn for a type that has no PSN byte.
  if ((first & 0x80) && out.type != 7 && !skipTpis(data, length, pos, out.psn)) return false;
  out.payload = data + pos;
  out.payloadLength = length - pos;
  return true;
}

bool startsMessage(const WtpView& wtp) {
  // A segment numbered 0 opens its message, so its payload begins with the WSP header; later
  // segments hold only a continuation.
  return wtp.type == 1 || wtp.type == 2 || ((wtp.type == 5 || wtp.type == 6) && wtp.psn == 0);
}

bool readReply(const uint8_t* pdu, size_t length, ReplyView& out) {
  out = ReplyView{};
  if (!pdu || length < 3 || pdu[0] != 0x04) return false;
  out.status = pdu[1];
  size_t pos = 2;
  // The bound on the header length also keeps the bodyLength subtraction from wrapping. For 04 20
  // 02 and five more bytes, the headers are the two bytes at offset 3 and the body the last three.
  if (!uintvar(pdu, length, pos, out.headersLength) || out.headersLength > length - pos) return false;
  // The view points into pdu and copies nothing, so the caller has to keep those bytes alive.
  out.headers = pdu + pos;
  out.body = out.headers + out.headersLength;
  out.bodyLength = length - pos - out.headersLength;
  return true;
}

std::string replyHeaderBlock(const ReplyView& reply) {
  // The headers of a reply begin with a bare content type value. Putting 0x91, the Content-Type
  // code with its top bit set, in front makes the block a plain run of named fields.
  std::string block(1, static_cast<char>(0x91));
  block.append(reinterpret_cast<const char*>(reply.headers), reply.headersLength);
  return block;
}

std::string describeDatagram(const uint8_t* data, size_t length, bool connectionless) {
  if (connectionless) {
    // Connectionless WSP puts a one-byte TID before the PDU, so two bytes are the minimum.
    if (length < 2) return "a datagram too short for connectionless WSP";
    return format("TID 0x%02x: ", data[0]) + describeWsp(data + 1, length - 1);
  }
  WtpView w;
  if (!readWtp(data, length, w)) return format("a malformed WTP PDU of %u bytes", static_cast<unsigned>(length));
  // The top bit of a TID marks the direction, so without it both sides of a transaction show the
  // same number: 0x8005 and 0x0005 both print 5.
  std::string line = std::string("WTP ") + wtpName(w.type) + format(" TID %u", w.tid & 0x7FFF);
  if (w.type == 1) line += format(" class %u", w.transactionClass) + (w.tidNew ? " TIDnew" : "");
  // A negative psn means that the PDU carried none.
  if (w.psn >= 0) line += format(" PSN %u", static_cast<unsigned>(w.psn));
  if (w.type == 3 && w.tveTok) line += " Tve/Tok";
  if (w.type == 4) line += std::string(w.abortType ? " by the user" : " by the provider") +
                           format(", reason 0x%02x", w.abortReason);
  if (w.type == 7) {
    line += " missing PSN";
    for (size_t i = 0; i < data[3]; ++i) line += format(" %u", data[4 + i]);
  }
  if (w.gtr && !w.ttr) line += " GTR";  // the last packet of a group, not of the message
  if (w.rid) line += " (resent)";
  // Only a packet that opens a message is read as WSP; a later segment gets just its byte count.
  if (startsMessage(w)) return line + ": " + describeWsp(w.payload, w.payloadLength);
  if (w.type == 5 || w.type == 6) line += format(", %u bytes", static_cast<unsigned>(w.payloadLength));
  return line;
}

std::string statusText(int status) {
  static const struct {
    int status;
    const char* reason;
  } kReasons[] = {{100, "Continue"},
                  {200, "OK"},
                  {201, "Created"},
                  {202, "Accepted"},
                  {204, "No Content"},
                  {206, "Partial Content"},
                  {300, "Multiple Choices"},
                  {301, "Moved Permanently"},
                  {302, "Found"},
                  {303, "See Other"},
                  {304, "Not Modified"},
                  {307, "Temporary Redirect"},
                  {400, "Bad Request"},
                  {401, "Unauthorized"},
                  {403, "Forbidden"},
                  {404, "Not Found"},
                  {405, "Method Not Allowed"},
                  {406, "Not Acceptable"},
                  {408, "Request Timeout"},
                  {413, "Request Entity Too Large"},
                  {414, "Request-URI Too Long"},
                  {415, "Unsupported Media Type"},
                  {500, "Internal Server Error"},
                  {501, "Not Implemented"},
                  {502, "Bad Gateway"},
                  {503, "Service Unavailable"},
                  {504, "Gateway Timeout"},
                  {505, "HTTP Version Not Supported"}};
  for (const auto& r : kReasons)
    if (r.status == status) return std::to_string(status) + " " + r.reason;
  // A status missing from the table is shown as the bare number, so 404 gives "404 Not Found" but
  // 299 just "299".
  return std::to_string(status);
}

}  // namespace wap
