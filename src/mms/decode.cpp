// Decoding an MMS PDU: the header fields through the WSP header grammar
// over MMS's code page, the rules of the message type, the body's WSP
// multipart, and every text to UTF-8.
//
// The decode runs twice over the same bytes: a first pass reads everything
// and counts the fields, parts, warnings and the bytes of the converted
// texts, without writing anything; then one block of exactly that size is
// allocated and a second pass fills it. Both passes take the same path, so
// the block is never too small, nothing is sized by a length before its
// bytes have been read, and a decode makes one allocation whatever the
// number of fields and parts.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/mem.h"
#include "mms/decode.h"
#include "mms/rules.h"
#include "mms/text.h"
#include "wapstack/mms.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"
#include "wsp/codec/multipart.h"

namespace wapstack::mms {

namespace {

namespace g = wapstack::wsp;

// Where the second pass writes; all null in the first, which only counts.
struct Out {
  MmsPdu* pdu = nullptr;
  MmsField* fields = nullptr;
  MmsPart* parts = nullptr;
  MmsWarning* warnings = nullptr;
  uint8_t* arena = nullptr;
  size_t arenaSize = 0;

  uint32_t fieldCount = 0;
  uint32_t partCount = 0;
  uint32_t warningCount = 0;
  size_t used = 0;

