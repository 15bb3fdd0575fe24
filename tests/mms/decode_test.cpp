// Decoding MMS PDUs: each field encoding, each message type with the fields
// it requires, the strict and tolerant verdicts, truncation at every byte,
// texts in their charsets, the multipart body, the accessors, and the one
// allocation a decode makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/mem.h"
#include "mms_test_util.h"

using mmstest::Decoded;
using mmstest::describe;
using mmstest::hx;

namespace {

// The first fields of an M-NotifyResp.ind, before the field under test.
const std::string kHead = "8c 83 98 'tid' 00 8d 92 ";

// The rows are appended to kHead one at a time, decoded in tolerant mode, and the last field is
// compared as the line describe() makes of it. In "88 06 80 04 5f 5e 10 00" the 06 counts the
// octets behind it, 80 marks the time as absolute, and 04 announces the four octets 0x5f5e1000,
// which are 1600000000.
TEST(MmsDecode, EachFieldEncoding) {
  struct Case {
    const char* field;  // the field's octets
    // The text describe() must return: field name, value kind, then whichever parts of the value
    // are present. A change of format in describe() has to be carried through this table.
    const char* expected;
  } cases[] = {
      {"95 81", "X-Mms-Status token 0x81 Retrieved"},
      {"81 'a@b.example' 00", "Bcc string 'a@b.example'"},
      {"82 '+123/TYPE=PLMN' 00", "Cc string '+123/TYPE=PLMN' addr='+123' type=PLMN"},
      {"97 '10.0.0.1/type=ipv4' 00", "To string '10.0.0.1/type=ipv4' addr='10.0.0.1' type=ipv4"},
      {"83 'http://mmsc/x?id=%2b&a=b c' 00", "X-Mms-Content-Location text 'http://mmsc/x?id=%2b&a=b c'"},
      {"83 0a 81 'http://y' 00", "X-Mms-Content-Location indexed [1] 'http://y' indexed"},
      {"84 a3", "Content-Type media 35 application/vnd.wap.multipart.mixed"},
      {"85 04 5f 5e 10 00", "Date date 1600000000"},
      {"85 05 00 5f 5e 10 00", "Date date 1600000000"},
      {"86 80", "X-Mms-Delivery-Report token 0x80 Yes"},
      {"87 05 81 03 01 51 80", "X-Mms-Delivery-Time time 0x81 86400"},
      {"88 02 81 8a", "X-Mms-Expiry time 0x81 10"},
      {"88 06 80 04 5f 5e 10 00", "X-Mms-Expiry time 0x80 1600000000"},
      {"89 01 81", "From from 0x81"},
      {"89 0e 80 '+1/TYPE=PLMN' 00", "From from 0x80 '+1/TYPE=PLMN' addr='+1' type=PLMN"},
      {"89 09 80 07 ea 'caf' c3 a9 00", "From from 0x80 'caf\xc3\xa9' cs=106"},
      {"8a 82", "X-Mms-Message-Class token 0x82 Informational"},
      {"8a 'x-operator' 00", "X-Mms-Message-Class text 'x-operator'"},
      {"8b 'msg-1@mmsc' 00", "Message-ID text 'msg-1@mmsc'"},
      {"8e 02 2c b4", "X-Mms-Message-Size integer 11444"},
      {"8f 82", "X-Mms-Priority token 0x82 High"},
      {"90 81", "X-Mms-Read-Report token 0x81 No"},
      {"91 80", "X-Mms-Report-Allowed token 0x80 Yes"},
      {"92 e0", "X-Mms-Response-Status token 0xe0 Error-permanent-failure"},
      {"93 'ok' 00", "X-Mms-Response-Text string 'ok'"},
      {"94 80", "X-Mms-Sender-Visibility token 0x80 Hide"},
      {"96 04 ea 'Hi' 00", "Subject string 'Hi' cs=106"},
      {"99 c1", "X-Mms-Retrieve-Status token 0xc1 Error-transient-message-not-found"},
      {"9a 'gone' 00", "X-Mms-Retrieve-Text string 'gone'"},
      {"9b 81", "X-Mms-Read-Status token 0x81 Deleted without being read"},
      {"9c 83", "X-Mms-Reply-Charging token 0x83 Accepted text only"},
      {"9d 04 81 02 0e 10", "X-Mms-Reply-Charging-Deadline time 0x81 3600"},
      {"9e 'rc-1' 00", "X-Mms-Reply-Charging-ID text 'rc-1'"},
      {"9f 02 03 e8", "X-Mms-Reply-Charging-Size integer 1000"},
      {"a0 05 81 'a@b' 00", "X-Mms-Previously-Sent-By indexed [1] 'a@b'"},
      {"a1 06 81 04 5f 5e 10 00", "X-Mms-Previously-Sent-Date indexed [1] 1600000000"},
      {"a2 80", "X-Mms-Store token 0x80 Yes"},
      {"a3 82", "X-Mms-MM-State token 0x82 New"},
      {"a4 0b 80 'important' 00", "X-Mms-MM-Flags flag 0x80 'important'"},
      {"a5 e4", "X-Mms-Store-Status token 0xe4 Error-permanent-mmbox-full"},
      {"a6 'full' 00", "X-Mms-Store-Status-Text string 'full'"},
      {"a7 81", "X-Mms-Stored token 0x81 No"},
      {"a8 96", "X-Mms-Attributes integer Subject 22"},
      {"a9 80", "X-Mms-Totals token 0x80 Yes"},
      {"aa 02 80 85", "X-Mms-Mbox-Totals count 0x80 5"},
      {"ab 81", "X-Mms-Quotas token 0x81 No"},
      {"ac 04 81 02 27 10", "X-Mms-Mbox-Quotas count 0x81 10000"},
      {"ad 87", "X-Mms-Message-Count integer 7"},
      {"af 81", "X-Mms-Start integer 1"},
      {"b1 80", "X-Mms-Distribution-Indicator token 0x80 Yes"},
      {"b2 09 'cid:a' 00 82 'x' 00", "X-Mms-Element-Descriptor element 'cid:a' params=82 78 00"},
      {"b3 8a", "X-Mms-Limit integer 10"},
      {"b4 80", "X-Mms-Recommended-Retrieval-Mode token 0x80 Manual"},
      {"b5 'later' 00", "X-Mms-Recommended-Retrieval-Mode-Text string 'later'"},
      {"b6 'ok' 00", "X-Mms-Status-Text string 'ok'"},
      {"b7 'app' 00", "X-Mms-Applic-ID text 'app'"},
      {"b8 'reply' 00", "X-Mms-Reply-Applic-ID text 'reply'"},
      {"b9 'aux' 00", "X-Mms-Aux-Applic-Info text 'aux'"},
      {"ba 81", "X-Mms-Content-Class token 0x81 image-basic"},
      {"bb 81", "X-Mms-DRM-Content token 0x81 No"},
      {"bc 80", "X-Mms-Adaptation-Allowed token 0x80 Yes"},
      {"bd 'old-1' 00", "X-Mms-Replace-ID text 'old-1'"},
      {"be 'msg-9' 00", "X-Mms-Cancel-ID text 'msg-9'"},
      {"bf 81", "X-Mms-Cancel-Status token 0x81 Cancel request corrupted"},
      {"'X-Vendor' 00 'v 1' 00", "X-Vendor text 'v 1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Flag 0 is the tolerant mode, needed because kHead opens an M-NotifyResp.ind, whose Status is
    // required. Rows after the first supply none, so a strict decode would end in
    // MMS_MISSING_FIELD.
    Decoded d(hx(kHead + c.field), 0);
    // last() goes through pdu, which is null after a failed decode, so the test has to leave here
    // rather than carry on.
    ASSERT_EQ(d.result, MMS_OK) << d.error.message;
    EXPECT_EQ(describe(d.last()), c.expected);
    // kHead is 9 octets long, 2 for the type, 5 for the transaction id and 2 for the version, so
    // the field under test starts at offset 9, counted from the start of the PDU.
    EXPECT_EQ(d.last().offset, hx(kHead).size());
    // A textual header such as 'X-Vendor' has code 0 and a name of several octets, so the
    // comparison below, which drops a single name octet, does not fit it.
    if (d.last().code) {  // the value's octets after the field name
      // hexOf prints an octet as two digits and a space, so substr(3) cuts off the field name: "88
      // 02 81 8a" becomes "02 81 8a". The raw octets therefore include the Value-length in front
      // of the value.
      EXPECT_EQ(mmstest::hexOf(d.last().raw, d.last().rawLength), mmstest::hexOf(hx(c.field)).substr(3));
    }
  }
}

// A PDU of each message type with the fields it requires; removing any one
// of them is a strict MMS_MISSING_FIELD (or MMS_BAD_VERSION for the
// version), and a tolerant decode still returns the rest with a warning.
struct TypeCase {
  // The message type as it stands on the wire, high bit included; pduOf writes it straight after
  // 0x8c.
  uint8_t type;
  std::vector<std::string> fields;  // after Message-Type; the last one may be Content-Type
};

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for the tests that loop over it. Fields are listed in wire order, with the transaction id
// and version ahead of the rest, since strict refuses another order.
const std::vector<TypeCase>& typeCases() {
  static const std::string tid = "98 't1' 00", v = "8d 92", to = "97 '+1/TYPE=PLMN' 00";
  static const std::string from = "89 01 81", date = "85 04 5f 5e 10 00", id = "8b 'm1' 00";
  // In "84 a3 00" the Content-Type is a3, multipart.mixed, and the 00 is already the body, a
  // multipart that declares zero entries. What follows Content-Type is read as body, so this
  // string has to be the last of its row.
  static const std::string loc = "83 'http://m/1' 00", mixed = "84 a3 00";
  static const std::vector<TypeCase> cases = {
      {0x80, {tid, v, from, to, mixed}},
      {0x81, {tid, v, "92 80"}},
      {0x82, {tid, v, "8a 80", "8e 02 2c b4", "88 05 81 03 01 51 80", loc}},
      {0x83, {tid, v, "95 81"}},
      {0x84, {v, date, mixed}},
      {0x85, {tid, v}},
      {0x86, {v, id, to, date, "95 81"}},
      {0x87, {v, id, to, from, "9b 80"}},
      {0x88, {v, id, to, from, date, "9b 80"}},
      {0x89, {tid, v, from, to, loc}},
      {0x8a, {tid, v, "92 80"}},
      {0x8b, {tid, v, loc}},
      {0x8c, {tid, v, "a5 80"}},
      {0x8d, {tid, v}},
      {0x8e, {tid, v, "92 80"}},
      {0x8f, {tid, v, mixed}},
      {0x90, {tid, v, "a5 80"}},
      {0x91, {tid, v, loc}},
      {0x92, {tid, v}},
      {0x93, {v, loc}},
      {0x94, {tid, v, loc}},
      {0x95, {tid, v}},
      {0x96, {tid, v, "be 'm1' 00"}},
      {0x97, {tid, v}},
  };
  return cases;
}

// Joins a PDU from the type and the listed fields, leaving out the one at index without. The
// default SIZE_MAX matches no index, so nothing is dropped. For type 0x83 with without = 1, the
// result is 8c 83 98 't1' 00 95 81, a PDU with no version.
std::vector<uint8_t> pduOf(uint8_t type, const std::vector<std::string>& fields, size_t without = SIZE_MAX) {
  std::vector<uint8_t> out = {0x8c, type};
  for (size_t i = 0; i < fields.size(); ++i)
    if (i != without) {
      auto b = hx(fields[i]);
      out.insert(out.end(), b.begin(), b.end());
    }
  return out;
}

// The complete PDU of a type must pass strict with no warnings. Then its fields are dropped one by
// one, and both modes have to name the same deviation: strict as its result, tolerant as its first
// warning.
TEST(MmsDecode, EveryMessageTypeWithTheFieldsItRequires) {
  // The types run from 0x80 to 0x97, which makes 24. A row lost from the table would otherwise go
  // unnoticed, because the loop simply covers fewer types.
  ASSERT_EQ(typeCases().size(), 24u);
  for (const auto& c : typeCases()) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << int{c.type});
    Decoded d(pduOf(c.type, c.fields), MMS_DECODE_STRICT);
    ASSERT_EQ(d.result, MMS_OK) << d.error.message;
    EXPECT_EQ(d.pdu->messageType, c.type);
    EXPECT_STREQ(d.pdu->typeName, SVC_mms_typeName(c.type));
    EXPECT_EQ(d.pdu->version, MMS_VERSION_1_2);
    // Message-Type is a field of the record too, hence the 1 on top of the listed fields. The body
    // octet behind a Content-Type adds none.
    EXPECT_EQ(d.pdu->fieldCount, c.fields.size() + 1);
    EXPECT_EQ(d.pdu->warningCount, 0u);
    for (size_t k = 0; k < c.fields.size(); ++k) {
      SCOPED_TRACE(c.fields[k]);
      Decoded strict(pduOf(c.type, c.fields, k), MMS_DECODE_STRICT);
      // The version is recognised by its exact spelling in typeCases(), so rewriting "8d 92" there
      // would make this expect the wrong verdict.
      const bool version = c.fields[k] == "8d 92";
      EXPECT_EQ(strict.result, version ? MMS_BAD_VERSION : MMS_MISSING_FIELD) << strict.error.message;
      EXPECT_EQ(strict.pdu, nullptr);
      Decoded tolerant(pduOf(c.type, c.fields, k), 0);
      ASSERT_EQ(tolerant.result, MMS_OK);
      // One listed field is gone and Message-Type is still counted, so the two cancel out: type
      // 0x83 lists three fields, and without one of them the record holds 2 + 1 = 3.
      EXPECT_EQ(tolerant.pdu->fieldCount, c.fields.size());
      ASSERT_GE(tolerant.pdu->warningCount, 1u);
      // The first warning must carry the code strict returned for the same octets, which ties the
      // two modes together without a second table.
      EXPECT_EQ(tolerant.pdu->warnings[0].code, strict.result);
    }
  }
}

