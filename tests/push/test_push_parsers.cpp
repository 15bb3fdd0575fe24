// SL, SI and CO documents: the cases that decide the records' fields and
// results, as byte strings.
#include <gtest/gtest.h>

#include "push/push_puts.h"
#include "push_test_util.h"
#include "wapstack/push.h"

using namespace pushtest;
using namespace wapstack::push;

namespace {

// Parses the bytes (an exact-size copy) and returns the result; on success
// the put list as JSON in *json.
int32_t parseSl(const Bytes& b, std::string* json = nullptr) {
  // Only the exact-size copy reaches the parser, so a read beyond the document's last byte is
  // reported instead of landing in spare vector capacity.
  Exact e(b);
  // The pointer starts as a non-null dummy value. The null check after a failure therefore passes
  // only if the parser stored null itself, and a caller may free the node whatever the result was.
  SLNode* node = reinterpret_cast<SLNode*>(1);
  int32_t r = PUSH_ParseSL(e.data.get(), &e.size, &node);
  // The size goes in by pointer but must come back unchanged, on failure as well as on success.
  EXPECT_EQ(e.size, static_cast<int32_t>(b.size()));
  if (r != 1) {
    EXPECT_EQ(node, nullptr);
    return r;
  }
  PutList puts;
  buildSlPuts(*node, puts);
  // The JSON is built while the node is still alive, because the put list is filled from the
  // node's fields.
  if (json) *json = putsToJson(puts);
  PUSH_FreeSLNode(node);
  return r;
}

// Works like parseSl for SI documents, with the same dummy pointer to prove that a failure stores
// null. It does not check that the size is unchanged.
int32_t parseSi(const Bytes& b, std::string* json = nullptr) {
  Exact e(b);
  SINode* node = reinterpret_cast<SINode*>(1);
  int32_t r = PUSH_ParseSI(e.data.get(), &e.size, &node);
  if (r != 1) {
    EXPECT_EQ(node, nullptr);
    return r;
  }
  PutList puts;
  buildSiPuts(*node, puts);
  if (json) *json = putsToJson(puts);
  PUSH_FreeSINode(node);
  return r;
}

// Works like parseSi for CO documents. When copy is given, the record's strings pass to the
// caller, who must release them with std::free.
int32_t parseCo(const Bytes& b, std::string* json = nullptr, CONode* copy = nullptr) {
  Exact e(b);
  CONode* node = reinterpret_cast<CONode*>(1);
  int32_t r = PUSH_ParseCO(e.data.get(), &e.size, &node);
  if (r != 1) {
    EXPECT_EQ(node, nullptr);
    return r;
  }
  PutList puts;
  // No header fields are passed, so the JSON holds just the two Invalidate URIs. The record's
  // content does not appear in it.
  buildCoPuts(*node, nullptr, 0, puts);
  if (json) *json = putsToJson(puts);
  // The comma makes both assignments depend on the if. The node's string pointers are cleared
  // after the struct copy so that SVC_co_free releases the node but not the strings, which now
  // belong to the copy. Without this the copy would hold dangling pointers.
  if (copy) *copy = *node, node->content = node->objectUri = node->serviceUri = nullptr;
  SVC_co_free(node);
  return r;
}

// One whole document with its expected outcome. A json of null belongs to a failing row and is not
// compared.
struct Case {
  const char* name;
  Bytes doc;
  int32_t result;
  const char* json;  // for a success
};

// Takes a plain function pointer, so parseSl and parseSi fit directly, while parseCo with its
// third parameter needs a captureless lambda around it.
void runTable(const Case* cases, size_t n, int32_t (*parse)(const Bytes&, std::string*)) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string json;
    EXPECT_EQ(parse(cases[i].doc, &json), cases[i].result);
    // The guard keeps the null json of a failing row out of the string comparison, which would
    // read through it.
    if (cases[i].result == 1) {
      EXPECT_EQ(json, cases[i].json);
    }
  }
}

