// tshark's MMSE dissector as an independent decoder: MMS PDUs of our own
// making (the builders' output and hand-built ones) go out as connectionless
// WSP pushes to UDP 2948 in a pcap file; tshark must read each without a
// malformed packet or an expert warning, and every field it reports must
// sit where our decoder found it and hold the same value, every part of the
// body the same type, Content-ID and Content-Location. tshark shows texts
// in other charsets as their raw bytes: those are checked against our own
// expected UTF-8 instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mms_test_util.h"
#include "support/text_util.h"
#include "wapgw/trace.h"

using mmstest::Decoded;
using mmstest::hx;

namespace {

// The push around a PDU: TID, Push, headers length 3, Content-Type 0xBE,
// X-Wap-Application-Id 0x84; the PDU starts this many octets into the IP
// packet (20 IP, 8 UDP, 6 WSP).
constexpr size_t kPduAt = 34;

// One PDU to send and compare; `what` names it in a failure's trace.
struct Case {
  const char* what;
  std::vector<uint8_t> pdu;
  // Needed for each text outside ASCII that expected() maps to a tshark field; the test fails if
  // its entry is missing.
  std::map<uint8_t, std::string> texts;  // our UTF-8 of texts tshark shows raw, by field code
};

struct Shown {
  std::string name, show;
  // Octet position from the start of the IP packet, and length, as tshark reports them.
  size_t pos = 0, size = 0;
};

// Scans the XML as text and returns one list per <packet>, in file order, so that list i belongs
// to the i-th PDU written.
std::vector<std::vector<Shown>> readPdml(const std::string& pdml) {
  std::vector<std::vector<Shown>> packets;
  // Captures name, size, pos and show, and relies on tshark writing the attributes in that order.
  // [^>] keeps a match inside one tag. Only MMS fields, the content headers and the multipart
  // markers are let through.
  const std::regex field(
      R"re(<field name="((?:mmse|wsp\.header\.content_|wsp\.multipart)[^"]*)"[^>]*? size="(\d+)" pos="(\d+)" show="([^"]*)")re");
  for (size_t at = 0;;) {
    const size_t start = pdml.find("<packet>", at);
    if (start == std::string::npos) break;
    // Cutting the text at each packet's end keeps fields of the next packet out of this one's
    // list.
    const size_t end = pdml.find("</packet>", start);
    const std::string body = pdml.substr(start, end - start);
    std::vector<Shown> fields;
    for (std::sregex_iterator m(body.begin(), body.end(), field), e; m != e; ++m)
      fields.push_back({(*m)[1], testutil::unescapeXml((*m)[4]), std::stoul((*m)[3]), std::stoul((*m)[2])});
    packets.push_back(fields);
    at = end;
  }
  return packets;
}

// Mirrors tshark's way of printing a time in UTC. %e pads a one-digit day with a space, so day 5
// stands after two spaces.
std::string date(uint64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  char buf[64];
  std::strftime(buf, sizeof buf, "%b %e, %Y %H:%M:%S.000000000 UTC", std::gmtime(&t));
  return buf;
}

// Tokens are shown as the octet on the wire, high bit included: 130 gives "0x82".
std::string hex2(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", v);
  return buf;
}

// A missing text counts as not ASCII, so callers check for null first. The cast matters where char
// is signed: 0xC3 would be negative there and pass as below 0x80.
bool isAscii(const MmsText& t) {
  if (!t.utf8) return false;
  for (const char* p = t.utf8; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

// tshark's field for one of ours and what it shows; "" when tshark names
// no field for it (codes past 0x21, which it shows undecoded).
std::pair<std::string, std::string> expected(const MmsField& f) {
  // Null becomes an empty string, since std::string cannot be built from it.
  const std::string text = f.text.utf8 ? f.text.utf8 : "";
  switch (f.code) {
    case MMS_MESSAGE_TYPE: return {"mmse.message_type", hex2(f.token)};
    case MMS_TRANSACTION_ID: return {"mmse.transaction_id", text};
    // Major version in the high four bits, minor in the low: 0x12 gives "1.2".
    case MMS_VERSION: return {"mmse.mms_version", std::to_string(f.number >> 4) + "." + std::to_string(f.number & 15)};
    case MMS_BCC: return {"mmse.bcc", text};
    case MMS_CC: return {"mmse.cc", text};
    case MMS_TO: return {"mmse.to", text};
    case MMS_CONTENT_LOCATION: return {"mmse.content_location", text};
    case MMS_DATE: return {"mmse.date", date(f.number)};
    case MMS_DELIVERY_REPORT: return {"mmse.delivery_report", hex2(f.token)};
    // These three share one form. A relative value is shown in seconds under ".rel", so 01 51 80
    // gives "86400.000000000"; an absolute one is shown as a date under ".abs".
    case MMS_DELIVERY_TIME:
    case MMS_EXPIRY:
    case MMS_REPLY_CHARGING_DEADLINE: {
      const std::string base = f.code == MMS_EXPIRY          ? "mmse.expiry"
                               : f.code == MMS_DELIVERY_TIME ? "mmse.delivery_time"
                                                             : "mmse.reply_charging_deadline";
      if (f.token == MMS_TOKEN_RELATIVE) return {base + ".rel", std::to_string(f.number) + ".000000000"};
      return {base + ".abs", date(f.number)};
    }
    case MMS_FROM: return {"mmse.from", f.token == MMS_TOKEN_INSERT_ADDRESS ? "<insert address>" : text};
    // The class is either one of the predefined tokens or a name in text, and tshark has a
    // separate field for each.
    case MMS_MESSAGE_CLASS:
      return f.kind == MMS_VALUE_TOKEN ? std::pair<std::string, std::string>{"mmse.message_class.id", hex2(f.token)}
                                       : std::pair<std::string, std::string>{"mmse.message_class.str", text};
    case MMS_MESSAGE_ID: return {"mmse.message_id", text};
    case MMS_MESSAGE_SIZE: return {"mmse.message_size", std::to_string(f.number)};
    case MMS_PRIORITY: return {"mmse.priority", hex2(f.token)};
    case MMS_READ_REPORT: return {"mmse.read_report", hex2(f.token)};
    case MMS_REPORT_ALLOWED: return {"mmse.report_allowed", hex2(f.token)};
    case MMS_RESPONSE_STATUS: return {"mmse.response_status", hex2(f.token)};
    case MMS_RESPONSE_TEXT: return {"mmse.response_text", text};
    case MMS_SENDER_VISIBILITY: return {"mmse.sender_visibility", hex2(f.token)};
    case MMS_STATUS: return {"mmse.status", hex2(f.token)};
    case MMS_SUBJECT: return {"mmse.subject", text};
    case MMS_RETRIEVE_STATUS: return {"mmse.retrieve_status", hex2(f.token)};
    case MMS_RETRIEVE_TEXT: return {"mmse.retrieve_text", text};
    case MMS_READ_STATUS: return {"mmse.read_status", hex2(f.token)};
    case MMS_REPLY_CHARGING: return {"mmse.reply_charging", hex2(f.token)};
    case MMS_REPLY_CHARGING_ID: return {"mmse.reply_charging_id", text};
    case MMS_REPLY_CHARGING_SIZE: return {"mmse.reply_charging_size", std::to_string(f.number)};
    // This field and the next name a value nested inside the header, so tshark places it after the
    // header's own first octet.
    case MMS_PREVIOUSLY_SENT_BY: return {"mmse.previously_sent_by.address", text};
    case MMS_PREVIOUSLY_SENT_DATE: return {"mmse.previously_sent_date.date", date(f.number)};
    // The empty name tells the test to skip the field.
    default: return {"", ""};
  }
}

std::vector<Case> cases() {
  std::vector<Case> out;
  // Calls the encoder once without a buffer for the length and once to write, so both calls must
  // see the same arguments.
  auto build = [](auto encode) {
    std::vector<uint8_t> pdu(static_cast<size_t>(encode(nullptr, 0)));
    encode(pdu.data(), static_cast<uint32_t>(pdu.size()));
    return pdu;
  };
  out.push_back({"notifyresp", build([](uint8_t* o, uint32_t n) {
                   return SVC_mms_encodeNotifyResp("T-1%2b x", 0, MMS_STATUS_DEFERRED, MMS_NO, o, n);
                 }), {}});
  out.push_back({"acknowledge", build([](uint8_t* o, uint32_t n) {
                   return SVC_mms_encodeAcknowledge("r2", MMS_VERSION_1_1, MMS_YES, o, n);
                 }), {}});
  out.push_back({"read-rec", build([](uint8_t* o, uint32_t n) {
                   return SVC_mms_encodeReadRec(0, "m-1", "+1/TYPE=PLMN", "me@here", MMS_READ_STATUS_READ,
                                                1600000000, o, n);
                 }), {}});
  // A send-req with every header its builder writes, a SMIL root and parts.
  static mmstest::SendReqFixture f;
  // A reference into the fixture: each change below shows in the next f.encode(), so the order of
  // the edits and the pushes matters.
  MmsSendReq& r = f.req;
  out.push_back({"send-req", f.encode(), {}});
  r.subject = "Gr\xc3\xbc\xc3\x9f\x65";  // sent with charset utf-8, which tshark shows raw
  // With no SMIL part named, the body goes out as multipart.mixed rather than multipart.related.
  r.smilPart = -1;
  r.from = "+1/TYPE=PLMN";
  out.push_back({"send-req mixed, UTF-8 subject", f.encode(), {{MMS_SUBJECT, "Gr\xc3\xbc\xc3\x9f\x65"}}});
  // Lengths here are counted by hand: 0e covers 80, the twelve characters of the address and its
  // zero. 2c b4 is a size of 11444. The URL keeps an escape and a bare space, to be shown as sent.
  out.push_back({"notification",
                 hx("8c 82 98 'n-1' 00 8d 92 89 0e 80 '+1/TYPE=PLMN' 00 96 'Photo' 00 8a 80 8e 02 2c b4 "
                    "88 05 81 03 01 51 80 86 81 8f 81 9c 80 9d 06 80 04 5f 5e 10 00 9e 'rc' 00 9f 02 03 e8 "
                    "83 'http://mmsc.example/get?id=%2b1&x=a b' 00"),
                 {}});
  // The subject's 0c is 12: three octets for charset 1015, the quote 7f, the byte order mark, two
  // UTF-16 letters and a two-octet zero. The quote is there because the text begins with an octet
  // of 0x80 or more.
  out.push_back({"notification, absolute expiry, class by name, UTF-16 subject",
                 hx("8c 82 98 'n-2' 00 8d 91 96 0c 02 03 f7 7f fe ff 00 48 00 e9 00 00 8a 'x-operator' 00 "
                    "8e 01 64 88 06 80 04 5f 5e 10 00 83 'http://m/2' 00"),
                 {{MMS_SUBJECT, "H\xc3\xa9"}}});
  // The body after 84 a3 is a multipart of one part: one octet of headers, two of data, the type
  // 83 (text/plain) and 'ok' without a terminator.
  out.push_back({"retrieve-conf",
                 hx("8c 84 98 'r-1' 00 8d 92 8b 'mid-1' 00 85 04 5f 5e 10 00 89 01 81 97 'a@b' 00 82 'c@d' 00 "
                    "96 'Re: hi' 00 8a 81 8f 80 86 80 90 81 99 80 9a 'fine' 00 a0 05 81 'x@y' 00 "
                    "a1 06 81 04 5f 5e 10 00 84 a3 01 01 02 83 'ok'"),
                 {}});
  out.push_back({"send-conf", hx("8c 81 98 'S-1' 00 8d 92 92 e3 93 'no such address' 00 8b 'mid-2' 00"), {}});
  out.push_back({"delivery-ind", hx("8c 86 8d 92 8b 'mid-2' 00 97 'a@b' 00 85 04 5f 5e 10 00 95 86"), {}});
  out.push_back({"read-orig-ind",
                 hx("8c 88 8d 92 8b 'mid-2' 00 97 'a@b' 00 89 05 80 'c@d' 00 85 04 5f 5e 10 00 9b 81"), {}});
  out.push_back({"forward-req", hx("8c 89 98 'f-1' 00 8d 92 89 01 81 97 'a@b' 00 94 80 83 'http://m/3' 00 91 80"),
                 {}});
  return out;
}

TEST(MmsTshark, ReadsEveryFieldAndPartAsWeDo) {
  // A missing tshark fails the test instead of skipping it.
  ASSERT_NE(testutil::runCommand("command -v tshark"), "") << "tshark is not installed";
  const std::vector<Case> all = cases();
  std::vector<wapgw::TraceRecord> records;
  for (size_t i = 0; i < all.size(); ++i) {
    wapgw::TraceRecord t;
    t.from = {wapgw::ipv4(127, 0, 0, 1), wapgw::kPortWsp};
    // The push port is what leads tshark to read the datagram as WSP.
    t.to = {wapgw::ipv4(127, 0, 0, 1), wapgw::kPortPush};
    // The index serves as transaction id. These six octets are the WSP share of kPduAt, so a
    // change in their number has to be made there too.
    t.bytes = {static_cast<uint8_t>(i), 0x06, 0x03, 0xBE, 0xAF, 0x84};
    t.bytes.insert(t.bytes.end(), all[i].pdu.begin(), all[i].pdu.end());
    records.push_back(t);
  }
  const std::string pcap = std::string(WAPSTACK_BINARY_DIR) + "/mms_tshark.pcap";
  ASSERT_TRUE(wapgw::writePcap(pcap, records));
  // The filter prints faulty frames alone, so empty output means none was found. A run that
  // printed nothing for another reason is caught by the packet count below.
  const std::string problems =
      testutil::runCommand("tshark -2 -r '" + pcap +
                           "' -Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number "
                           "-e _ws.expert.message 2>/dev/null");
  EXPECT_EQ(problems, "");
  // UTC is forced because expected times are built with gmtime.
  const auto packets = readPdml(testutil::runCommand("TZ=UTC tshark -r '" + pcap + "' -T pdml 2>/dev/null"));
  ASSERT_EQ(packets.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].what);
    Decoded d(all[i].pdu, MMS_DECODE_STRICT);
    ASSERT_EQ(d.result, MMS_OK) << d.error.message << " at " << d.error.offset;
    const std::vector<Shown>& shown = packets[i];
    // Counts fields really compared; skipped ones do not add to it.
    size_t compared = 0;
    for (uint32_t k = 0; k < d.pdu->fieldCount; ++k) {
      const MmsField& f = d.pdu->fields[k];
      const auto [name, value] = expected(f);
      if (name.empty()) continue;
      SCOPED_TRACE(name);
      // Our offsets start at the PDU, tshark's at the IP packet: the message type at offset 0 is
      // expected at 34.
      const size_t pos = kPduAt + f.offset;
      const Shown* s = nullptr;
      // Accepts a field at the exact position or, for a nested value, inside the header: past its
      // first octet and within its rawLength value octets. The first match wins. The position test
      // keeps repeated headers, such as two recipients, apart.
      for (const Shown& x : shown)
        if (x.name == name && (x.pos == pos || (x.pos > pos && x.pos < pos + 1 + f.rawLength))) s = s ? s : &x;
      ASSERT_NE(s, nullptr) << "tshark shows no " << name << " at " << pos;
      ++compared;
      if (f.text.utf8 && !isAscii(f.text)) {
        // tshark's bytes are no use here, so our text is checked against the expected UTF-8 and
        // the size check is skipped.
        const auto own = all[i].texts.find(f.code);
        ASSERT_NE(own, all[i].texts.end()) << "a text in another charset needs its expected UTF-8";
        EXPECT_EQ(std::string(f.text.utf8), own->second);
        continue;
      }
      EXPECT_EQ(s->show, value);
      // rawLength leaves out the field code, hence the 1: 8c 82 has a size of 2. Nested values
      // cover just a piece of the header, so they are exempt.
      if (s->pos == pos && f.code != MMS_PREVIOUSLY_SENT_BY && f.code != MMS_PREVIOUSLY_SENT_DATE) {
        EXPECT_EQ(s->size, 1 + f.rawLength);
      }
    }
    // Guards against passing because nearly every field was skipped.
    EXPECT_GE(compared, 3u);
    // The body's parts: one wsp.multipart each, then its type, Content-ID
    // and Content-Location, in order.
    std::vector<std::vector<const Shown*>> parts;
    // Content headers ahead of the first part, such as the push's own, belong to no part, and
    // `parts` is still empty then.
    bool inBody = false;
    for (const Shown& x : shown) {
      if (x.name == "wsp.multipart") {
        parts.emplace_back();
        inBody = true;
      } else if (inBody && x.name.rfind("wsp.header.content_", 0) == 0) {
        parts.back().push_back(&x);
      }
    }
    // Must hold before parts are paired by index below.
    ASSERT_EQ(parts.size(), d.pdu->partCount);
    for (uint32_t k = 0; k < d.pdu->partCount; ++k) {
      const MmsPart& p = d.pdu->parts[k];
      std::string type, id, location;
      // A header tshark does not show leaves its string empty, which has to match a null in our
      // part.
      for (const Shown* x : parts[k]) {
        if (x->name == "wsp.header.content_type") type = x->show;
        if (x->name == "wsp.header.content_id") id = x->show;
        if (x->name == "wsp.header.content_location") location = x->show;
      }
      EXPECT_EQ(type, p.contentType ? p.contentType : "");
      // tshark shows the Content-ID with quotes that our decoder leaves off, so they are put back
      // around it. A part without an id compares as empty, not as a pair of quotes.
      std::string quoted;
      if (p.contentId) quoted.append(1, '"').append(p.contentId).append(1, '"');
      EXPECT_EQ(id, quoted);
      EXPECT_EQ(location, p.contentLocation ? p.contentLocation : "");
    }
  }
}

}  // namespace
