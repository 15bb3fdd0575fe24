// readValue and readParam: the value readers of readers.h by grammar.
#include "wsp/codec/readers.h"

namespace wapstack::wsp {

namespace {

using namespace readers;

// One reader per grammar, in the order of Grammar.
constexpr Reader kReaders[] = {
    readOpaque,          // Opaque
    readText,            // Text
    readQuoted,          // QuotedString
    readInteger,         // Integer
    readDate,            // Date
    readShort,           // ShortInteger
    readTokenOrText,     // TokenOrText
    readMedia,           // Media
    readNumberOrText,    // Charset
    readEncoding,        // Encoding
    readNumberOrText,    // Language
    readCacheControl,    // CacheControl
    readChallenge,       // Challenge
    readCredentials,     // Credentials
    readContentRange,    // ContentRange
    readLengthData,      // LengthData
    readDisposition,     // Disposition
    readApplicationId,   // ApplicationId
    readAcceptApplication,  // AcceptApplication
    readWarnCode,        // WarnCode
    readWarning,         // Warning
    readMethod,          // Method
    readFieldName,       // FieldName
    readPragma,          // Pragma
    readRange,           // Range
    readTimeValue,       // RetryAfter
    readExpect,          // Expect
    readTransferCoding,  // TransferCoding
    readVersion,         // Version
    readIfRange,         // IfRange
    readCookie,          // Cookie
    readQValue,          // QValue
    readNoValue,         // NoValue
    readTextValue,       // TextValue
    readToken,           // Token
    readEncodedString,   // EncodedString
    readFrom,            // MmsFrom
    readTimeValue,       // MmsTime
    readMmsUri,          // MmsUri
    readMmsStatus,       // MmsStatus
    readIndexedText,     // MmsIndexedText
    readSentBy,          // MmsSentBy
    readSentDate,        // MmsSentDate
    readFlags,           // MmsFlags
    readCount,           // MmsCount
    readElement,         // MmsElement
    readShort,           // MmsField
};
static_assert(sizeof kReaders / sizeof kReaders[0] == static_cast<size_t>(Grammar::Count), "a reader per grammar");

}  // namespace

bool readValue(Grammar g, Cursor& c, Value& v, unsigned options) {
  if (!c.has(1) || g >= Grammar::Count) return false;
  return kReaders[static_cast<size_t>(g)](c, v, options);
}

bool readParam(Cursor& c, Param& p, unsigned options) {
  p = Param{};
  if (!c.has(1)) return false;
  Cursor t = c;
  const uint8_t b = t.peek();
  if (isTextOctet(b)) {
    // Untyped: a Token-text name, then an Integer-value or a Text-value.
    uint16_t notes = 0;
    if (!text(t, p.name, notes, 0) || !t.has(1)) return false;
    const uint8_t v = t.peek();
    if (v == 0x1F) return false;
    if (!readValue(v <= 0x1E || v >= 0x80 ? Grammar::Integer : Grammar::TextValue, t, p.value, options))
      return false;
    p.value.notes |= notes;
  } else {
    uint64_t code = 0;
    uint16_t notes = 0;
    if (!integer(t, code, notes) || code > 0x7F) return false;  // the Well-known-parameter-token
    p.code = static_cast<uint8_t>(code);
    p.def = paramByCode(p.code);
    if (!readValue(p.def ? p.def->grammar : Grammar::Opaque, t, p.value, options)) return false;
  }
  p.span = {c.p, static_cast<uint32_t>(t.p - c.p)};
  c = t;
  return true;
}

}  // namespace wapstack::wsp