// Decodes the complete PDUs and writes them back with fromValues 0 and 1. Both settings must give
// the original octets, body included.
TEST(MmsDecode, EveryTypeReencodesToTheSameBytes) {
  for (const auto& c : typeCases()) {
    const std::vector<uint8_t> bytes = pduOf(c.type, c.fields);
    Decoded d(bytes, MMS_DECODE_STRICT);
    ASSERT_EQ(d.result, MMS_OK);
    for (int fromValues : {0, 1}) {
      // A null buffer with capacity 0 asks for the size alone. The second call then gets exactly
      // that capacity, so a size reported too small would show up as an error instead of a short
      // PDU.
      const int32_t size = SVC_mms_encode(d.pdu, fromValues, nullptr, 0);
      ASSERT_EQ(size, static_cast<int32_t>(bytes.size()));
      std::vector<uint8_t> out(static_cast<size_t>(size));
      ASSERT_EQ(SVC_mms_encode(d.pdu, fromValues, out.data(), static_cast<uint32_t>(out.size())), size);
      EXPECT_EQ(mmstest::hexOf(out), mmstest::hexOf(bytes)) << "type " << int{c.type} << " fromValues " << fromValues;
    }
  }
}

// The field table's encodings, each from its value again.
TEST(MmsDecode, EachFieldEncodingReencodesFromItsValue) {
  // These are spellings the encoder itself chooses. The Date with five octets, "85 05 00 5f 5e 10
  // 00", cannot be among them: it decodes to the same 1600000000 as the four-octet form, and the
  // value does not tell which of the two it came from.
  const char* fields[] = {
      "95 81", "82 '+123/TYPE=PLMN' 00", "83 0a 81 'http://y' 00", "84 a3", "85 04 5f 5e 10 00",
      "87 05 81 03 01 51 80", "88 02 81 8a", "89 01 81", "89 09 80 07 ea 'caf' c3 a9 00", "8a 'x-operator' 00",
      "8e 02 2c b4", "92 02 82 80", "96 04 ea 'Hi' 00", "96 07 02 07 ea 7f a4 a4 00", "a0 05 81 'a@b' 00",
      "a1 06 81 04 5f 5e 10 00", "a4 0b 80 'important' 00", "a8 96", "aa 02 80 85", "b2 09 'cid:a' 00 82 'x' 00",
      "84 18 b3 89 'application/smil' 00 8a '<s>' 00", "84 'application/x-foo' 00", "84 03 be 81 ea",
      "'X-Vendor' 00 'v 1' 00"};
  for (const char* f : fields) {
    SCOPED_TRACE(f);
    const std::vector<uint8_t> bytes = hx(kHead + f);
    Decoded d(bytes, 0);
    ASSERT_EQ(d.result, MMS_OK);
    // The 16 spare octets let an encoding that comes out too long be printed and compared, where
    // an exact buffer would just return MMS_TOO_SMALL.
    std::vector<uint8_t> out(bytes.size() + 16);
    const int32_t n = SVC_mms_encode(d.pdu, 1, out.data(), static_cast<uint32_t>(out.size()));
    // Errors are not positive; without this stop a negative n would be cast to an enormous size in
    // the resize below.
    ASSERT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(mmstest::hexOf(out), mmstest::hexOf(bytes));
  }
}