  bool writing() const { return pdu != nullptr; }
};

// Notes of the grammar's readers that a strict decode refuses: everything
// but a Quote where one belongs.
constexpr uint16_t kStrictNotes = static_cast<uint16_t>(~g::kNoteQuoted);

bool startsWith(const char* s, const char* prefix) {
  return s && strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

bool isMultipart(const char* mediaType) { return startsWith(mediaType, "application/vnd.wap.multipart."); }

// Parts and bodies whose bytes are text to convert.
bool isText(const char* mediaType) {
  return startsWith(mediaType, "text/") || (mediaType && strcasecmp(mediaType, "application/smil") == 0);
}

Charset charsetOf(const g::Value& v) {
  Charset c;
  if (v.charsetForm == g::kCharsetNumber) c.mib = static_cast<int32_t>(v.charset);
  if (v.charsetForm == g::kCharsetNamed) c.name = v.text2.chars();  // a Token-text: its NUL follows
  return c;
}

// Why the walk stopped at c: a value (or name) running past the end is
// MMS_TRUNCATED, octets that start no field are MMS_MALFORMED.
int32_t stopCause(g::Cursor c) {
  if (!c.has(1)) return MMS_TRUNCATED;
  if (c.peek() >= 0x80) {
    c.skip(1);
  } else {
    for (uint32_t i = 0; i < c.left && c.p[i] != 0; ++i)
      if (!g::isTokenChar(c.p[i])) return MMS_MALFORMED;
    const int32_t size = g::textSize(c);
    if (size < 0) return MMS_TRUNCATED;
    if (size < 2) return MMS_MALFORMED;
    c.skip(static_cast<uint32_t>(size));
  }
  if (!c.has(1)) return MMS_TRUNCATED;
  const uint8_t b = c.peek();
  if (b == 0x1F) {
    g::Cursor t = c;
    t.skip(1);
    uint32_t length = 0;
    if (!g::readUintvar(t, length)) return t.left < 5 ? MMS_TRUNCATED : MMS_MALFORMED;
    return MMS_TRUNCATED;  // a readable length that the octets do not hold
  }
  return b < 0x80 ? MMS_TRUNCATED : MMS_MALFORMED;
}

class Decoder {
 public:
  Decoder(const uint8_t* pdu, uint32_t length, uint32_t flags, Out& out, MmsError& error)
      : p_(pdu), n_(length), strict_(flags & MMS_DECODE_STRICT), out_(out), error_(error) {}

  int32_t run();

 private:
  // A deviation: the result of a strict decode; a warning of a tolerant one.
  bool deviate(int32_t code, uint32_t offset, uint8_t field, const char* message);
  int32_t fail(int32_t code, uint32_t offset, uint8_t field, const char* message);

  bool readField(const g::Field& f);
  bool checkValue(const g::Field& f, const g::Value& v);
  void fill(const g::Field& f, const g::Value& v, bool decoded, g::Grammar grammar, MmsField& m);
  bool checkHeaders();
  bool readBody();
  bool readPart(const g::Part& part, MmsPart& m);
  // The Charset, Name and (for the PDU's own Content-Type) Start and Type
  // parameters.
  void readParams(g::Span params, Charset* charset, const char** name, bool pdu);

  MmsText text(g::Span raw, Charset charset);
  void address(MmsField& m);
  const char* cstr(g::Span s);
  uint8_t* take(size_t n) {
    uint8_t* at = out_.writing() ? out_.arena + out_.used : nullptr;
    out_.used += n;
    return at;
  }
  uint32_t offsetOf(const uint8_t* at) const { return static_cast<uint32_t>(at - p_); }

  const uint8_t* p_;
  uint32_t n_;
  bool strict_;
  Out& out_;
  MmsError& error_;

  uint8_t type_ = 0;
  const TypeRule* rule_ = nullptr;
  uint8_t version_ = 0;
  uint64_t seen_ = 0;          // codes 0x00..0x3F met so far
  uint8_t first_[3] = {};      // the codes of the first three fields (0 textual or none)
  uint32_t firstOffset_[3] = {};
  uint32_t fieldIndex_ = 0;
  uint32_t headersEnd_ = 0;
  g::Value contentTypeValue_;
  bool hasContentType_ = false;
  bool contentTypeDecoded_ = false;
  uint32_t bodyOffset_ = 0;
};

int32_t Decoder::fail(int32_t code, uint32_t offset, uint8_t field, const char* message) {
  error_.code = code;
  error_.offset = offset;
  error_.field = field;
  error_.fieldName = field ? SVC_mms_fieldName(field) : nullptr;
  error_.message = message;
  return code;
}

bool Decoder::deviate(int32_t code, uint32_t offset, uint8_t field, const char* message) {
  if (strict_) {
    fail(code, offset, field, message);
    return false;
  }
  if (out_.writing()) out_.warnings[out_.warningCount] = MmsWarning{code, offset, field, message};
  ++out_.warningCount;
  return true;
}

// The text's UTF-8 in the arena: measured by the first pass, written by the
// second into the room the first one counted.
MmsText Decoder::text(g::Span raw, Charset charset) {
  MmsText t;
  std::memset(&t, 0, sizeof t);
  t.raw = raw.p;
  t.rawLength = raw.n;
  t.charset = charset.mib;
  t.charsetName = charset.name;
  uint8_t* at = out_.writing() ? out_.arena + out_.used : nullptr;
  const uint32_t room = out_.writing() ? static_cast<uint32_t>(out_.arenaSize - out_.used) : 0;
  uint32_t status = 0;
  const uint32_t length = toUtf8(raw.p, raw.n, charset, at, room, status);
  t.status = status;
  if (status & MMS_TEXT_UNKNOWN_CHARSET) return t;
  take(static_cast<size_t>(length) + 1);
  if (at) {
    at[length] = 0;
    t.utf8 = reinterpret_cast<const char*>(at);
  }
  t.length = length;
  return t;
}

// A text of the PDU as a C string: in place when its NUL follows it there,
// else a copy in the arena.
const char* Decoder::cstr(g::Span s) {
  if (!s.p) return nullptr;
  if (s.p + s.n < p_ + n_ && s.p[s.n] == 0) return s.chars();
  uint8_t* at = take(static_cast<size_t>(s.n) + 1);
  if (!at) return nullptr;
  std::memcpy(at, s.p, s.n);
  at[s.n] = 0;
  return reinterpret_cast<const char*>(at);
}

// Splits an address's /TYPE= suffix off: the address before it is copied
// into the arena, the type points into the text.
void Decoder::address(MmsField& m) {
  if (m.text.status & MMS_TEXT_UNKNOWN_CHARSET) return;
  // The first pass has no text to look at: both reserve room for a copy of
  // the whole text, of which the second uses the part before the suffix.
  uint8_t* copy = take(static_cast<size_t>(m.text.length) + 1);
  if (!copy) return;
  const char* s = m.text.utf8;
  const char* suffix = nullptr;
  for (const char* at = s; (at = std::strchr(at, '/')) != nullptr; ++at)
    if (strncasecmp(at, "/TYPE=", 6) == 0) suffix = at;
  if (!suffix) {
    m.address = s;
    return;
  }
  const size_t k = static_cast<size_t>(suffix - s);
  std::memcpy(copy, s, k);
  copy[k] = 0;
  m.address = reinterpret_cast<const char*>(copy);
  m.addressType = suffix + 6;
}

void Decoder::fill(const g::Field& f, const g::Value& v, bool decoded, g::Grammar grammar, MmsField& m) {
  std::memset(&m, 0, sizeof m);
  m.offset = f.offset;
  m.raw = f.value.p;
  m.rawLength = f.value.n;
  if (f.textual) {
    m.flags = MMS_FIELD_TEXTUAL;
    m.name = f.name.chars();  // a Token-text: its NUL follows in the PDU
    m.kind = decoded ? MMS_VALUE_TEXT : MMS_VALUE_RAW;
    if (decoded) m.text = text(v.text, {});
    return;
  }
  m.code = f.code;
  if (!f.def) {
    m.flags = MMS_FIELD_UNKNOWN;
    return;
  }
  m.name = f.def->name;
  if (!decoded) return;
  const bool general = v.form == g::kFormLength;
  switch (grammar) {
    case g::Grammar::Text:
      m.kind = MMS_VALUE_TEXT;
      m.text = text(v.text, {});
      break;
    case g::Grammar::EncodedString:
      m.kind = MMS_VALUE_STRING;
      m.text = text(v.text, charsetOf(v));
      break;
    case g::Grammar::Token:
      m.kind = MMS_VALUE_TOKEN;
      m.token = static_cast<uint8_t>(v.number);
      break;
    case g::Grammar::TokenOrText:
    case g::Grammar::Version:
      if (v.form == g::kFormText) {
        m.kind = MMS_VALUE_TEXT;
        m.text = text(v.text, {});
      } else if (grammar == g::Grammar::Version) {
        m.kind = MMS_VALUE_INTEGER;
        m.number = v.number;
      } else {
        m.kind = MMS_VALUE_TOKEN;
        m.token = static_cast<uint8_t>(v.number);
      }
      break;
    case g::Grammar::Integer:
    case g::Grammar::MmsField:
      m.kind = MMS_VALUE_INTEGER;
      m.number = v.number;
      if (grammar == g::Grammar::MmsField) m.tokenName = SVC_mms_fieldName(static_cast<uint8_t>(v.number));
      break;
    case g::Grammar::Date:
      m.kind = MMS_VALUE_DATE;
      m.number = v.number;
      break;
    case g::Grammar::Media:
      m.kind = MMS_VALUE_MEDIA;
      m.mediaType = g::mediaName(v);
      if (v.text.p)
        m.text = text(v.text, {});
      else
        m.number = v.number;
      m.params = v.params.p;
      m.paramsLength = v.params.n;
      break;
    case g::Grammar::MmsTime:
      m.kind = MMS_VALUE_TIME;
      m.token = v.token;
      m.number = v.number;
      break;
    case g::Grammar::MmsFrom:
      m.kind = MMS_VALUE_FROM;
      m.token = v.token;
      if (v.token == MMS_TOKEN_ADDRESS_PRESENT) m.text = text(v.text, charsetOf(v));
      break;
    case g::Grammar::MmsUri:
      m.kind = general ? MMS_VALUE_INDEXED : MMS_VALUE_TEXT;
      m.index = v.number2;
      m.text = text(v.text, {});
      break;
    case g::Grammar::MmsStatus:
      m.kind = general ? MMS_VALUE_INDEXED : MMS_VALUE_TOKEN;
      m.index = v.number2;
      m.token = static_cast<uint8_t>(v.number);
      break;
    case g::Grammar::MmsIndexedText:
    case g::Grammar::MmsSentBy:
      m.kind = MMS_VALUE_INDEXED;
      m.index = v.number2;
      m.text = text(v.text, charsetOf(v));
      break;
    case g::Grammar::MmsSentDate:
      m.kind = MMS_VALUE_INDEXED;
      m.index = v.number2;
      m.number = v.number;
      break;
    case g::Grammar::MmsFlags:
      m.kind = MMS_VALUE_FLAG;
      m.token = v.token;
      m.text = text(v.text, charsetOf(v));
      break;
    case g::Grammar::MmsCount:
      m.kind = MMS_VALUE_COUNT;
      m.token = v.token;
      m.number = v.number;
      break;
    case g::Grammar::MmsElement:
      m.kind = MMS_VALUE_ELEMENT;
      m.text = text(v.text, {});
      m.params = v.params.p;
      m.paramsLength = v.params.n;
      break;
    default:
      break;  // Opaque: raw only
  }
  if (grammar == g::Grammar::MmsIndexedText ||
      (general && (grammar == g::Grammar::MmsUri || grammar == g::Grammar::MmsStatus)))
    m.flags |= MMS_FIELD_INDEXED;
  if (m.kind == MMS_VALUE_TOKEN || m.kind == MMS_VALUE_INDEXED) m.tokenName = SVC_mms_tokenName(m.code, m.token);
  if (isAddressField(m.code) && m.text.raw) address(m);
}

// The value's verdict: a strict decode refuses what the grammar's readers
// noted and token values the field does not name.
bool Decoder::checkValue(const g::Field& f, const g::Value& v) {
  const uint8_t code = f.textual ? 0 : f.code;
  if (v.notes & kStrictNotes) return deviate(MMS_BAD_VALUE, f.offset, code, "a value outside the strict grammar");
  // An unknown message type is a verdict of its own (checkHeaders).
  if (f.textual || !f.def || !f.def->tokens || code == MMS_MESSAGE_TYPE) return true;
  const bool tokenForm = f.def->grammar == g::Grammar::Token || f.def->grammar == g::Grammar::MmsStatus ||
                         (f.def->grammar == g::Grammar::TokenOrText && v.form != g::kFormText);
  if (tokenForm && !f.def->tokens->nameOf(v.number))
    return deviate(MMS_BAD_VALUE, f.offset, code, "a token value the field does not assign");
  return true;
}

bool Decoder::readField(const g::Field& f) {
  const uint8_t code = f.textual ? 0 : f.code;
  if (fieldIndex_ < 3) {
    first_[fieldIndex_] = code;
    firstOffset_[fieldIndex_] = f.offset;
  }
  ++fieldIndex_;
  g::Value v = f.v;
  bool decoded = f.decoded;
  g::Grammar grammar = f.def ? f.def->grammar : g::Grammar::Opaque;
  if (!f.textual && f.def && code == MMS_RESPONSE_TEXT && indexedStatus(type_)) {
    // Response-Text's indexed form looks like a text with a charset: the
    // PDU type tells them apart.
    g::Cursor c{f.value.p, f.value.n};
    g::Value indexed;
    grammar = g::Grammar::MmsIndexedText;
    decoded = g::readValue(grammar, c, indexed, g::kMmsPage.readOptions) && c.left == 0;
    if (decoded) v = indexed;
  }
  if (f.textual && decoded && (v.notes & kStrictNotes) &&
      !deviate(MMS_BAD_VALUE, f.offset, 0, "a value outside the strict grammar"))
    return false;
  if (!f.textual) {
    if (!f.def) {
      if (!deviate(MMS_UNKNOWN_FIELD, f.offset, code, "a field code no MMS version assigns")) return false;
    } else if (!decoded) {
      if (!deviate(MMS_BAD_VALUE, f.offset, code, "a value that does not follow its field's grammar")) return false;
    } else if (!checkValue(f, v)) {
      return false;
    }
    if (code < 64) {
      const uint64_t bit = uint64_t{1} << code;
      if ((seen_ & bit) && !repeatable(code, type_) &&
          !deviate(MMS_DUPLICATE_FIELD, f.offset, code, "a single-valued field given again"))
        return false;
      seen_ |= bit;
    }
  }
  if (code == MMS_MESSAGE_TYPE && fieldIndex_ == 1) {
    type_ = decoded ? static_cast<uint8_t>(v.number) : f.value.p[0];
    rule_ = ruleOf(type_);
  }
  if (code == MMS_VERSION && decoded && !version_) {
    if (v.form == g::kFormText) {
      // A Version-value as text: "1.2".
      const g::Span t = v.text;
      if (t.n >= 1 && t.p[0] >= '0' && t.p[0] <= '7') {
        version_ = static_cast<uint8_t>((t.p[0] - '0') << 4 | 0x0F);
        if (t.n >= 3 && t.p[1] == '.' && t.p[2] >= '0' && t.p[2] <= '9')
          version_ = static_cast<uint8_t>((version_ & 0xF0) | (t.p[2] - '0'));
      }
    } else {
      version_ = static_cast<uint8_t>(v.number);
    }
  }
  MmsField scratch;
  MmsField& m = out_.writing() ? out_.fields[out_.fieldCount] : scratch;
  fill(f, v, decoded, grammar, m);
  ++out_.fieldCount;
  if (!f.textual && f.def && (f.def->flags & g::kFieldEndsBlock)) {
    hasContentType_ = true;
    contentTypeDecoded_ = decoded;
    contentTypeValue_ = v;
  }
  return true;
}

// The order of the first fields and the fields the type requires, once
// every field has been read.
bool Decoder::checkHeaders() {
  if (!(seen_ & (uint64_t{1} << MMS_VERSION))) {
    if (!deviate(MMS_BAD_VERSION, headersEnd_, MMS_VERSION, "X-Mms-MMS-Version is absent")) return false;
  } else if ((version_ >> 4) != 1 &&
             !deviate(MMS_BAD_VERSION, 0, MMS_VERSION, "an MMS major version other than 1")) {
    return false;
  }
  if (!rule_) return deviate(MMS_UNKNOWN_TYPE, 0, MMS_MESSAGE_TYPE, "a message type no MMS version assigns");
  const bool hasTid = seen_ & (uint64_t{1} << MMS_TRANSACTION_ID);
  if (rule_->tid == Tid::Required && !hasTid &&
      !deviate(MMS_MISSING_FIELD, headersEnd_, MMS_TRANSACTION_ID,
               "X-Mms-Transaction-ID, which the message type requires, is absent"))
    return false;
  // Message-Type, [Transaction-ID,] MMS-Version.
  uint8_t expected[3] = {MMS_MESSAGE_TYPE, MMS_VERSION, 0};
  uint32_t count = 2;
  if (rule_->tid == Tid::Required || (rule_->tid == Tid::Optional && hasTid)) {
    expected[1] = MMS_TRANSACTION_ID;
    expected[2] = MMS_VERSION;
    count = 3;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i < fieldIndex_ && first_[i] == expected[i]) continue;
    const bool present = seen_ & (uint64_t{1} << expected[i]);
    if (!present) break;  // reported above
    const uint32_t at = i < fieldIndex_ ? firstOffset_[i] : headersEnd_;
    if (!deviate(MMS_FIELD_ORDER, at, expected[i],
                 "X-Mms-Message-Type, X-Mms-Transaction-ID and X-Mms-MMS-Version must come first, in that order"))
      return false;
    break;
  }
  for (const uint8_t* code = rule_->required; code < rule_->required + sizeof rule_->required && *code; ++code)
    if (!(seen_ & (uint64_t{1} << *code)) &&
        !deviate(MMS_MISSING_FIELD, headersEnd_, *code, "a field the message type requires is absent"))
      return false;
  const uint64_t recipients = (uint64_t{1} << MMS_TO) | (uint64_t{1} << MMS_CC) | (uint64_t{1} << MMS_BCC);
  if (rule_->recipient && !(seen_ & recipients) &&
      !deviate(MMS_MISSING_FIELD, headersEnd_, MMS_TO, "none of To, Cc and Bcc is present"))
    return false;
  return true;
}

void Decoder::readParams(g::Span params, Charset* charset, const char** name, bool pdu) {
  g::Cursor c{params.p, params.n};
  g::Param prm;
  while (c.left && g::readParam(c, prm)) {
    const uint8_t code = prm.def ? prm.def->code : 0xFF;
    if (code == 0x01 && charset) {
      if (prm.value.text.p)
        charset->name = cstr(prm.value.text);
      else
        charset->mib = static_cast<int32_t>(prm.value.number);
    } else if ((code == 0x05 || code == 0x17) && name) {
      *name = cstr(prm.value.text);
    } else if (pdu && (code == 0x0A || code == 0x19)) {
      const char* start = cstr(prm.value.text);
      if (out_.writing()) out_.pdu->start = start;
    } else if (pdu && code == 0x09 && out_.writing()) {
      out_.pdu->rootType = g::mediaName(prm.value);
    }
  }
}

bool Decoder::readPart(const g::Part& part, MmsPart& m) {
  std::memset(&m, 0, sizeof m);
  m.contentType = g::mediaName(part.contentType);
  m.params = part.contentType.params.p;
  m.paramsLength = part.contentType.params.n;
  m.data = part.data.p;
  m.offset = offsetOf(part.data.p);
  m.length = part.data.n;
  m.headers = part.headers.p;
  m.headersLength = part.headers.n;
  Charset charset;
  readParams(part.contentType.params, &charset, &m.name, false);
  m.charset = charset.name ? MMS_CHARSET_NONE : charset.mib;
  g::Walker w(part.headers.p, part.headers.n, g::kWspPage);
  g::Field f;
  g::Walk s;
  while ((s = w.next(f)) == g::Walk::Field) {
    if (!f.decoded) continue;
    const bool id = f.textual ? f.name.n == 10 && strncasecmp(f.name.chars(), "Content-ID", 10) == 0 : f.code == 0x40;
    const bool location =
        f.textual ? f.name.n == 16 && strncasecmp(f.name.chars(), "Content-Location", 16) == 0 : f.code == 0x0E;
    if (id && !m.contentId) m.contentId = cstr(f.v.text);
    if (location && !m.contentLocation) m.contentLocation = cstr(f.v.text);
  }
  if (s == g::Walk::Malformed &&
      !deviate(MMS_BAD_BODY, offsetOf(part.headers.p) + w.offset(), 0, "part headers that cannot be read"))
    return false;
  if (isText(m.contentType)) m.text = text(part.data, charset);
  return true;
}

bool Decoder::readBody() {
  const g::Span body{p_ + bodyOffset_, n_ - bodyOffset_};
  if (out_.writing()) {
    out_.pdu->body = body.p;
    out_.pdu->bodyOffset = bodyOffset_;
    out_.pdu->bodyLength = body.n;
  }
  if (!contentTypeDecoded_) return true;  // located, not read: its type is not known
  const g::Value& ct = contentTypeValue_;
  const char* mediaType = g::mediaName(ct);
  if (out_.writing()) out_.pdu->contentType = mediaType;
  Charset charset;
  readParams(ct.params, &charset, nullptr, true);
  if (!isMultipart(mediaType)) {
    if (isText(mediaType)) {
      const MmsText t = text(body, charset);
      if (out_.writing()) out_.pdu->bodyText = t;
    }
    return true;
  }
  g::MultipartReader reader(body.p, body.n);
  g::PartStatus s = reader.start();
  if (s != g::PartStatus::End)
    return deviate(MMS_BAD_BODY, bodyOffset_, 0, "a multipart body without its entry count");
  g::Part part;
  while ((s = reader.next(part)) == g::PartStatus::Part) {
    MmsPart scratch;
    MmsPart& m = out_.writing() ? out_.parts[out_.partCount] : scratch;
    if (!readPart(part, m)) return false;
    ++out_.partCount;
  }
  if (out_.writing()) out_.pdu->partsDeclared = reader.declared();
  const uint32_t at = bodyOffset_ + reader.offset();
  if (s == g::PartStatus::Truncated) return deviate(MMS_BAD_BODY, at, 0, "a multipart entry runs past the body");
  if (s == g::PartStatus::Malformed) return deviate(MMS_BAD_BODY, at, 0, "a multipart entry's content type cannot be read");
  if (reader.read() < reader.declared())
    return deviate(MMS_BAD_BODY, at, 0, "the body ends before the parts its entry count declares");
  if (reader.offset() < body.n) return deviate(MMS_BAD_BODY, at, 0, "bytes after the last multipart entry");
  return true;
}

int32_t Decoder::run() {
  if (n_ == 0 || p_[0] != 0x80 + MMS_MESSAGE_TYPE)
    return fail(MMS_NOT_MMS, 0, 0, "the PDU does not start with X-Mms-Message-Type");
  g::Walker w(p_, n_, g::kMmsPage);
  g::Field f;
  g::Walk s;
  while ((s = w.next(f)) == g::Walk::Field)
    if (!readField(f)) return error_.code;
  headersEnd_ = w.offset();
  if (s == g::Walk::Malformed) {
    const uint32_t at = w.offset();
    const int32_t cause = stopCause(g::Cursor{p_ + at, n_ - at});
    const uint8_t code = p_[at] >= 0x80 ? p_[at] & 0x7F : 0;
    return fail(cause, at, code,
                cause == MMS_TRUNCATED ? "a value runs past the end of the PDU" : "octets that start no header field");
  }
  if (!checkHeaders()) return error_.code;
  if (hasContentType_) {
    bodyOffset_ = w.offset();
    if (!readBody()) return error_.code;
  }
  if (out_.writing()) {
    out_.pdu->messageType = type_;
    out_.pdu->version = version_;
    out_.pdu->typeName = SVC_mms_typeName(type_);
  }
  return MMS_OK;
}

size_t alignUp(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

}  // namespace

int32_t decode(const uint8_t* pdu, uint32_t length, uint32_t flags, MmsPdu** out, MmsError* error) {
  MmsError scratch;
  MmsError& e = error ? *error : scratch;
  e = MmsError{MMS_OK, 0, 0, nullptr, "decoded"};
  if (!out) return MMS_BAD_ARGUMENT;
  *out = nullptr;
  if (!pdu && length) return MMS_BAD_ARGUMENT;
  Out count;
  const int32_t r = Decoder(pdu, length, flags, count, e).run();
  if (r != MMS_OK) return r;
  const size_t fieldsAt = alignUp(sizeof(MmsPdu));
  const size_t partsAt = alignUp(fieldsAt + static_cast<size_t>(count.fieldCount) * sizeof(MmsField));
  const size_t warningsAt = alignUp(partsAt + static_cast<size_t>(count.partCount) * sizeof(MmsPart));
  const size_t arenaAt = warningsAt + static_cast<size_t>(count.warningCount) * sizeof(MmsWarning);
  // With MMS_DECODE_COPY the PDU's bytes follow the texts, and the second
  // pass reads them there: every pointer into the PDU then points into the block.
  const size_t copy = flags & MMS_DECODE_COPY ? length : 0;
  if (copy > SIZE_MAX - arenaAt || count.used > SIZE_MAX - arenaAt - copy) return MMS_NO_MEMORY;
  auto* block = static_cast<uint8_t*>(memAlloc(arenaAt + count.used + copy));
  if (!block) {
    e = MmsError{MMS_NO_MEMORY, 0, 0, nullptr, "no memory for the decoded PDU"};
    return MMS_NO_MEMORY;
  }
  auto* p = reinterpret_cast<MmsPdu*>(block);
  std::memset(p, 0, sizeof *p);
  Out fill;
  fill.pdu = p;
  fill.fields = reinterpret_cast<MmsField*>(block + fieldsAt);
  fill.parts = reinterpret_cast<MmsPart*>(block + partsAt);
  fill.warnings = reinterpret_cast<MmsWarning*>(block + warningsAt);
  fill.arena = block + arenaAt;
  fill.arenaSize = count.used;
  if (copy) pdu = static_cast<const uint8_t*>(std::memcpy(block + arenaAt + count.used, pdu, copy));
  Decoder(pdu, length, flags, fill, e).run();
  p->fieldCount = fill.fieldCount;
  p->fields = fill.fields;
  p->partCount = fill.partCount;
  p->parts = fill.parts;
  p->warningCount = fill.warningCount;
  p->warnings = fill.warnings;
  *out = p;
  return MMS_OK;
}

}  // namespace wapstack::mms
