// tshark as an independent decoder: encoded header sets are sent (in a pcap
// file) as connectionless WSP Get PDUs to UDP port 9200; tshark must decode
// them without a malformed packet or an expert warning, and read back every
// header name and value that was encoded.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "support/text_util.h"
#include "wapstack/wsp.h"

using wsptest::hexOf;

namespace {

// Written into every datagram and compared with the URI tshark reads back. Its 32 characters give
// a length of one byte, hex 20.
const std::string kUri = "http://wap.example.com/index.wml";

// One encoded header as it goes on the wire, with the text it must be read back as.
struct Item {
  std::vector<uint8_t> bytes;
  std::string name;   // header name
  std::string value;  // the entry or value as the caller wrote it
};

struct Packet {
  std::vector<Item> items;
};

// Encodes one header set and keeps, per item, which name and value it came
// from (every binary item of a list header carries one comma entry).
Packet encodeSet(const std::vector<const char*>& pairs, int32_t omitProfile = 0) {
  Packet p;
  // Built in the order the encoder emits its items, since the two lists are matched by position
  // alone.
  std::vector<std::pair<std::string, std::string>> expected;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    std::string name = pairs[i], value = pairs[i + 1];
    // Must mirror what the encoder leaves out, or the items after it would be paired with the
    // wrong names.
    if (omitProfile && strcasecmp(name.c_str(), "Profile") == 0) continue;
    int32_t code = SVC_wsp_encodeHeader(name.c_str());
    // One leading space of a value is not sent, so it is dropped from the expectation too; header
    // 0x36 is the exception.
    if (code != 0x36 && !value.empty() && value[0] == ' ') value.erase(0, 1);
    // Accept, Accept-Charset and Accept-Language become one item per comma entry: "en,de" yields
    // two. Entries are not trimmed, so the lists in the test are written without spaces after the
    // commas.
    if (code == 0x00 || code == 0x01 || code == 0x03) {
      size_t start = 0;
      for (;;) {
        size_t comma = value.find(',', start);
        expected.emplace_back(name, value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      expected.emplace_back(name, value);
    }
  }
  WspHeaderItem* list = fnWSP_EncodeHttpHeader(pairs.data(), static_cast<int32_t>(pairs.size()), omitProfile);
  size_t k = 0;
  for (WspHeaderItem* i = list; i; i = i->next, ++k) {
    Item item;
    // The encoded header starts at name and runs for size bytes. It is copied because the list is
    // destroyed before the packet is returned.
    item.bytes.assign(i->name, i->name + i->size);
    // Surplus items are kept without a name, and the count check after the loop reports them.
    if (k < expected.size()) {
      item.name = expected[k].first;
      item.value = expected[k].second;
    }
    p.items.push_back(item);
  }
  fnWSP_DestroyHeader(list);
  EXPECT_EQ(k, expected.size());
  return p;
}

// High byte first, the network order of the IP and UDP fields; the pcap fields use the
// little-endian helpers below.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void putLe32(std::ofstream& out, uint32_t x) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((x >> (8 * i)) & 0xFF));
}
void putLe16(std::ofstream& out, uint16_t x) {
  out.put(static_cast<char>(x & 0xFF));
  out.put(static_cast<char>(x >> 8));
}

// A raw IPv4 datagram from 127.0.0.1:40000 to 127.0.0.1:9200 holding a
// connectionless Get: TID, PDU type 0x40, URI length, URI, headers.
std::vector<uint8_t> datagram(uint8_t tid, const Packet& p) {
  std::vector<uint8_t> wsp = {tid, 0x40};
  uint8_t len[5];
  // Returns how many bytes of len were filled, and only those are sent.
  int32_t n = fnPUB_CompactUintVar(len, static_cast<int32_t>(kUri.size()));
  wsp.insert(wsp.end(), len, len + n);
  wsp.insert(wsp.end(), kUri.begin(), kUri.end());
  for (const auto& i : p.items) wsp.insert(wsp.end(), i.bytes.begin(), i.bytes.end());
  std::vector<uint8_t> udp;
  put16(udp, 40000);
  put16(udp, 9200);
  // The UDP length includes its own 8-byte header, as the IP length below includes its 20.
  put16(udp, static_cast<uint16_t>(8 + wsp.size()));
  put16(udp, 0);  // no checksum
  udp.insert(udp.end(), wsp.begin(), wsp.end());
  // Version 4 and a header of five 32-bit words, so 20 bytes without options.
  std::vector<uint8_t> ip = {0x45, 0};
  put16(ip, static_cast<uint16_t>(20 + udp.size()));
  put16(ip, tid);
  put16(ip, 0);
  ip.push_back(64);
  ip.push_back(17);
  // The checksum field has to be zero while the sum is taken; the result is stored in bytes 10 and
  // 11 afterwards.
  put16(ip, 0);
  for (int k = 0; k < 2; ++k) ip.insert(ip.end(), {127, 0, 0, 1});
  uint32_t sum = 0;
  // Adds the header as 16-bit words. Carries above 16 bits are then folded back in, and the
  // complement is stored.
  for (size_t k = 0; k < 20; k += 2) sum += static_cast<uint32_t>(ip[k] << 8 | ip[k + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<uint8_t>(~sum >> 8);
  ip[11] = static_cast<uint8_t>(~sum);
  ip.insert(ip.end(), udp.begin(), udp.end());
  return ip;
}

void writePcap(const std::string& path, const std::vector<Packet>& packets) {
  std::ofstream out(path, std::ios::binary);
  // The reader learns the byte order of the file from this magic number, so all header fields have
  // to be written in the same order.
  putLe32(out, 0xA1B2C3D4);
  putLe16(out, 2);
  putLe16(out, 4);
  putLe32(out, 0);
  putLe32(out, 0);
  putLe32(out, 65535);
  putLe32(out, 101);  // raw IP
  for (size_t i = 0; i < packets.size(); ++i) {
    std::vector<uint8_t> d = datagram(static_cast<uint8_t>(i), packets[i]);
    // The timestamp, in seconds and microseconds: packet 0 gets second 1, packet 1 second 2.
    putLe32(out, static_cast<uint32_t>(i + 1));
    putLe32(out, 0);
    // Captured and original length are equal, which marks the packet as complete.
    putLe32(out, static_cast<uint32_t>(d.size()));
    putLe32(out, static_cast<uint32_t>(d.size()));
    out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
  }
}

std::string run(const std::string& command) { return testutil::runCommand(command); }

// show is the readable text tshark prints for a field; value is its raw bytes in hex without
// spaces.
struct Field {
  std::string name, show, value;
};

// The wsp fields of each packet, in order, from tshark's PDML.
std::vector<std::vector<Field>> readPdml(const std::string& pdml) {
  std::vector<std::vector<Field>> packets;
  // Takes the attributes in the order name, show, value. The gaps cannot cross the end of a tag,
  // so a field without a value is skipped and does not borrow that of the next one.
  std::regex field(R"re(<field name="(wsp\.[^"]*)"[^>]*?show="([^"]*)"[^>]*?value="([^"]*)")re");
  size_t at = 0;
  for (;;) {
    size_t start = pdml.find("<packet>", at);
    if (start == std::string::npos) break;
    size_t end = pdml.find("</packet>", start);
    std::string body = pdml.substr(start, end - start);
    std::vector<Field> fields;
    for (std::sregex_iterator m(body.begin(), body.end(), field), e; m != e; ++m)
      fields.push_back({(*m)[1], testutil::unescapeXml((*m)[2]), (*m)[3]});
    packets.push_back(fields);
    at = end;
  }
  return packets;
}

std::string fieldNameOf(const std::string& header) {
  // Accept-Charset becomes wsp.header.accept_charset.
  std::string s = "wsp.header.";
  for (char c : header) s += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What tshark shows for an item: text values as written; well-known
// charsets by name (its spelling of the case), languages as "Name (code)",
// dates in UTC.
bool showMatches(const Item& item, const Field& f) {
  int32_t code = SVC_wsp_encodeHeader(item.name.c_str());
  if (code == 0x01) return strcasecmp(f.show.c_str(), item.value.c_str()) == 0;
  if (code == 0x03) {
    // A language without a number travels as text and is shown unchanged. Otherwise only the last
    // four characters count, so "en" matches a name that ends in (en); this relies on two-letter
    // codes.
    if (f.show == item.value) return true;
    int32_t lang = SVC_wsp_encodeLanguage(item.value.c_str());
    const char* iso = SVC_wsp_decodeLanguage(lang);
    return iso && f.show.size() > 4 && f.show.substr(f.show.size() - 4) == std::string("(") + iso + ")";
  }
  if (code == 0x17) {
    time_t t = static_cast<time_t>(fnWSP_ParseHttpDate(item.value.c_str()));
    char buf[64];
    // %e pads a one-digit day with a space, so 6 Nov 1994 has two spaces after the month.
    std::strftime(buf, sizeof buf, "%b %e, %Y %H:%M:%S UTC", std::gmtime(&t));
    return f.show == buf;
  }
  if (code == 0x36) return true;  // shown as WBXML; its bytes are compared
  return f.show == item.value;
}

TEST(WspTshark, DecodesEveryEncodedHeader) {
  int32_t saved = gWSP_ContentTypeLen;
  // A global that the encoder shares with other tests. It is restored right after the encoding,
  // before any ASSERT can leave the test early.
  gWSP_ContentTypeLen = 52;
  // This name has 34 characters and the diff below 45, both above the 30 that a WSP short length
  // can express.
  std::string longCharset = "x-an-unusually-long-charset-name-2";
  std::string longDiff(45, 'd');
  // The ranges of 8 and 10 pointers are 4 and 5 name and value pairs. A packet's index here is
  // also its transaction ID and the number in failure messages.
  std::vector<Packet> packets = {
      encodeSet(std::vector<const char*>(gppWAP_Header2, gppWAP_Header2 + 8)),
      encodeSet(std::vector<const char*>(gppWAP_WapConnectHeader, gppWAP_WapConnectHeader + 10)),
      encodeSet(std::vector<const char*>(gppWAP_WapConnectHeader, gppWAP_WapConnectHeader + 10), 1),
      encodeSet({"Accept", "text/vnd.wap.wml,application/x-foo,image/*,application/vnd.wap.sia"}),
      encodeSet({"Accept-Charset", "utf-8,iso-8859-1,us-ascii,big5,iso-10646-ucs-2,*"}),
      encodeSet({"Accept-Charset", longCharset.c_str()}),
      encodeSet({"Accept-Language", "en,de,Nauru,x-klingon"}),
      encodeSet({"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}),
      encodeSet({"If-Modified-Since", "100"}),
      encodeSet({"User-Agent", " Zentor/1.0 (compatible)"}),
      encodeSet({"Profile", "http://wap.example.com/uaprof.xml"}),
      encodeSet({"Profile-Diff", "abc"}),
      encodeSet({"Profile-Diff", longDiff.c_str()}),
      encodeSet({"X-Custom-Header", " some value", "Cache-Control", "no-cache", "X-Wap-Tod", "1"}),
  };
  gWSP_ContentTypeLen = saved;

  std::string pcap = std::string(WAPSTACK_BINARY_DIR) + "/wsp_codec_tshark.pcap";
  writePcap(pcap, packets);
  ASSERT_NE(run("command -v tshark"), "") << "tshark is not installed";
  // The filter prints only packets with a problem, so empty output is the good case. It would also
  // be empty if tshark failed to run; the packet count checked below rules that out.
  std::string problems = run("tshark -2 -r '" + pcap +
                             "' -Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number "
                             "-e _ws.expert.message 2>/dev/null");
  EXPECT_EQ(problems, "");

  auto decoded = readPdml(run("tshark -r '" + pcap + "' -T pdml 2>/dev/null"));
  ASSERT_EQ(decoded.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    // The header fields in order: one per binary item; a textual header is
    // a name_string and a header_text_value.
    std::vector<Field> headers;
    std::string uri;
    for (const auto& f : decoded[i]) {
      if (f.name == "wsp.uri") uri = f.show;
      // name_value is left out because a textual header must add exactly two entries, its name and
      // its text.
      bool isHeader = f.name.rfind("wsp.header.", 0) == 0 && f.name != "wsp.header.name_value" &&
                      f.name != "wsp.header.name_string";
      if (isHeader || f.name == "wsp.header_text_value" || f.name == "wsp.header.name_string") headers.push_back(f);
    }
    EXPECT_EQ(uri, kUri) << "packet " << i;
    size_t h = 0;
    for (const auto& item : packets[i].items) {
      std::string wire = hexOf(item.bytes);
      // hexOf separates bytes with spaces, while tshark's value has none.
      wire.erase(std::remove(wire.begin(), wire.end(), ' '), wire.end());
      SCOPED_TRACE("packet " + std::to_string(i) + ", " + item.name + ": " + item.value);
      ASSERT_LT(h, headers.size());
      // A well-known header number is sent with the top bit set, 0x01 as 0x81, so a smaller first
      // byte begins a name in text.
      if (item.bytes[0] < 0x80) {  // textual form: a name and a text value, in either order
        ASSERT_LT(h + 1, headers.size());
        const Field* name = &headers[h];
        const Field* text = &headers[h + 1];
        if (name->name != "wsp.header.name_string") std::swap(name, text);
        EXPECT_EQ(name->name, "wsp.header.name_string");
        EXPECT_EQ(text->name, "wsp.header_text_value");
        EXPECT_EQ(name->show, item.name);
        EXPECT_EQ(text->show, item.value);
        EXPECT_EQ(text->value, wire);
        h += 2;
        continue;
      }
      const Field& f = headers[h++];
      EXPECT_EQ(f.name, fieldNameOf(item.name));
      // tshark may give the whole header or only what follows the header byte: for 81 ea both 81ea
      // and ea pass.
      EXPECT_TRUE(f.value == wire || f.value == wire.substr(2)) << f.value << " vs " << wire;
      EXPECT_TRUE(showMatches(item, f)) << "tshark shows '" << f.show << "'";
    }
    // Catches header fields tshark found beyond those that were encoded.
    EXPECT_EQ(h, headers.size()) << "packet " << i;
  }
}

}  // namespace
