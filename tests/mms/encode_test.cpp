// The builders of the PDUs a handset sends, and fields written from values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mms_test_util.h"

using mmstest::Decoded;
using mmstest::hexOf;
using mmstest::hx;

namespace {

// Runs a builder through its calling protocol and returns the PDU: measure, measure again, try one
// octet too few, then write at the exact size. It returns a value, so gtest's ASSERT macros, which
// return nothing, cannot be used; EXPECT and an explicit return take their place.
template <class F>
std::vector<uint8_t> build(F encode) {
  const int32_t size = encode(nullptr, 0);
  EXPECT_GT(size, 0);
  // A refused request gives a negative code, which must not reach the size_t cast below.
  if (size <= 0) return {};
  std::vector<uint8_t> out(static_cast<size_t>(size));
  EXPECT_EQ(encode(nullptr, 0), size);
  // With a size of 1 the short buffer would have capacity 0, the capacity of a measuring call, so
  // this probe is skipped.
  if (size > 1) {
    EXPECT_EQ(encode(out.data(), static_cast<uint32_t>(size - 1)), MMS_TOO_SMALL);
  }
  EXPECT_EQ(encode(out.data(), static_cast<uint32_t>(size)), size);
  return out;
}

// Compares the short PDUs octet by octet and then reads them back in strict mode. Version 0 stands
// for 1.2 and is written as 8d 92. A report argument of 0 leaves the field out, while MMS_NO
// writes it as 91 81.
TEST(MmsEncode, TheReplies) {
  struct Case {
    const char* what;
    // Filled by build() while the table is initialised, so a failure inside build() is reported
    // before the loop and without the row's name.
    std::vector<uint8_t> pdu;
    const char* expected;
  } cases[] = {
      {"notifyresp", build([](uint8_t* o, uint32_t c) {
         return SVC_mms_encodeNotifyResp("abc", 0, MMS_STATUS_RETRIEVED, 0, o, c);
       }),
       "8c 83 98 'abc' 00 8d 92 95 81"},
      {"notifyresp deferred, no reports, 1.0", build([](uint8_t* o, uint32_t c) {
         return SVC_mms_encodeNotifyResp("T-1%2b x", MMS_VERSION_1_0, MMS_STATUS_DEFERRED, MMS_NO, o, c);
       }),
       "8c 83 98 'T-1%2b x' 00 8d 90 95 83 91 81"},
      {"acknowledge", build([](uint8_t* o, uint32_t c) {
         return SVC_mms_encodeAcknowledge("r2", MMS_VERSION_1_1, MMS_YES, o, c);
       }),
       "8c 85 98 'r2' 00 8d 91 91 80"},
      {"read-rec, MMSC inserts the reader", build([](uint8_t* o, uint32_t c) {
         return SVC_mms_encodeReadRec(0, "m-1", "+1/TYPE=PLMN", nullptr, MMS_READ_STATUS_READ, 0, o, c);
       }),
       "8c 87 8d 92 8b 'm-1' 00 97 '+1/TYPE=PLMN' 00 89 01 81 9b 80"},
      {"read-rec with reader and date", build([](uint8_t* o, uint32_t c) {
         return SVC_mms_encodeReadRec(MMS_VERSION_1_3, "m-1", "a@b", "\xc3\xa9@c", MMS_READ_STATUS_DELETED,
                                      1600000000, o, c);
       }),
       "8c 87 8d 93 8b 'm-1' 00 97 'a@b' 00 89 09 80 07 ea 7f c3 a9 '@c' 00 85 04 5f 5e 10 00 9b 81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the last row the reader starts with c3, so its text takes a charset and a Quote: ea 7f c3
    // a9 '@c' 00 is 7 octets. With the 80 and the inner length in front this makes the 9 after 89.
    EXPECT_EQ(hexOf(c.pdu), hexOf(hx(c.expected)));
    Decoded d(c.pdu, MMS_DECODE_STRICT);
    EXPECT_EQ(d.result, MMS_OK) << d.error.message;
  }
}

// The buffer of 64 octets is ample for these calls, so a refusal comes from the arguments and not
// from lack of room. A text may not start with a control octet such as 0x01, and the tokens 0x05
// and 0x10 lack the high bit.
TEST(MmsEncode, RefusesWhatNoReaderWouldReadBack) {
  uint8_t out[64];
  EXPECT_EQ(SVC_mms_encodeNotifyResp(nullptr, 0, MMS_STATUS_RETRIEVED, 0, out, 64), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeNotifyResp("\x01x", 0, MMS_STATUS_RETRIEVED, 0, out, 64), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeNotifyResp("t", 0, 0x05, 0, out, 64), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeAcknowledge("t", 0, 0x10, out, 64), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeReadRec(0, "m", nullptr, nullptr, MMS_READ_STATUS_READ, 0, out, 64), MMS_BAD_ARGUMENT);
  MmsField f;
  std::memset(&f, 0, sizeof f);
  f.code = 0x45;  // no grammar, no raw octets
  EXPECT_EQ(SVC_mms_encodeFields(&f, 1, nullptr, 0, out, 64), MMS_BAD_ARGUMENT);
  // The same zeroed field is reused, so Subject has neither a text nor raw octets to be written
  // from.
  f.code = MMS_SUBJECT;  // no text
  EXPECT_EQ(SVC_mms_encodeFields(&f, 1, nullptr, 0, out, 64), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeFields(nullptr, 1, nullptr, 0, out, 64), MMS_BAD_ARGUMENT);
}

// The array is zeroed and then filled with just the members an encoding needs. The indexed field
// becomes 92 02 82 80: two octets follow, index 2 as the Short-integer 82, then the token. The
// last field has code 0 and a name, and goes out as a textual header.
TEST(MmsEncode, FieldsFromTheirValues) {
  MmsField f[4];
  std::memset(f, 0, sizeof f);
  f[0].code = MMS_MESSAGE_TYPE;
  f[0].token = MMS_M_DELIVERY_IND;
  f[1].code = MMS_VERSION;
  f[1].number = MMS_VERSION_1_3;
  f[2].code = MMS_RESPONSE_STATUS;
  f[2].flags = MMS_FIELD_INDEXED;
  f[2].index = 2;
  f[2].token = MMS_RESPONSE_OK;
  f[3].name = "X-Vendor";
  // text.length stays 0 here, and the expected octets still hold the whole "on", so the text is
  // taken up to its NUL.
  f[3].text.utf8 = "on";
  const uint8_t body[] = {1, 2};
  uint8_t out[64];
  // The fields are written as given, followed by the body octets. Fields that a delivery report
  // requires are absent, and this call does not object.
  const int32_t n = SVC_mms_encodeFields(f, 4, body, 2, out, sizeof out);
  EXPECT_EQ(hexOf(out, static_cast<size_t>(n)), hexOf(hx("8c 86 8d 93 92 02 82 80 'X-Vendor' 00 'on' 00 01 02")));
}

// Goes through build(), so the requests made here also get the measuring and short-buffer checks.
std::vector<uint8_t> sendReq(const MmsSendReq& r) {
  return build([&](uint8_t* o, uint32_t c) { return SVC_mms_encodeSendReq(&r, o, c); });
}

TEST(MmsEncode, SendReqWithASmilPart) {
  mmstest::SendReqFixture f;
  // The 'e' is spelled \x65 because a plain e after \x9f is a hex digit and would be taken into
  // the escape.
  f.req.subject = "Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x98\x80";
  const MmsSendReq& r = f.req;
  const std::vector<uint8_t> pdu = sendReq(r);
  Decoded d(pdu, MMS_DECODE_STRICT);
  ASSERT_EQ(d.result, MMS_OK) << d.error.message << " at " << d.error.offset;
  const char* expected[] = {
      "X-Mms-Message-Type token 0x80 m-send-req",
      "X-Mms-Transaction-ID text 'S-1'",
      "X-Mms-MMS-Version integer 18",
      "Date date 1600000000",
      "From from 0x81",
      "To string '+358401234567/TYPE=PLMN' addr='+358401234567' type=PLMN",
      "To string 'a@b.example'",
      "Cc string 'c@d.example'",
      "Bcc string '192.0.2.1/TYPE=IPv4' addr='192.0.2.1' type=IPv4",
      "Subject string 'Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x98\x80' cs=106",
      "X-Mms-Message-Class token 0x80 Personal",
      "X-Mms-Expiry time 0x81 86400",
      "X-Mms-Priority token 0x82 High",
      "X-Mms-Delivery-Report token 0x80 Yes",
      "X-Mms-Read-Report token 0x81 No",
      "Content-Type media 51 application/vnd.wap.multipart.related params=89 'application/smil' 00 8a '<smil>' 00",
  };
  ASSERT_EQ(d.pdu->fieldCount, sizeof expected / sizeof expected[0]);
  for (uint32_t i = 0; i < d.pdu->fieldCount; ++i) {
    std::string e = expected[i];
    // Row 15 holds its parameters in hx notation for readability. They are cut off after the first
    // '=' and turned into the hex that describe() prints. Other rows contain '=' inside addresses
    // and must be left alone.
    if (i == 15) e = "Content-Type media 51 application/vnd.wap.multipart.related params=" + hexOf(hx(e.substr(e.find('=') + 1)));
    EXPECT_EQ(mmstest::describe(d.pdu->fields[i]), e);
  }
  // start and rootType come from the Content-Type parameters, 8a and 89 in row 15, and start
  // matches the Content-ID of the first part.
  EXPECT_STREQ(d.pdu->start, "<smil>");
  EXPECT_STREQ(d.pdu->rootType, "application/smil");
  ASSERT_EQ(d.pdu->partCount, 3u);
  EXPECT_STREQ(d.pdu->parts[0].contentId, "<smil>");
  EXPECT_STREQ(d.pdu->parts[1].text.utf8, "gr\xc3\xbc\xc3\x9f");
  EXPECT_EQ(d.pdu->parts[1].charset, 106);
  EXPECT_STREQ(d.pdu->parts[2].contentLocation, "i.jpg");
  EXPECT_STREQ(d.pdu->parts[2].contentType, "image/jpeg");
  EXPECT_EQ(d.pdu->parts[2].length, 300u);
  // Canonical: written from its values again, the same bytes.
  std::vector<uint8_t> again(pdu.size());
  ASSERT_EQ(SVC_mms_encode(d.pdu, 1, again.data(), static_cast<uint32_t>(again.size())),
            static_cast<int32_t>(pdu.size()));
  EXPECT_EQ(again, pdu);
}

// With smilPart at -1 the request becomes multipart.mixed, a3. Its body reads 01 for one entry, 01
// octet of headers, 02 octets of data, 83 for text/plain, then 'hi'. Members left at zero, such as
// date and priority, produce no field.
TEST(MmsEncode, SendReqMixedAndItsErrors) {
  MmsPartSpec part = {"text/plain", MMS_CHARSET_NONE, nullptr, nullptr, reinterpret_cast<const uint8_t*>("hi"), 2};
  const char* to[] = {"a@b"};
  MmsSendReq r{};
  r.transactionId = "S-2";
  r.from = "me@here";
  r.to = to;
  r.toCount = 1;
  r.parts = &part;
  r.partCount = 1;
  r.smilPart = -1;
  EXPECT_EQ(hexOf(sendReq(r)),
            hexOf(hx("8c 80 98 'S-2' 00 8d 92 89 09 80 'me@here' 00 97 'a@b' 00 84 a3 01 01 02 83 'hi'")));
  uint8_t out[256];
  // The refusals start from a copy of the valid request with one thing changed, so the changed
  // member is what causes the error.
  MmsSendReq bad = r;
  bad.toCount = 0;
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  bad = r;
  bad.smilPart = 0;  // a SMIL root needs a Content-ID
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  bad = r;
  // There is one part, so index 0 is the highest that exists and 1 points past it.
  bad.smilPart = 1;
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  bad = r;
  bad.transactionId = nullptr;
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  bad = r;
  bad.priority = 3;
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  MmsPartSpec noType = part;
  noType.contentType = nullptr;
  bad = r;
  bad.parts = &noType;
  EXPECT_EQ(SVC_mms_encodeSendReq(&bad, out, sizeof out), MMS_BAD_ARGUMENT);
  EXPECT_EQ(SVC_mms_encodeSendReq(nullptr, out, sizeof out), MMS_BAD_ARGUMENT);
}

}  // namespace
