// Texts in their charsets, the multipart body, the accessors, truncation at
// every byte and the one allocation of a decode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/mem.h"
#include "mms_test_util.h"
#include "wapstack/wsp.h"

using mmstest::Decoded;
using mmstest::hx;

namespace {

const std::string kHead = "8c 83 98 'tid' 00 8d 92 ";

// In "0b 02 03 f7 7f fe ff d8 3d de 00 00" the 0b counts 11 octets, 02 03 f7 is charset 1015, 7f
// the Quote and fe ff the byte order mark. d83d de00 is the surrogate pair for U+1F600. UTF-16
// text holds zero octets of its own, so the first NUL is not its end.
TEST(MmsText, EveryFormToUtf8) {
  struct Case {
    const char* what;
    const char* subject;  // the Subject value
    const char* utf8;     // null: not converted
    // The charset's number as sent. It is MMS_CHARSET_NONE both when no charset is given and when
    // it is given by name, so this value alone does not separate the two.
    int32_t charset;
    // Flags that add up: a converted text may also report that a byte order mark was removed or
    // that ill-formed input was replaced by U+FFFD.
    uint32_t status;
  } cases[] = {
      {"plain ASCII", "'Hi' 00", "Hi", MMS_CHARSET_NONE, MMS_TEXT_CONVERTED},
      {"plain UTF-8, Quote", "7f f0 9f 98 80 00", "\xf0\x9f\x98\x80", MMS_CHARSET_NONE, MMS_TEXT_CONVERTED},
      {"plain UTF-8, no Quote", "f0 9f 98 80 00", "\xf0\x9f\x98\x80", MMS_CHARSET_NONE, MMS_TEXT_CONVERTED},
      {"utf-8, emoji beyond U+FFFF", "07 ea 7f f0 9f 98 80 00", "\xf0\x9f\x98\x80", 106, MMS_TEXT_CONVERTED},
      {"utf-8 with a BOM", "07 ea 7f ef bb bf 'A' 00", "A", 106, MMS_TEXT_CONVERTED | MMS_TEXT_BOM},
      {"utf-8 ill-formed", "05 ea 7f c3 28 00", "\xef\xbf\xbd(", 106, MMS_TEXT_CONVERTED | MMS_TEXT_REPLACED},
      {"Length-quote", "1f 05 ea 'Hi!' 00", "Hi!", 106, MMS_TEXT_CONVERTED},
      {"UTF-16 BOM big-endian, a surrogate pair", "0b 02 03 f7 7f fe ff d8 3d de 00 00", "\xf0\x9f\x98\x80", 1015,
       MMS_TEXT_CONVERTED | MMS_TEXT_BOM},
      {"UTF-16 BOM little-endian, two NULs", "0c 02 03 f7 7f ff fe 48 00 69 00 00 00", "Hi", 1015,
       MMS_TEXT_CONVERTED | MMS_TEXT_BOM},
      {"UTF-16 BOM without its Quote", "0a 02 03 f7 fe ff 00 48 00 69 00", "Hi", 1015,
       MMS_TEXT_CONVERTED | MMS_TEXT_BOM},
      {"UTF-16 without a BOM is big-endian", "08 02 03 f7 00 48 00 69 00", "Hi", 1015, MMS_TEXT_CONVERTED},
      {"UTF-16BE, a lone surrogate", "08 02 03 f5 d8 3d 00 41 00", "\xef\xbf\xbd"
                                                                    "A",
       1013, MMS_TEXT_CONVERTED | MMS_TEXT_REPLACED},
      {"UTF-16LE", "08 02 03 f6 48 00 69 00 00", "Hi", 1014, MMS_TEXT_CONVERTED},
      {"ISO-10646-UCS-2", "08 02 03 e8 00 48 00 69 00", "Hi", 1000, MMS_TEXT_CONVERTED},
      {"ISO-8859-1", "04 84 7f e9 00", "\xc3\xa9", 4, MMS_TEXT_CONVERTED},
      {"us-ascii", "04 83 'Hi' 00", "Hi", 3, MMS_TEXT_CONVERTED},
      {"ISO-8859-7", "04 8a 7f e1 00", "\xce\xb1", 10, MMS_TEXT_CONVERTED},
      {"Big5", "07 02 07 ea 7f a4 a4 00", "\xe4\xb8\xad", 2026, MMS_TEXT_CONVERTED},
      {"GBK", "06 01 71 7f d6 d0 00", "\xe4\xb8\xad", 113, MMS_TEXT_CONVERTED},
      {"charset by name", "09 'utf-8' 00 'Hi' 00", "Hi", MMS_CHARSET_NONE, MMS_TEXT_CONVERTED},
      {"Any-charset", "04 80 'Hi' 00", nullptr, MMS_CHARSET_ANY, MMS_TEXT_UNKNOWN_CHARSET},
      {"Shift_JIS, no converter", "04 91 'Hi' 00", nullptr, 17, MMS_TEXT_UNKNOWN_CHARSET},
      {"a MIBenum nobody assigned", "06 02 03 e7 'Hi' 00", nullptr, 999, MMS_TEXT_UNKNOWN_CHARSET},
      {"a name without a converter", "0a 'x-none' 00 'Hi' 00", nullptr, MMS_CHARSET_NONE, MMS_TEXT_UNKNOWN_CHARSET},
      {"empty", "00", "", MMS_CHARSET_NONE, MMS_TEXT_CONVERTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d(hx(kHead + "96 " + c.subject), 0);
    ASSERT_EQ(d.result, MMS_OK);
    const MmsText& t = d.last().text;
    if (c.utf8) {
      ASSERT_NE(t.utf8, nullptr);
      EXPECT_EQ(std::string(t.utf8), c.utf8);
      // Reading up to the NUL and comparing with length shows that the two agree, and that the
      // terminator is not counted.
      EXPECT_EQ(t.length, std::strlen(c.utf8));
    } else {
      EXPECT_EQ(t.utf8, nullptr);
      // Rows without a conversion carry 'Hi', so one comparison serves them. The raw octets begin
      // after the charset and stop before the NUL.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.raw), t.rawLength), "Hi");  // raw kept
    }
    EXPECT_EQ(t.charset, c.charset);
    EXPECT_EQ(t.status, c.status);
    // Both sides are pointers and are compared as such: the accessor must return the record's own
    // text, and null where there was no conversion.
    EXPECT_EQ(SVC_mms_text(d.pdu, MMS_SUBJECT), t.utf8);
  }
}

// A multipart.related M-Retrieve.conf: SMIL root, a UTF-16 text, a JPEG,
// a WBMP with its Content-ID as a textual header.
struct Retrieve {
  std::vector<uint8_t> bytes;
  // Copies of the parts' data, kept to compare with what the decoder locates inside bytes.
  std::vector<uint8_t> smil, text, jpeg, wbmp;
  // Length of the header fields, and so the offset at which the body must be found.
  size_t headers = 0;
};

// Builds the body with the WSP multipart encoder and puts handwritten header fields in front.
// jpegSize must be at least 2, because the first two octets are overwritten with ff d8.
Retrieve retrieveConf(uint32_t jpegSize = 300) {
  Retrieve r;
  const std::string smil = "<smil><body><par><img src=\"cid:img\"/><text src=\"t.txt\"/></par></body></smil>";
  r.smil.assign(smil.begin(), smil.end());
  r.text = hx("fe ff 00 48 00 e9 d8 3d de 00");  // "Hé😀"
  r.jpeg.assign(jpegSize, 0xA5);
  r.jpeg[0] = 0xFF;
  r.jpeg[1] = 0xD8;
  r.wbmp = hx("00 00 08 02 ff 00");
  // Headers of the parts, in order. c0 is Content-ID, whose value starts with the quote 22 that
  // the decoder leaves out of contentId, and 8e is Content-Location. The path with "../" has to
  // come back as sent: the decoder does not clean it up.
  const std::vector<uint8_t> h1 = hx("c0 22 '<smil>' 00 8e 'smil.smil' 00"), h2 = hx("8e 't.txt' 00"),
                             h3 = hx("c0 22 '<img>' 00 8e '../../etc/x.jpg' 00"),
                             h4 = hx("'Content-ID' 00 '<w>' 00");
  // Zeroed, so a part names its type in one of two ways: as text in mediaType or as encoded octets
  // in contentType. The entries point into local vectors and into r, which must stay unchanged
  // until the multipart is written.
  WspPart parts[4] = {};
  parts[0].mediaType = "application/smil; charset=utf-8";
  const std::vector<uint8_t> utf16 = hx("05 83 81 02 03 f7");  // text/plain, charset 1015
  parts[1].contentType = utf16.data();
  parts[1].contentTypeLength = static_cast<uint32_t>(utf16.size());
  parts[2].mediaType = "image/jpeg";
  parts[3].mediaType = "image/vnd.wap.wbmp";
  const std::vector<uint8_t>* data[4] = {&r.smil, &r.text, &r.jpeg, &r.wbmp};
  const std::vector<uint8_t>* heads[4] = {&h1, &h2, &h3, &h4};
  for (int i = 0; i < 4; ++i) {
    parts[i].data = data[i]->data();
    parts[i].dataLength = static_cast<uint32_t>(data[i]->size());
    parts[i].headers = heads[i]->data();
    parts[i].headersLength = static_cast<uint32_t>(heads[i]->size());
  }
  const int32_t size = SVC_wsp_encodeMultipart(parts, 4, nullptr, 0);
  std::vector<uint8_t> body(static_cast<size_t>(size));
  SVC_wsp_encodeMultipart(parts, 4, body.data(), static_cast<uint32_t>(size));
  r.bytes = hx("8c 84 98 'r1' 00 8d 92 85 04 5f 5e 10 00 89 0e 80 '+1/TYPE=PLMN' 00 97 'a@b.example' 00 "
               "96 'pic' 00 84 1b b3 89 'application/smil' 00 8a '<smil>' 00");
  // Taken before the body is appended. The fields add up to 77 octets, the last 29 of them being
  // Content-Type: 84, the length 1b, and 27 octets of type and parameters.
  r.headers = r.bytes.size();
  r.bytes.insert(r.bytes.end(), body.begin(), body.end());
  return r;
}

// Parts are found in place: body and data must point into the buffer that was decoded, at the
// offsets reported. That buffer therefore has to outlive the record.
TEST(MmsBody, PartsLocatedInTheCallersBytes) {
  const Retrieve r = retrieveConf();
  Decoded d(r.bytes, MMS_DECODE_STRICT);
  ASSERT_EQ(d.result, MMS_OK) << d.error.message << " at " << d.error.offset;
  const MmsPdu& p = *d.pdu;
  EXPECT_STREQ(p.contentType, "application/vnd.wap.multipart.related");
  EXPECT_STREQ(p.start, "<smil>");
  EXPECT_STREQ(p.rootType, "application/smil");
  EXPECT_EQ(p.bodyOffset, r.headers);
  EXPECT_EQ(p.body, d.copy.get() + r.headers);
  ASSERT_EQ(p.partCount, 4u);
  EXPECT_EQ(p.partsDeclared, 4u);
  struct Expect {
    const char* type;
    const char* id;
    const char* location;
    int32_t charset;
    const std::vector<uint8_t>* data;
    // The text expected after conversion to UTF-8, or null for the two images, which get no text.
    const char* text;
  } expect[] = {
      {"application/smil", "<smil>", "smil.smil", 106, &r.smil,
       "<smil><body><par><img src=\"cid:img\"/><text src=\"t.txt\"/></par></body></smil>"},
      {"text/plain", nullptr, "t.txt", 1015, &r.text, "H\xc3\xa9\xf0\x9f\x98\x80"},
      {"image/jpeg", "<img>", "../../etc/x.jpg", MMS_CHARSET_NONE, &r.jpeg, nullptr},
      {"image/vnd.wap.wbmp", "<w>", nullptr, MMS_CHARSET_NONE, &r.wbmp, nullptr},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const MmsPart& m = p.parts[i];
    EXPECT_STREQ(m.contentType, expect[i].type);
    EXPECT_STREQ(m.contentId, expect[i].id);
    EXPECT_STREQ(m.contentLocation, expect[i].location);
    EXPECT_EQ(m.charset, expect[i].charset);
    // The lengths must agree before the memcmp below, which would otherwise read past the shorter
    // of the two.
    ASSERT_EQ(m.length, expect[i].data->size());
    // offset counts from the start of the PDU and not from the start of the body.
    EXPECT_EQ(m.data, d.copy.get() + m.offset);
    EXPECT_EQ(std::memcmp(m.data, expect[i].data->data(), m.length), 0);
    if (expect[i].text) {
      ASSERT_NE(m.text.utf8, nullptr);
      EXPECT_EQ(std::string(m.text.utf8), expect[i].text);
    } else {
      EXPECT_EQ(m.text.utf8, nullptr);
    }
  }
  // The header fields around the body.
  EXPECT_STREQ(SVC_mms_text(d.pdu, MMS_SUBJECT), "pic");
  EXPECT_EQ(SVC_mms_count(d.pdu, MMS_TO), 1u);
}

TEST(MmsBody, AMultipartThatEndsEarly) {
  const Retrieve r = retrieveConf();
  // Cut inside the JPEG: the first two parts are whole.
  const size_t jpegAt = r.bytes.size() - r.wbmp.size() - 20 - r.jpeg.size() / 2;
  const std::vector<uint8_t> cut(r.bytes.begin(), r.bytes.begin() + static_cast<long>(jpegAt));
  Decoded strict(cut, MMS_DECODE_STRICT);
  EXPECT_EQ(strict.result, MMS_BAD_BODY);
  Decoded tolerant(cut, 0);
  ASSERT_EQ(tolerant.result, MMS_OK);
  // A part that is cut off is left out rather than returned short. partsDeclared keeps the count
  // from the body, so a caller can tell that two of four are missing.
  EXPECT_EQ(tolerant.pdu->partCount, 2u);
  EXPECT_EQ(tolerant.pdu->partsDeclared, 4u);
  // One warning covers the whole body, although two parts were lost.
  ASSERT_EQ(tolerant.pdu->warningCount, 1u);
  EXPECT_EQ(tolerant.pdu->warnings[0].code, MMS_BAD_BODY);
  // Bytes after the last entry.
  std::vector<uint8_t> longer = r.bytes;
  longer.push_back(0);
  EXPECT_EQ(Decoded(longer, MMS_DECODE_STRICT).result, MMS_BAD_BODY);
  Decoded extra(longer, 0);
  ASSERT_EQ(extra.result, MMS_OK);
  // An octet left over after the last entry costs nothing but a warning: the four parts are still
  // returned.
  EXPECT_EQ(extra.pdu->partCount, 4u);
  EXPECT_EQ(extra.pdu->warningCount, 1u);
}

// Content-Type "03 83 81 84" is text/plain with charset 4, ISO-8859-1. The body is then no
// multipart: partCount is 0 and the text appears in bodyText. It has no NUL on the wire, so its
// end is the end of the PDU, and e9 becomes c3 a9.
TEST(MmsBody, ASingleTextBody) {
  Decoded d(hx("8c 84 8d 92 85 01 01 84 03 83 81 84 'caf' e9"), MMS_DECODE_STRICT);
  ASSERT_EQ(d.result, MMS_OK);
  EXPECT_EQ(d.pdu->partCount, 0u);
  EXPECT_STREQ(d.pdu->contentType, "text/plain");
  EXPECT_EQ(d.pdu->bodyLength, 4u);
  EXPECT_STREQ(d.pdu->bodyText.utf8, "caf\xc3\xa9");
}

// Every proper prefix of a PDU: a strict decode never accepts it, a tolerant
// one accepts it or says why not, and nothing reads past the cut (the copy
// is exact-size, under ASan).
TEST(MmsDecode, TruncationAtEveryByte) {
  // The cuts are decoded twice each, so the work grows with the square of the PDU's size; the JPEG
  // is just 40 octets here. The second PDU ends with its required Content-Location, so a cut at an
  // earlier field boundary still leaves it incomplete.
  const std::vector<std::vector<uint8_t>> fixtures = {
      retrieveConf(40).bytes,
      hx("8c 82 98 'n1' 00 8d 92 89 0e 80 '+1/TYPE=PLMN' 00 96 05 ea 'Hey' 00 8a 80 8e 02 2c b4 "
         "88 05 81 03 01 51 80 83 'http://mmsc/x' 00"),
  };
  for (const auto& full : fixtures) {
    // k starts at 0, the empty PDU, and stops one short of the full size, because the whole PDU
    // would be accepted.
    for (size_t k = 0; k < full.size(); ++k) {
      SCOPED_TRACE(k);
      const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(k));
      Decoded s(cut, MMS_DECODE_STRICT);
      EXPECT_NE(s.result, MMS_OK);
      EXPECT_EQ(s.pdu, nullptr);
      Decoded t(cut, 0);
      EXPECT_TRUE(t.result == MMS_OK || t.result == MMS_TRUNCATED || t.result == MMS_NOT_MMS) << t.result;
      if (t.result == MMS_OK) {
        // A tolerant decode accepts a cut that falls between two fields or inside the body, and
        // the loss must then show as a warning.
        EXPECT_GE(t.pdu->warningCount, 1u);
      }
    }
  }
}

// Reads one strict M-Notification.ind through the accessors. nth counts from 0 within fields of
// the same code, so the second To is MMS_TO with 1. An address without a /TYPE= suffix is
// classified by its form: one with an @ is e-mail, "*1234" a short code.
TEST(MmsAccess, AddressesTimesNumbersTexts) {
  Decoded d(hx("8c 82 98 00 8d 92 89 0e 80 '+1/TYPE=PLMN' 00 97 'a@b.example' 00 97 '*1234' 00 "
               "82 '2001:db8::1/TYPE=IPv6' 00 81 'x/TYPE=MSISDN' 00 8a 80 8e 02 2c b4 88 02 81 8a "
               "87 06 80 04 5f 5e 10 00 83 'http://m' 00"),
            MMS_DECODE_STRICT);
  ASSERT_EQ(d.result, MMS_OK) << d.error.message;
  struct Case {
    uint8_t code;
    uint32_t nth;
    const char* address;
    const char* type;
    int32_t kind;
  } cases[] = {
      {MMS_FROM, 0, "+1", "PLMN", MMS_ADDRESS_PLMN},
      {MMS_TO, 0, "a@b.example", nullptr, MMS_ADDRESS_EMAIL},
      {MMS_TO, 1, "*1234", nullptr, MMS_ADDRESS_SHORT_CODE},
      {MMS_CC, 0, "2001:db8::1", "IPv6", MMS_ADDRESS_IPV6},
      {MMS_BCC, 0, "x", "MSISDN", MMS_ADDRESS_OTHER},
  };
  for (const auto& c : cases) {
    MmsAddress a;
    ASSERT_EQ(SVC_mms_address(d.pdu, c.code, c.nth, &a), MMS_OK);
    EXPECT_STREQ(a.address, c.address);
    EXPECT_STREQ(a.type, c.type);
    EXPECT_EQ(a.kind, c.kind);
  }
  MmsAddress a;
  // There are two To fields, so index 2 is reported as missing. Subject below is refused
  // differently, because it is not an address field at all.
  EXPECT_EQ(SVC_mms_address(d.pdu, MMS_TO, 2, &a), MMS_MISSING_FIELD);
  EXPECT_EQ(SVC_mms_address(d.pdu, MMS_SUBJECT, 0, &a), MMS_BAD_ARGUMENT);
  MmsTime t;
  ASSERT_EQ(SVC_mms_time(d.pdu, MMS_EXPIRY, &t), MMS_OK);
  EXPECT_EQ(t.relative, 1);
  // The expiry 02 81 8a is 10 seconds relative to the time passed in: 1000 + 10 = 1010. The
  // delivery time below is absolute, so there the 1000 has no effect.
  EXPECT_EQ(SVC_mms_timeAt(&t, 1000), 1010u);
  ASSERT_EQ(SVC_mms_time(d.pdu, MMS_DELIVERY_TIME, &t), MMS_OK);
  EXPECT_EQ(t.relative, 0);
  EXPECT_EQ(SVC_mms_timeAt(&t, 1000), 1600000000u);
  EXPECT_EQ(SVC_mms_time(d.pdu, MMS_REPLY_CHARGING_DEADLINE, &t), MMS_MISSING_FIELD);
  uint64_t n = 0;
  ASSERT_EQ(SVC_mms_number(d.pdu, MMS_MESSAGE_SIZE, &n), MMS_OK);
  EXPECT_EQ(n, 11444u);
  // A token field also reads as a number and gives the token itself. A text field is
  // MMS_BAD_VALUE, an absent one MMS_MISSING_FIELD.
  ASSERT_EQ(SVC_mms_number(d.pdu, MMS_MESSAGE_CLASS, &n), MMS_OK);
  EXPECT_EQ(n, MMS_CLASS_PERSONAL);
  EXPECT_EQ(SVC_mms_number(d.pdu, MMS_CONTENT_LOCATION, &n), MMS_BAD_VALUE);
  EXPECT_EQ(SVC_mms_number(d.pdu, MMS_PRIORITY, &n), MMS_MISSING_FIELD);
  // An empty transaction id is "", an absent one NULL.
  EXPECT_STREQ(SVC_mms_text(d.pdu, MMS_TRANSACTION_ID), "");
  EXPECT_EQ(SVC_mms_text(d.pdu, MMS_SUBJECT), nullptr);
  EXPECT_STREQ(SVC_mms_text(d.pdu, MMS_CONTENT_LOCATION), "http://m");

  // From with the token 81 asks the MMSC to insert the sender. The accessor succeeds for it, so
  // callers must check kind before they use address, which is null.
  Decoded insert(hx("8c 80 98 't' 00 8d 92 89 01 81 97 'a@b' 00 84 a3 00"), MMS_DECODE_STRICT);
  ASSERT_EQ(insert.result, MMS_OK);
  ASSERT_EQ(SVC_mms_address(insert.pdu, MMS_FROM, 0, &a), MMS_OK);
  EXPECT_EQ(a.kind, MMS_ADDRESS_INSERT);
  EXPECT_EQ(a.address, nullptr);
}

// Lookups give null for a code without a name, as for type 0x98, one past the last type.
// SVC_mms_resultName differs: it returns a text for unknown results too.
TEST(MmsAccess, Names) {
  EXPECT_STREQ(SVC_mms_fieldName(MMS_EXPIRY), "X-Mms-Expiry");
  EXPECT_EQ(SVC_mms_fieldName(0x40), nullptr);
  EXPECT_STREQ(SVC_mms_typeName(MMS_M_CANCEL_CONF), "m-cancel-conf");
  EXPECT_EQ(SVC_mms_typeName(0x98), nullptr);
  EXPECT_STREQ(SVC_mms_tokenName(MMS_STATUS, MMS_STATUS_DEFERRED), "Deferred");
  EXPECT_EQ(SVC_mms_tokenName(MMS_SUBJECT, 0x80), nullptr);
  // Samples at the edges of the classes: 0x80 is success, 0xc0 to 0xdf transient, and 0xe0 upward
  // permanent, like the older errors 0x81 to 0x88. 0x7f has no high bit and belongs to no class.
  const struct {
    uint8_t status;
    int32_t cls;
  } classes[] = {{0x80, 0}, {0x81, 2}, {0x88, 2}, {0xC0, 1}, {0xC4, 1}, {0xDF, 1}, {0xE0, 2}, {0xEB, 2}, {0x7F, -1}};
  for (const auto& c : classes) EXPECT_EQ(SVC_mms_statusClass(c.status), c.cls) << int{c.status};
  EXPECT_STREQ(SVC_mms_resultName(MMS_TRUNCATED), "truncated");
  EXPECT_STREQ(SVC_mms_resultName(-99), "unknown result");
}

// One allocation per decoded PDU, whatever its fields and parts; refused,
// the decode fails cleanly.
TEST(MmsDecode, OneAllocationPerPdu) {
  for (uint32_t jpeg : {10u, 5000u}) {
    const Retrieve r = retrieveConf(jpeg);
    {
      // The count is 1 although Decoded copies the PDU with allocations of its own, so the hook
      // sees those of the library alone. Being declared before d, it is still in place when d
      // frees the record.
      wapstack::memhook::Scope hook(0);
      Decoded d(r.bytes, 0);
      ASSERT_EQ(d.result, MMS_OK);
      EXPECT_EQ(wapstack::memhook::allocations(), 1u);
    }
    // With 1 the hook refuses the decode's allocation. The block above has ended by now, so the
    // two scopes do not overlap.
    wapstack::memhook::Scope hook(1);
    Decoded d(r.bytes, 0);
    EXPECT_EQ(d.result, MMS_NO_MEMORY);
    EXPECT_EQ(d.pdu, nullptr);
    // Checked while d is still alive, so nothing may be left behind by the failed decode itself.
    EXPECT_EQ(wapstack::memhook::liveBlocks(), 0);
  }
}

// The error record is optional and may be null; the PDU's address and, for a length above 0, the
// bytes are not. Freeing null does nothing, and a lookup in a null PDU returns null.
TEST(MmsDecode, BadArguments) {
  MmsPdu* p = nullptr;
  EXPECT_EQ(SVC_mms_decode(nullptr, 3, 0, &p, nullptr), MMS_BAD_ARGUMENT);
  const uint8_t b[] = {0x8c, 0x83};
  EXPECT_EQ(SVC_mms_decode(b, 2, 0, nullptr, nullptr), MMS_BAD_ARGUMENT);
  SVC_mms_free(nullptr);
  EXPECT_EQ(SVC_mms_field(nullptr, MMS_TO, 0), nullptr);
}

}  // namespace