// These three wrap a body in a version 3 header and differ in the public id alone. The charset
// byte 0x6A is 106 (UTF-8), the number seen again as "charset":106 in the expected JSON.
Bytes sl(const Bytes& body, const Bytes& table = {}) { return doc(0x06, 0x6A, body, table); }
Bytes si(const Bytes& body, const Bytes& table = {}) { return doc(0x05, 0x6A, body, table); }
Bytes co(const Bytes& body, const Bytes& table = {}) { return doc(0x07, 0x6A, body, table); }

TEST(PushSl, Table) {
  // A document whose data stops after a complete attribute succeeds with what was read, but one
  // that stops inside a value fails. The table length 0x8F 0xFF 0xFF 0xFF 0x7F decodes to 2^32-1,
  // which would be -1 as a signed count, so it must be refused against the bytes that remain.
  const Case cases[] = {
      {"prefix, text and suffix", sl(cat({{0x85, 0x0A, 0x03}, "example", {0x00, 0x85, 0x01}})), 1,
       R"({"href":"http://www.example.com/","content":"","charset":106,"action":5})"},
      {"two hrefs: the second stays", sl(cat({{0x85, 0x09, 0x03}, "a", {0x00, 0x0B, 0x03}, "b", {0x00, 0x01}})), 1,
       R"({"href":"https://b","content":"","charset":106,"action":5})"},
      {"cache", sl({0x85, 0x07, 0x01}), 1, R"({"href":"","content":"","charset":106,"action":7})"},
      {"ends before END: read so far", sl(cat({{0x85, 0x06, 0x08, 0x03}, "x", {0x00}})), 1,
       R"({"href":"x","content":"","charset":106,"action":6})"},
      {"text run as content", sl(cat({{0x85, 0x03}, "t", {0x00, 0x02, 0x41, 0x01}})), 1,
       R"({"href":"","content":"tA","charset":106,"action":5})"},
      {"json escapes", sl(cat({{0x85, 0x03}, "\"\\\n\x01", {0xFF, 0x00, 0x01}})), 1,
       "{\"href\":\"\",\"content\":\"\\\"\\\\\\n\\u0001\xEF\xBF\xBD\",\"charset\":106,\"action\":5}"},
      {"href followed by END", sl({0x85, 0x08, 0x01}), PUSH_ERR_SL_MALFORMED, nullptr},
      {"href token as the last byte", sl({0x85, 0x08}), PUSH_ERR_SL_MALFORMED, nullptr},
      {"sl without attributes", sl({0x05, 0x01}), PUSH_ERR_SL_MALFORMED, nullptr},
      {"switch page", sl({0x85, 0x00, 0x00, 0x01}), PUSH_ERR_SL_MALFORMED, nullptr},
      {"suffix outside a value", sl({0x85, 0x85, 0x01}), PUSH_ERR_SL_MALFORMED, nullptr},
      {"unterminated href", sl(cat({{0x85, 0x09, 0x03}, "abc"})), PUSH_ERR_SL_MALFORMED, nullptr},
      {"no body", {0x03, 0x06, 0x6A, 0x00}, PUSH_ERR_SL_MALFORMED, nullptr},
      {"table leaves no body", {0x03, 0x06, 0x6A, 0x02, 0x61, 0x00}, PUSH_ERR_SL_MALFORMED, nullptr},
      {"table length 2^32-1", {0x03, 0x06, 0x6A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x85, 0x01}, PUSH_ERR_SL_MALFORMED,
       nullptr},
      {"version only", {0x03}, PUSH_ERR_SL_MALFORMED, nullptr},
      {"uintvar public id runs off", {0x03, 0x81, 0x81}, PUSH_ERR_SL_MALFORMED, nullptr},
  };
  runTable(cases, std::size(cases), parseSl);
  // Null pointers and a zero size are argument errors, distinct from the malformed result that the
  // one-byte document in the table gives.
  EXPECT_EQ(PUSH_ParseSL(nullptr, nullptr, nullptr), PUSH_ERR_ARGUMENT);
  const uint8_t byte = 0x03;
  int32_t zero = 0;
  SLNode* node = nullptr;
  EXPECT_EQ(PUSH_ParseSL(&byte, &zero, &node), PUSH_ERR_ARGUMENT);
}

// In these bodies 0x45 opens the outer element and 0xC6 the indication, which is 0x06 with the
// attribute bit 0x80 and the content bit 0x40. The first 0x01 closes the attribute list, then
// comes the text, and two more close the elements. Without an si-id the href fills si_id, as the
// minimal document shows, and without an action token the action is 7.
TEST(PushSi, Table) {
  // A created attribute: token 0x0A, OPAQUE 0xC3, length 7, then 2009-06-30 12:00:00 in BCD, which
  // is 1246363200 as seconds since 1970.
  const Bytes date = {0x0A, 0xC3, 0x07, 0x20, 0x09, 0x06, 0x30, 0x12, 0x00, 0x00};
  // Only the first text run becomes the content. A later one is skipped by its full length, so its
  // bytes are not taken for tokens, and this holds even if it cannot be converted, like the empty
  // string in charset 4. Unreadable content gives PUSH_ERR_NODE, whereas an unreadable href gives
  // PUSH_ERR_SI_MALFORMED.
  const Case cases[] = {
      {"minimal document",
       si(cat({{0x45, 0xC6, 0x0C, 0x03}, "a.example/", {0x00, 0x01, 0x03}, "Hello", {0x00, 0x01, 0x01}})), 1,
       R"({"href":"http://a.example/","si_id":"http://a.example/","content":"Hello","charset":106,"action":7})"},
      {"delete with created", si(cat({{0x45, 0xC6, 0x09}, date, {0x01, 0x01}})), 1,
       R"({"href":"","si_id":"","content":"","charset":106,"created":1246363200,"action":9})"},
      {"si-id and expiry", si(cat({{0x45, 0xC6, 0x11, 0x03}, "id1", {0x00, 0x10, 0xC3, 0x04, 0x20, 0x10, 0x01, 0x01,
                                                                      0x01, 0x01, 0x01}})), 1,
       R"({"href":"","si_id":"id1","content":"","charset":106,"si_expires":1262304000,"action":7})"},
      {"second run is stepped over whole",
       si(cat({{0x45, 0xC6, 0x01, 0x03}, "one", {0x00, 0x07, 0x03}, "two", {0x00, 0x01, 0x01}})), 1,
       R"({"href":"","si_id":"","content":"one","charset":106,"action":7})"},
      {"unconvertible second run is stepped over",
       doc(0x05, 0x04, cat({{0x45, 0xC6, 0x01, 0x03}, "one", {0x00, 0x07, 0x03, 0x00, 0x01, 0x01}})), 1,
       R"({"href":"","si_id":"","content":"one","charset":4,"action":7})"},
      {"href followed by END", si({0x45, 0xC6, 0x0C, 0x01, 0x01}), 1,
       R"({"href":"","si_id":"","content":"","charset":106,"action":7})"},
      {"si token alone", si({0x45}), 1, R"({"href":"","si_id":"","content":"","charset":106,"action":7})"},
      {"indication without content", si({0x45, 0x86, 0x0C, 0x03, 'a', 0x00, 0x01, 0x01}), PUSH_ERR_SI_MALFORMED,
       nullptr},
      {"created as STR_I", si(cat({{0x45, 0xC6, 0x0A, 0x03}, "2009", {0x00, 0x01, 0x01}})), PUSH_ERR_SI_MALFORMED,
       nullptr},
      {"class attribute", si({0x45, 0xC6, 0x12, 0x01, 0x01}), PUSH_ERR_SI_MALFORMED, nullptr},
      {"item element", si({0x45, 0x08, 0x01}), PUSH_ERR_SI_MALFORMED, nullptr},
      {"OPAQUE longer than the data", si({0x45, 0xC6, 0x0A, 0xC3, 0x07, 0x20, 0x09}), PUSH_ERR_SI_MALFORMED, nullptr},
      {"OPAQUE length 2^32-1", si({0x45, 0xC6, 0x0A, 0xC3, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x20}), PUSH_ERR_SI_MALFORMED,
       nullptr},
      {"OPAQUE length runs off", si({0x45, 0xC6, 0x10, 0xC3, 0x88}), PUSH_ERR_SI_MALFORMED, nullptr},
      {"unreadable content", si(cat({{0x45, 0xC6, 0x01, 0x03}, "abc"})), PUSH_ERR_NODE, nullptr},
      {"unreadable href", si(cat({{0x45, 0xC6, 0x0C, 0x03}, "abc"})), PUSH_ERR_SI_MALFORMED, nullptr},
      {"si without content bit", si({0x05}), PUSH_ERR_SI_MALFORMED, nullptr},
  };
  runTable(cases, std::size(cases), parseSi);
}

// Calls the indication parser directly to see its own codes. A whole document hides them: an
// unterminated href is PUSH_ERR_SI_HREF here but PUSH_ERR_SI_MALFORMED from PUSH_ParseSI, and an
// OPAQUE length that runs off is PUSH_ERR_UINTVAR here.
TEST(PushSi, IndicationResults) {
  const Bytes table = {0};
  struct {
    Bytes in;
    int32_t result;
  } cases[] = {
      {{0xC6, 0x0C, 0x03, 0x80}, PUSH_ERR_SI_HREF},  // href text unterminated
      {{0xC6, 0x11, 0x03, 0x80}, PUSH_ERR_SI_ID},    // si-id text unterminated
      {{0xC6, 0x0A, 0xC3, 0x81}, PUSH_ERR_UINTVAR},  // OPAQUE length runs off
      {{0xC6, 0x0A, 0xC3, 0x05, 0x20}, PUSH_ERR_ARGUMENT},
      {{0xC6, 0x04}, PUSH_ERR_ARGUMENT},
      {{0xC6, 0x07, 0x01}, 1},
      {{0xC6, 0x0C, 0x03, 'a', 0x00, 0x01}, 1},
  };
  for (const auto& c : cases) {
    Exact e(c.in), t(table);
    // The parser gets the addresses of a separate cursor and count, so the buffer's owner keeps
    // its own start and size.
    const uint8_t* p = e.data.get();
    int32_t n = e.size;
    SINode node{};
    // There is no document header at this level, so the caller has to supply the charset before
    // any text is read.
    node.charset = 106;
    EXPECT_EQ(PUSH_ParseSIIndication(&p, &n, t.data.get(), t.size, &node), c.result);
    // The node is on the stack, so its strings are released one by one rather than through
    // PUSH_FreeSINode. Rows that set no string pass null, which std::free accepts.
    std::free(node.href);
    std::free(node.siId);
  }
  SINode node{};
  EXPECT_EQ(PUSH_SIDefaultProcess(nullptr), PUSH_ERR_ARGUMENT);
  // A zeroed record gets action 7, the same default the table expects of documents without an
  // action token.
  EXPECT_EQ(PUSH_SIDefaultProcess(&node), 1);
  EXPECT_EQ(node.action, 7);
  PUSH_FreeSINode(nullptr);
}

// Here 0x86 is an object element and 0xC7 a service element with its content bit set. A repeated
// object replaces the earlier URI, and a URI that was not sent is null in the JSON, not an empty
// string. An element without attributes or with an empty URI fails the whole document.
TEST(PushCo, Table) {
  // The header rows show that the result names the field that is missing: no public id gives
  // PUSH_ERR_NODE, no charset PUSH_ERR_CO_CHARSET and no table length PUSH_ERR_CO_STRING_TABLE. SL
  // documents cut at such points give PUSH_ERR_SL_MALFORMED instead.
  const Case cases[] = {
      {"object uri", co(cat({{0x45, 0x86, 0x06, 0x03}, "a", {0x00, 0x01, 0x01}})), 1,
       R"({"InvalidateObjectUri":"http://a","InvalidateServiceUri":null})"},
      {"two objects: the second stays",
       co(cat({{0x45, 0x86, 0x05, 0x03}, "a", {0x00, 0x01, 0x86, 0x07, 0x03}, "b", {0x00, 0x85, 0x01, 0x01}})), 1,
       R"({"InvalidateObjectUri":"http://www.b.com/","InvalidateServiceUri":null})"},
      {"service with content", co(cat({{0x45, 0xC7, 0x09, 0x03}, "s", {0x00, 0x01, 0x01, 0x01}})), 1,
       R"({"InvalidateObjectUri":null,"InvalidateServiceUri":"https://www.s"})"},
      {"no elements", co({0x45, 0x01}), 1, R"({"InvalidateObjectUri":null,"InvalidateServiceUri":null})"},
      {"element without attributes", co({0x45, 0x06, 0x01}), PUSH_ERR_CO_MALFORMED, nullptr},
      {"uri followed by END", co({0x45, 0x86, 0x06, 0x01, 0x01}), PUSH_ERR_CO_MALFORMED, nullptr},
      {"body token 0x85", co({0x45, 0x85, 0x01}), PUSH_ERR_CO_MALFORMED, nullptr},
      {"second text run", co(cat({{0x45, 0x03}, "one", {0x00, 0x86, 0x05, 0x03}, "a", {0x00, 0x01, 0x03}, "two",
                                  {0x00, 0x01}})), PUSH_ERR_CO_MALFORMED, nullptr},
      {"second run of one byte", co(cat({{0x45, 0x03}, "one", {0x00, 0x86, 0x05, 0x03}, "a", {0x00, 0x01, 0x02, 0x01}})),
       1, R"({"InvalidateObjectUri":"a","InvalidateServiceUri":null})"},
      {"co without content bit", co({0x05}), PUSH_ERR_CO_MALFORMED, nullptr},
      {"unreadable content", co(cat({{0x45, 0x03}, "one"})), PUSH_ERR_NODE, nullptr},
      {"table leaves no body", {0x03, 0x07, 0x6A, 0x01, 0x00}, PUSH_ERR_CO_MALFORMED, nullptr},
      {"table length 2^32-1", {0x03, 0x07, 0x6A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x45}, PUSH_ERR_CO_MALFORMED, nullptr},
      {"no charset", {0x03, 0x07}, PUSH_ERR_CO_CHARSET, nullptr},
      {"no table length", {0x03, 0x07, 0x6A}, PUSH_ERR_CO_STRING_TABLE, nullptr},
      {"no public id", {0x03}, PUSH_ERR_NODE, nullptr},
      {"empty", {}, PUSH_ERR_NODE, nullptr},
  };
  // Default arguments are not part of a function pointer's type, so the lambda supplies the
  // two-parameter form.
  runTable(cases, std::size(cases), [](const Bytes& b, std::string* j) { return parseCo(b, j); });
  CONode node{};
  // The content is missing from the JSON, so it is checked through the copied record, whose text
  // this test then has to free.
  EXPECT_EQ(parseCo(co(cat({{0x45, 0x03}, "txt", {0x00, 0x01}})), nullptr, &node), 1);
  EXPECT_STREQ(node.content, "txt");
  std::free(node.content);
}

// Shows the element parser's own codes, which PUSH_ParseCO replaces: a URI followed by END is
// PUSH_ERR_TEXT here and PUSH_ERR_CO_MALFORMED for a document.
TEST(PushCo, ElementResults) {
  const Bytes table = {0};
  struct {
    Bytes in;
    int32_t result;
  } cases[] = {
      {{0x86, 0x06, 0x01}, PUSH_ERR_TEXT},
      {{0x86, 0x06}, PUSH_ERR_TEXT},
      {{0x86, 0x0A}, PUSH_ERR_ARGUMENT},
      {{0xC8, 0x05, 0x03, 'a', 0x00}, PUSH_ERR_ARGUMENT},
      {{0x86, 0x05, 0x03, 'a'}, PUSH_ERR_ARGUMENT}, {{0x86, 0x05, 0x03, 'a', 0x00, 0x01}, 1}, {{}, PUSH_ERR_ARGUMENT},
  };
  for (const auto& c : cases) {
    Exact e(c.in), t(table);
    const uint8_t* p = e.data.get();
    int32_t n = e.size;
    CONode node{};
    node.charset = 106;
    EXPECT_EQ(PUSH_ParseCOElement(&p, &n, t.data.get(), t.size, &node), c.result);
    // The one accepted row is an object element, so no other URI needs releasing.
    std::free(node.objectUri);
  }
}

// Field 0x34 is a decimal number read as bits: bit 0 gives Authenticated and bit 1 Trusted, so "2"
// yields 0 and 1, and "4" sets neither. Field 0x12 is hexadecimal seconds, 0x4a3b2c1d being
// 1245391901. Of seven 0x30 fields the first five are kept, in order.
TEST(PushPuts, CoHeaderFields) {
  CONode node{};
  struct {
    std::vector<CoHeaderField> fields;
    const char* json;
  } cases[] = {
      {{{0x34, "4"}}, R"({"Authenticated":0,"Trusted":0,)"},
      {{{0x34, "3"}}, R"({"Authenticated":1,"Trusted":1,)"},
      {{{0x34, "2"}}, R"({"Authenticated":0,"Trusted":1,)"},
      {{{0x12, "4a3b2c1d"}}, R"({"Date":1245391901,)"},
      {{{0x30, "c7"}, {0x30, "c6"}, {0x30, "c5"}, {0x30, "c4"}, {0x30, "c3"}, {0x30, "c2"}, {0x30, "c1"}},
       R"({"ContentUri":"c7","ContentUri":"c6","ContentUri":"c5","ContentUri":"c4","ContentUri":"c3",)"},
      {{{0x0E, "loc"}, {0x31, "init"}, {0x30, nullptr}},
       R"({"ContentLocation":"loc","InitiatorUri":"init","ContentUri":null,)"},
      {{}, "{"},
  };
  for (const auto& c : cases) {
    PutList puts;
    buildCoPuts(node, c.fields.data(), c.fields.size(), puts);
    // Each row's json is only the start of the object. The empty record adds the same two null
    // URIs to all of them.
    EXPECT_EQ(putsToJson(puts), std::string(c.json) + R"("InvalidateObjectUri":null,"InvalidateServiceUri":null})");
  }
}

// The length follows two leading bytes, and what remains after the headers is the body: in the
// first row length 1 covers 0xB2 and leaves a body of two bytes. Five length bytes are the limit
// even when padded with zeros. A length of 2^32 is refused here, although
// SVC_pushcommon_decodeUintVar keeps the low 32 bits of such values.
TEST(PushPuts, PushPduFraming) {
  struct {
    Bytes in;
    bool ok;
    int32_t headerLength, bodyLength;
  } cases[] = {
      {{0x01, 0x06, 0x01, 0xB2, 0x03, 0x07}, true, 1, 2},
      {{0x01, 0x06, 0x81, 0x00, 0xB2}, false, 0, 0},           // header length past the data
      {{0x01, 0x06, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 0, 0},  // six-byte length
      {{0x01, 0x06, 0x80, 0x80, 0x80, 0x80, 0x01, 0xB2}, true, 1, 0},
      {{0x01, 0x06, 0x90, 0x80, 0x80, 0x80, 0x00, 0xB2}, false, 0, 0},  // 2^32: must not wrap to 0
      {{0x01, 0x06, 0x81}, false, 0, 0},
      {{0x01, 0x06}, false, 0, 0},
  };
  for (const auto& c : cases) {
    Exact e(c.in);
    PushPdu pdu{};
    EXPECT_EQ(splitPushPdu(e.data.get(), e.size, pdu), c.ok);
    // The lengths are compared for accepted input alone; a refused PDU promises nothing about
    // them.
    if (c.ok) {
      EXPECT_EQ(pdu.headerLength, c.headerLength);
      EXPECT_EQ(pdu.bodyLength, c.bodyLength);
    }
  }
}

}  // namespace

// The JSON line shows text as Java receives it: one U+FFFD per maximal
// ill-formed subpart, well-formed sequences (four-byte ones included) kept.
TEST(PushPuts, JsonTextReplacement) {
  // Literals such as "A\x80" "B" are split because a hex escape takes every hex digit that
  // follows, and B is one. 0xE2 0x82 begins a valid sequence and so counts as one subpart, while
  // 0xA0 cannot follow 0xED, so each of those three bytes is replaced separately.
  struct Case {
    const char* in;
    const char* json;
  } cases[] = {
      {"A\x80" "B", "\"A\xEF\xBF\xBD" "B\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},                  // truncated sequence: one subpart
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},      // U+1F600 kept
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // overlong zero
      {"q\"\\\n", "\"q\\\"\\\\\\n\""},
  };
  for (const auto& c : cases) {
    PutList puts;
    puts.string("k", c.in);
    EXPECT_EQ(putsToJson(puts), std::string("{\"k\":") + c.json + "}") << c.in;
  }
}
