// The push header scan and the CO put list, without a JVM: which fields are
// kept and in which order, the content-type correction, undecodable bytes,
// truncation at every length, and allocation failure at every step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/document_puts.h"
#include "bridge/push_headers.h"

namespace {

using wapstack::bridge::DocumentPuts;

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Text values in the headers end with a zero byte and carry no length of their own.
Bytes text(const std::string& s) {
  Bytes out(s.begin(), s.end());
  out.push_back(0x00);
  return out;
}

// "number=value" for each node from the head.
std::vector<std::string> scan(const Bytes& block, uint32_t* count = nullptr) {
  // An exact-size copy so that ASan catches a read past the block.
  auto* copy = static_cast<uint8_t*>(std::malloc(block.size() + 1));
  std::copy(block.begin(), block.end(), copy);
  PushHeaderList* list = pushutilbridge_decodePushHeaders(copy, static_cast<int32_t>(block.size()));
  std::vector<std::string> out;
  EXPECT_NE(list, nullptr);
  if (list != nullptr) {
    for (PushHeaderNode* n = list->head; n != nullptr; n = n->next) {
      char num[8];
      // Clearing the high bit turns the encoded name back into the field number: 0xB0 prints as
      // "30".
      std::snprintf(num, sizeof num, "%02x", n->field->name[0] & 0x7F);
      out.push_back(std::string(num) + "=" + reinterpret_cast<const char*>(n->field->value));
    }
    if (count != nullptr) *count = list->count;
  }
  // The list and its nodes belong to the caller. Freeing must also accept null, because the check
  // above does not stop the function.
  pushutilbridge_freePushHeaders(list);
  std::free(copy);
  return out;
}

TEST(BridgeHeaderScan, KeepsTheFiveFieldsLastFirst) {
  struct Case {
    const char* what;
    Bytes block;
    // Nodes are expected from the head, so the last field of the block comes first. Values are
    // text: the short integer 0x84 reads "4", and the date 04 4A 3B 2C 1D loses its length byte
    // and reads "4a3b2c1d".
    std::vector<std::string> nodes;
  } cases[] = {
      {"content type only", {0xB2}, {}},
      {"empty", {}, {}},
      {"content type then uri", cat({{0xB2, 0xB0}, text("http://c/u")}), {"30=http://c/u"}},
      {"all kept kinds",
       cat({{0xB2}, {0xB0}, text("u"), {0x8E}, text("l"), {0x92, 0x04, 0x4A, 0x3B, 0x2C, 0x1D}, {0xB1}, text("i"),
            {0xB4, 0x84}}),
       {"34=4", "31=i", "12=4a3b2c1d", "0e=l", "30=u"}},
      {"other fields dropped", cat({{0xB2, 0x8D, 0x02, 0x01, 0x00}, {0xB4, 0x81}, {0x89, 0x80}}), {"34=1"}},
      {"undecodable bytes skipped", cat({{0xB2, 0x80, 0x80}, text("x-junk"), {0xB5, 0x7F}, text("p"), {0xB0}, text("ok")}),
       {"30=ok"}},
      {"field cut at the end", cat({{0xB2, 0xB4, 0x81, 0xB0, 'a', 'b'}}), {"34=1"}},
      // A Cache-Control extension records its token as the name: "4" and "0"
      // are not Push-Flag or X-Wap-Content-URI.
      {"cache extension tokens", cat({{0xB2, 0x88, 0x04}, text("4"), text("3"), {0x88, 0x04}, text("0"), text("u")}),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.block), c.nodes) << c.what;

  // Repeats of a field are kept, not merged. Seven URIs give seven nodes with u7 at the head; the
  // limit of five applies later, in the put list.
  Bytes seven{0xB2};
  for (char d = '1'; d <= '7'; ++d) seven = cat({seven, {0xB0}, text(std::string("u") + d)});
  uint32_t count = 0;
  std::vector<std::string> nodes = scan(seven, &count);
  EXPECT_EQ(count, 7u);
  ASSERT_EQ(nodes.size(), 7u);
  EXPECT_EQ(nodes.front(), "30=u7");

  // A null block gives no list at all, unlike a block of length 0, which gives an empty list.
  // Callers have to tell the two apart.
  EXPECT_EQ(pushutilbridge_decodePushHeaders(nullptr, 4), nullptr);
  pushutilbridge_freePushHeaders(nullptr);
}

TEST(BridgeHeaderScan, EveryCutOfABlockIsReadSafely) {
  Bytes block = cat({{0xB2, 0xB0}, text("http://c/u"), {0x92, 0x04, 0x4A, 0x3B, 0x2C, 0x1D}, {0xB4, 0x83}});
  // Runs from the empty block to the complete one. The nodes are not compared: what counts is that
  // a list comes back and that a cut inside a name, a text or a date causes no bad read.
  for (size_t n = 0; n <= block.size(); ++n) scan(Bytes(block.begin(), block.begin() + n));
}

// How many more allocations may succeed. It is shared by the tests that install failingAlloc, so
// it has to be set before the hook is.
int gAllowed = 0;
// With gAllowed at 2, two calls succeed and the following ones return null, since the count only
// goes on falling.
void* failingAlloc(size_t n) { return gAllowed-- > 0 ? std::malloc(n) : nullptr; }

TEST(BridgeHeaderScan, AllocationFailureFreesEverything) {
  Bytes block = cat({{0xB2, 0xB0}, text("u"), {0xB4, 0x83}, {0xB1}, text("i")});
  // Four allocations are needed, so 0 fails the list itself and 3 fails the last node. Allowing
  // four would let the scan succeed.
  for (int allowed = 0; allowed < 4; ++allowed) {  // the list and three nodes
    gAllowed = allowed;
    wapstack::bridge::gPushHeaderAlloc = failingAlloc;
    PushHeaderList* list = pushutilbridge_decodePushHeaders(block.data(), static_cast<int32_t>(block.size()));
    // The real allocator is back before anything is checked, so a failing check cannot leave the
    // hook in place for other tests.
    wapstack::bridge::gPushHeaderAlloc = std::malloc;
    EXPECT_EQ(list, nullptr) << allowed;  // LeakSanitizer checks that nothing is left
  }
}

// Writes "key=value;" per put, with a null text as "null". The order and any repeated key stay
// visible, which a map would hide.
std::string render(const DocumentPuts& doc) {
  std::string out;
  const auto& puts = doc.puts();
  for (size_t i = 0; i < puts.count; ++i) {
    const auto& p = puts.items[i];
    out += p.key;
    out += '=';
    out += p.kind == wapstack::push::PutKind::Long ? std::to_string(p.number) : p.text ? p.text : "null";
    out += ';';
  }
  return out;
}

// The length is a single byte, so the headers must stay under 128 bytes. The longest here, with
// seven URIs, take 1 + 7 * 4 = 29.
Bytes pdu(const Bytes& headers, const Bytes& body) {
  return cat({{0x01, 0x06, static_cast<uint8_t>(headers.size())}, headers, body});
}

const Bytes kCoObject = cat({{0x02, 0x07, 0x6A, 0x00, 0x45, 0x86, 0x06, 0x03}, text("o"), {0x01, 0x01}});

TEST(BridgeCoPuts, HeaderKeysThenTheInvalidateKeys) {
  Bytes seven{0xB2};
  for (char d = '1'; d <= '7'; ++d) seven = cat({seven, {0xB0}, text(std::string("u") + d)});
  // Flag 4 is binary 100 and leaves both Authenticated and Trusted at 0; flag 3 is 011 and sets
  // both. The date 4A3B2C1D becomes the decimal number 1245391901.
  struct Case {
    const char* what;
    Bytes pdu;
    bool ok;
    std::string puts;
  } cases[] = {
      {"flag 4 and a hex date", pdu(cat({{0xB2, 0x92, 0x04, 0x4A, 0x3B, 0x2C, 0x1D, 0xB4, 0x84}}), kCoObject), true,
       "Authenticated=0;Trusted=0;Date=1245391901;InvalidateObjectUri=http://o;InvalidateServiceUri=null;"},
      {"flag 3", pdu({0xB2, 0xB4, 0x83}, kCoObject), true,
       "Authenticated=1;Trusted=1;InvalidateObjectUri=http://o;InvalidateServiceUri=null;"},
      {"seven uris: the last five, the third wins", pdu(seven, kCoObject), true,
       "ContentUri=u7;ContentUri=u6;ContentUri=u5;ContentUri=u4;ContentUri=u3;"
       "InvalidateObjectUri=http://o;InvalidateServiceUri=null;"},
      {"no invalidate element", pdu({0xB2}, {0x02, 0x07, 0x6A, 0x00, 0x45, 0x01}), true,
       "InvalidateObjectUri=null;InvalidateServiceUri=null;"},
      {"six-byte header length", cat({{0x01, 0x06, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0xB2}, kCoObject}), false, ""},
      {"header length past the data", cat({{0x01, 0x06, 0x7F, 0xB2}, kCoObject}), false, ""},
      {"body malformed", pdu({0xB2, 0xB4, 0x83}, {0x02, 0x07, 0x6A, 0x00, 0x45, 0x06, 0x01}), false, ""},
  };
  for (const Case& c : cases) {
    DocumentPuts doc;
    EXPECT_EQ(doc.parseCoPdu(c.pdu.data(), static_cast<int32_t>(c.pdu.size())), c.ok) << c.what;
    // A refused PDU must leave no puts. In the malformed-body case the flag header is good, yet
    // its keys must not show.
    EXPECT_EQ(render(doc), c.puts) << c.what;
  }
}

TEST(BridgeCoPuts, NoMemoryForTheHeaderListLeavesTheHeaderKeysOut) {
  Bytes p = pdu({0xB2, 0xB4, 0x83}, kCoObject);
  // With no allocation allowed, even the list itself cannot be made. The parser treats that as
  // having no header fields and still succeeds, so the invalidate keys survive.
  gAllowed = 0;
  wapstack::bridge::gPushHeaderAlloc = failingAlloc;
  DocumentPuts doc;
  bool ok = doc.parseCoPdu(p.data(), static_cast<int32_t>(p.size()));
  wapstack::bridge::gPushHeaderAlloc = std::malloc;
  EXPECT_TRUE(ok);
  EXPECT_EQ(render(doc), "InvalidateObjectUri=http://o;InvalidateServiceUri=null;");
}

}  // namespace