// Strict refuses, tolerant keeps and warns: the verdicts on each kind of
// deviation.
TEST(MmsDecode, StrictAndTolerantVerdicts) {
  // The URL is 20 characters of host and path start plus 1000 of 'x', 1020 in all, and must pass
  // both modes without a warning.
  const std::string longUrl = "83 'http://mmsc.example/" + std::string(1000, 'x') + "' 00";
  struct Case {
    const char* what;
    std::string pdu;
    int32_t strict;      // the strict result
    // Counted from the start of the PDU. A field at fault gives its own start, so the second
    // Status of the duplicate row is at 9 + 2 = 11. A missing field gives the end of the PDU, 6 in
    // the row without a transaction id. Version and type verdicts give 0.
    uint32_t offset;     // where strict stopped
    int32_t tolerant;    // the first warning of the tolerant decode (MMS_OK: none)
  } cases[] = {
      {"unknown field code", kHead + "95 81 c5 'vendor' 00", MMS_UNKNOWN_FIELD, 11, MMS_UNKNOWN_FIELD},
      {"unknown token value", kHead + "95 8f", MMS_BAD_VALUE, 9, MMS_BAD_VALUE},
      {"value outside the grammar", kHead + "95 'x' 00", MMS_BAD_VALUE, 9, MMS_BAD_VALUE},
      {"missing transaction id", "8c 83 8d 92 95 81", MMS_MISSING_FIELD, 6, MMS_MISSING_FIELD},
      {"empty transaction id", "8c 83 98 00 8d 92 95 81", MMS_OK, 0, MMS_OK},
      {"long Content-Location", "8c 91 98 'a' 00 8d 92 " + longUrl, MMS_OK, 0, MMS_OK},
      {"Long-integer of five octets", kHead + "95 81 85 05 00 5f 5e 10 00", MMS_OK, 0, MMS_OK},
      {"Long-integer over 64 bits", kHead + "95 81 85 09 01 00 00 00 00 5f 5e 10 00", MMS_BAD_VALUE, 11,
       MMS_BAD_VALUE},
      {"Date as a Short-integer", kHead + "95 81 85 81", MMS_BAD_VALUE, 11, MMS_BAD_VALUE},
      {"text of 0x80 and above without its Quote", kHead + "95 81 'X-A' 00 c3 a9 00", MMS_BAD_VALUE, 11,
       MMS_BAD_VALUE},
      {"duplicate single-valued field", kHead + "95 81 95 82", MMS_DUPLICATE_FIELD, 11, MMS_DUPLICATE_FIELD},
      {"repeated To", "8c 86 8d 92 8b 'm' 00 97 'a@b' 00 97 'c@d' 00 85 01 01 95 81", MMS_OK, 0, MMS_OK},
      {"version before the transaction id", "8c 83 8d 92 98 'tid' 00 95 81", MMS_FIELD_ORDER, 2, MMS_FIELD_ORDER},
      {"status before the version", "8c 83 98 'tid' 00 95 81 8d 92", MMS_FIELD_ORDER, 7, MMS_FIELD_ORDER},
      {"major version 2", "8c 83 98 'tid' 00 8d a0 95 81", MMS_BAD_VERSION, 0, MMS_BAD_VERSION},
      {"version as text", "8c 83 98 'tid' 00 8d '1.2' 00 95 81", MMS_OK, 0, MMS_OK},
      {"unknown message type", "8c 98 98 'tid' 00 8d 92", MMS_UNKNOWN_TYPE, 0, MMS_UNKNOWN_TYPE},
      {"textual header", kHead + "95 81 'X-Mms-Foo' 00 'bar' 00", MMS_OK, 0, MMS_OK},
      {"Response-Text indexed in M-Mbox-Delete.conf", "8c 92 98 'a' 00 8d 92 93 05 81 'bad' 00", MMS_OK, 0,
       MMS_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded s(hx(c.pdu), MMS_DECODE_STRICT);
    EXPECT_EQ(s.result, c.strict) << s.error.message;
    // The error record repeats the result on success as well, so a caller may look at either one.
    EXPECT_EQ(s.error.code, c.strict);
    if (c.strict != MMS_OK) {
      EXPECT_EQ(s.error.offset, c.offset);
      EXPECT_EQ(s.pdu, nullptr);
      EXPECT_NE(s.error.message, nullptr);
    }
    Decoded t(hx(c.pdu), 0);
    // No row of this table may fail in tolerant mode; the deviations are reported as warnings on a
    // PDU that is still returned.
    ASSERT_EQ(t.result, MMS_OK) << t.error.message;
    if (c.tolerant == MMS_OK) {
      // gtest evaluates the streamed message when the check fails, so warnings[0] is not touched
      // while the count is 0.
      EXPECT_EQ(t.pdu->warningCount, 0u) << t.pdu->warnings[0].message;
    } else {
      ASSERT_GE(t.pdu->warningCount, 1u);
      EXPECT_EQ(t.pdu->warnings[0].code, c.tolerant);
    }
  }
}

// Four fields follow kHead: a token without a name at offset 9, an unassigned field code at 11, a
// textual header at 16 and an expiry with a bad token at 22. They must stay in the record in this
// order and be written back unchanged.
TEST(MmsDecode, TolerantKeepsUnknownFieldsAndWhatItCouldNotRead) {
  Decoded d(hx(kHead + "95 8f c5 03 01 02 03 'X-A' 00 'b' 00 88 02 82 01"), 0);
  ASSERT_EQ(d.result, MMS_OK);
  ASSERT_EQ(d.pdu->fieldCount, 7u);
  // Indexes 0 to 2 are the type, transaction id and version from kHead, so the fields under test
  // start at 3.
  const MmsField& unknownToken = d.pdu->fields[3];
  EXPECT_EQ(describe(unknownToken), "X-Mms-Status token 0x8f");
  const MmsField& unknown = d.pdu->fields[4];
  // The code is kept without the high bit of its octet: 0xc5 becomes 0x45.
  EXPECT_EQ(unknown.code, 0x45);
  EXPECT_EQ(unknown.name, nullptr);
  EXPECT_EQ(unknown.flags, MMS_FIELD_UNKNOWN);
  EXPECT_EQ(mmstest::hexOf(unknown.raw, unknown.rawLength), "03 01 02 03");
  EXPECT_STREQ(d.pdu->fields[5].name, "X-A");
  const MmsField& expiry = d.pdu->fields[6];  // token 0x82 is neither absolute nor relative
  EXPECT_EQ(expiry.kind, MMS_VALUE_RAW);
  EXPECT_EQ(mmstest::hexOf(expiry.raw, expiry.rawLength), "02 82 01");
  // The status, the unknown code and the expiry give one warning each, in wire order. The textual
  // X-A is legal and gives none, which is why the expiry is warnings[2].
  ASSERT_EQ(d.pdu->warningCount, 3u);
  EXPECT_EQ(d.pdu->warnings[1].field, 0x45);
  EXPECT_EQ(d.pdu->warnings[2].offset, 22u);
  // Passed through as they came.
  std::vector<uint8_t> out(64);
  // Even with fromValues set, a field that was not understood has to come out of its raw octets,
  // as there is no value to write it from.
  const int32_t n = SVC_mms_encode(d.pdu, 1, out.data(), 64);
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(out, d.bytes);
}

// A Value-length or text running past the end is an error in both modes,
// found without a read past the PDU (the copy is exact-size).
TEST(MmsDecode, LengthsPastTheEndAreErrorsInBothModes) {
  // The length "1f 8f ff ff ff 7f" decodes to 4294967295, the largest 32-bit value, with a single
  // octet behind it. Adding it to an offset in 32 bits would wrap around. In "1f ff ff ff ff ff"
  // the fifth octet still has its continuation bit, so that length is malformed, not truncated.
  struct Case {
    const char* pdu;
    int32_t result;
    // The start of the field that failed, not the octet where reading stopped: 9 for a field right
    // after the version, 2 for the unterminated transaction id.
    uint32_t offset;
  } cases[] = {
      {"8c 83 98 'tid'", MMS_TRUNCATED, 2},
      {"8c 83 98 'tid' 00 8d 92 88 05 81 03 01", MMS_TRUNCATED, 9},
      {"8c 83 98 'tid' 00 8d 92 88 1f 8f ff ff ff 7f 81", MMS_TRUNCATED, 9},
      {"8c 83 98 'tid' 00 8d 92 88 1f ff ff ff ff ff", MMS_MALFORMED, 9},
      {"8c 83 98 'tid' 00 8d 92 96", MMS_TRUNCATED, 9},
      {"8c 83 98 'tid' 00 8d 92 05 00", MMS_MALFORMED, 9},
      {"8c 83 98 'tid' 00 8d 92 'a b' 00 'c' 00", MMS_MALFORMED, 9},
      {"8c", MMS_TRUNCATED, 0},
      {"83 8c", MMS_NOT_MMS, 0},
      {"", MMS_NOT_MMS, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdu);
    for (uint32_t flags : {0u, static_cast<uint32_t>(MMS_DECODE_STRICT)}) {
      // For the empty PDU, Decoded still passes a valid pointer with length 0, so the verdict is
      // MMS_NOT_MMS and not a bad argument.
      Decoded d(hx(c.pdu), flags);
      EXPECT_EQ(d.result, c.result);
      EXPECT_EQ(d.error.offset, c.offset);
      EXPECT_EQ(d.pdu, nullptr);
    }
  }
}

}  // namespace
