// The WSP header grammar over code pages: one cursor, one value reader per
// value grammar, the code pages as data, a walker over a header block, and
// the writers. WSP's own decoders and encoder, the client's push receiver,
// the wap tool and the MMS layer all read and write header fields through
// this file.
//
// A header field is a field name and a value. The name is a well-known code
// (the octet code | 0x80, looked up in the current code page) or a Token-text
// name; the value's first octet tells its form:
//   0x00..0x1E  a Short-length: that many octets follow
//   0x1F        a Length-quote: a uintvar length follows, then the octets
//   0x20..0x7F  a text up to and including its NUL (0x7F is the Quote)
//   0x80..0xFF  one octet, a Short-integer or token
// so any value can be stepped over without knowing its grammar. A code page
// names, for each code, the field and the grammar of its value; the readers
// below turn a value into a Value: spans into the caller's bytes and numbers,
// never a copy or an allocation.
//
// Everything here is pure over the caller's bytes, keeps no state and is
// re-entrant. Nothing reads past the bytes a Cursor holds.
//
// The grammar is internal to the library: its users are the codec's own
// exported decoders and encoder, the push receiver (a Push PDU's content
// type and X-Wap-Application-Id), the wap tool (linked with the archive) and
// the MMS layer, whose public face is its own header. An MMS PDU is read as
//   Walker w(pdu, n, kMmsPage);  Field f;
//   while (w.next(f) == Walk::Field) { f.def->code, f.v ... }
//   // after Content-Type (kFieldEndsBlock) the walk ends: the body starts
//   // at w.offset(), a multipart read with MultipartReader (multipart.h)
// with each value in the members its grammar names (the Grammar list below):
// texts as spans, an Encoded-string-value's charset as charsetForm/charset
// (the conversion is the caller's), From's and Expiry's tokens in token.
// Malformed stops the walk at offset(); a field whose value does not follow
// its grammar comes with decoded false and its raw span, for a tolerant
// reader to keep. Notes say where a value left the strict grammar, for a
// strict one. Response-Text's indexed form (M-Mbox-Delete.conf) cannot be
// told from its plain form without the PDU type: read it again with
// readValue(Grammar::MmsIndexedText, ...). PDUs are written field by field
// with writeField and the Values of textValue, tokenValue, integerValue or
// built by hand; the kMms* token tables name the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wapstack::wsp {

// ---- bytes -----------------------------------------------------------

// A run of the caller's bytes.
struct Span {
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  const char* chars() const { return reinterpret_cast<const char*>(p); }
};

// The one reading position of the codec: the next octet and how many are
// left. Readers take it by reference, move it past what they consumed when
// they succeed and leave it untouched when they fail.
struct Cursor {
  const uint8_t* p = nullptr;
  uint32_t left = 0;
  bool has(uint32_t n) const { return left >= n; }
  uint8_t peek() const { return *p; }  // the caller checked has(1)
  void skip(uint32_t n) {
    p += n;
    left -= n;
  }
  Cursor take(uint32_t n) const { return {p, n}; }  // the first n octets (n <= left)
  Span span(uint32_t n) const { return {p, n}; }
};

// A text byte (0x20..0x7F) or the NUL that starts an empty text.
inline bool isTextOctet(uint8_t b) { return b == 0 || static_cast<uint8_t>(b - 32) < 96; }

// ---- primitives ------------------------------------------------------
//
// Each returns false, with the cursor where it was, when the octets do not
// hold the item or it runs past the cursor's end.

// A uintvar of at most 5 octets and 32 bits.
inline bool readUintvar(Cursor& c, uint32_t& value) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 5 && i < c.left; ++i) {
    const uint8_t b = c.p[i];
    if (i == 4 && (v >> 25) != 0) return false;  // a fifth octet would push bits past 32
    v = (v << 7) | (b & 0x7Fu);
    if (b < 0x80) {
      value = v;
      c.skip(i + 1);
      return true;
    }
  }
  return false;
}

// A Value-length: a Short-length 0..30, or 0x1F and a uintvar. The length
// must fit in the octets after it.
inline bool readValueLength(Cursor& c, uint32_t& length) {
  if (!c.has(1)) return false;
  const uint8_t b = c.peek();
  Cursor t = c;
  if (b <= 30) {
    length = b;
    t.skip(1);
  } else if (b == 0x1F) {
    t.skip(1);
    if (!readUintvar(t, length)) return false;
  } else {
    return false;
  }
  if (length > t.left) return false;
  c = t;
  return true;
}

// A Value-length and inner, that many octets; the cursor moves past them.
inline bool readLength(Cursor& c, Cursor& inner) {
  Cursor t = c;
  uint32_t n = 0;
  if (!readValueLength(t, n)) return false;
  inner = t.take(n);
  t.skip(n);
  c = t;
  return true;
}

// Octets to the NUL that ends the text at c, the NUL included; -1 when the
// NUL is not among the octets left.
inline int32_t textSize(const Cursor& c) {
  if (c.left == 0) return -1;
  const void* nul = std::memchr(c.p, 0, c.left);
  if (!nul) return -1;
  return static_cast<int32_t>(static_cast<const uint8_t*>(nul) - c.p) + 1;
}

// The octets of a value by the first-octet rule above, within the cursor;
// -1 when the value runs past the end.
inline int32_t valueSize(const Cursor& c) {
  if (!c.has(1)) return -1;
  const uint8_t b = c.peek();
  if (b >= 0x80) return 1;
  if (b <= 0x1F) {
    Cursor t = c;
    uint32_t n = 0;
    if (!readValueLength(t, n)) return -1;
    return static_cast<int32_t>(t.p - c.p) + static_cast<int32_t>(n);
  }
  return textSize(c);
}

// A big-endian number of n octets; the low 64 bits, overflow set when the
// number is wider.
inline uint64_t bigEndian(Span s, bool& overflow) {
  uint64_t v = 0;
  overflow = false;
  for (uint32_t i = 0; i < s.n; ++i) {
    if (v >> 56) overflow = true;
    v = (v << 8) | s.p[i];
  }
  return v;
}

// ---- values ----------------------------------------------------------

// Deviations from the strict grammar that a reader accepted. Tolerant
// callers ignore them; a strict caller refuses a value that carries one.
enum Note : uint16_t {
  kNoteQuoted = 1 << 0,          // a Quote 0x7F came before the text (as it must when the text starts at 0x80)
  kNoteQuoteNeedless = 1 << 1,   // a Quote before a text that starts below 0x80
  kNoteQuoteMissing = 1 << 2,    // a text starting at 0x80 or above without its Quote
  kNoteOverflow = 1 << 3,        // an integer wider than 64 bits; its low 64 bits are kept
  kNoteLongForm = 1 << 4,        // an integer or length in a form the grammar does not give it
                                 // (a uintvar, a Long-integer of 0 octets, a Short-integer where a
                                 // Long-integer belongs, a length without its content's own length)
  kNoteLengthLeft = 1 << 5,      // a Value-length longer than what it holds; the rest is stepped over
  kNoteNoNul = 1 << 6,           // a text inside a Value-length without its NUL
  kNoteTrailingQuote = 1 << 7,   // a Quoted-string that also carries its closing quote (stripped)
  kNoteInnerBad = 1 << 8,        // inside a Value-length only the first item could be read
};

// How an Encoded-string-value gives its charset.
enum CharsetForm : uint8_t {
  kCharsetNone = 0,    // the plain Text-string
  kCharsetNumber = 1,  // a MIBenum, in charset
  kCharsetNamed = 2,   // a charset name (Token-text), in text2
};

// The form of a value: which class its first octet belongs to.
enum Form : uint8_t {
  kFormShort = 1,   // 0x80..0xFF: a Short-integer or token
  kFormText = 2,    // 0x00, 0x20..0x7F: a text
  kFormLength = 3,  // 0x00..0x1F: a Value-length (general) form, or a Long-integer
};

// A decoded value. span is the whole value on the wire; inner the content
// of a Value-length form. What the other members hold depends on the
// grammar (see Grammar); texts are spans without their Quote and NUL.
struct Value {
  Span span;
  Span inner;
  uint8_t form = 0;
  uint8_t token = 0;     // the leading token octet of a general form (0x80 Absolute, Basic, a directive ...)
  uint16_t notes = 0;
  uint64_t number = 0;
  uint64_t number2 = 0;
  uint8_t charsetForm = 0;  // an Encoded-string-value's charset: kCharsetNone, kCharsetNumber, kCharsetNamed
  uint32_t charset = 0;      // its MIBenum (kCharsetNumber; 0 is Any-charset)
  Span text;
  Span text2;
  Span params;           // parameter octets (Content-Type, Content-Disposition, challenges ...)
};

// The value grammars. "number" etc. name the members of Value each fills.
enum class Grammar : uint8_t {
  Opaque,            // no grammar: only span (the first-octet rule)
  // WSP
  Text,              // Text-string, Uri-value: text (a Quote stripped)
  QuotedString,      // Quoted-string 0x22 text (plain text accepted): text
  Integer,           // Integer-value (also a uintvar after 0x1F, a Long-integer up to 30 octets): number
  Date,              // Date-value: number (seconds since 1970)
  ShortInteger,      // Short-integer: number (0..127)
  TokenOrText,       // a token octet: number (the octet); or Token-text: text
  Media,             // Content-type-value, Accept-value: number (well-known or registered media) or text;
                     // params; form kFormLength for the general form
  Charset,           // Accept-charset-value: number (MIBenum; 0 for Any-charset) or text; number2 q-value
  Encoding,          // Accept-encoding-value: token octet in number (0x83 Any) or text; number2 q-value
  Language,          // Accept-language-value, Content-language-value: number (code; 0 Any-language) or text;
                     // number2 q-value
  CacheControl,      // a directive octet: number; a text (no-cache or an extension): text; general form:
                     // token the directive, number2 its delta seconds, params its field names or
                     // argument; an extension's token in text and its value in text2 or number2
  Challenge,         // Proxy-/WWW-Authenticate: token 0x80 (Basic) or the scheme in text2; text the realm;
                     // params the auth parameters
  Credentials,       // Authorization: token 0x80 (Basic) with text the user id and text2 the password; or
                     // the scheme in text2 and params
  ContentRange,      // number the first byte position; number2 the entity length; token 0x80 when unknown
  LengthData,        // Value-length and raw octets (Content-MD5, Profile-Diff): inner
  Disposition,       // Content-Disposition: token (0x80 form-data, 0x81 attachment, 0x82 inline) or text;
                     // params
  ApplicationId,     // X-Wap-Application-Id: number (App-assigned-code) or text (Uri)
  AcceptApplication, // token 0x80 Any-application; otherwise as ApplicationId
  WarnCode,          // Profile-Warning: number the warn code (0..127); text the warn target, number2 a date
  Warning,           // Warning: number the warn code; text the agent, text2 the warn text
  Method,            // a well-known method (Short-integer): number; or a Token-text: text
  FieldName,         // a well-known field (Short-integer code): number; or Token-text: text
  Pragma,            // token 0x80 No-cache; or a parameter in params
  Range,             // token 0x80 byte range (number first, number2 last) or 0x81 suffix (number length)
  RetryAfter,        // token 0x80 absolute (number a date) or 0x81 relative (number seconds)
  Expect,            // token 0x80 100-continue; or text the variable, text2 the value, params
  TransferCoding,    // TE: token 0x81 Trailers or a coding octet (general form); or text; number2 q-value
  Version,           // Version-value, Encoding-Version: number (major << 4 | minor, 0x0F minor: none) or
                     // text; a general form's code page in token
  IfRange,           // a text (entity tag): text; or a Date-value: number
  Cookie,            // Set-Cookie, Cookie: number the cookie version; the rest in params
  // parameter values
  QValue,            // Q-value: number, the uintvar as sent (1..100: q * 100 + 1; 101..1099: q * 1000 + 100)
  NoValue,           // No-value: the octet 0x00
  TextValue,         // Text-value: No-value, Token-text or Quoted-string: text
  // MMS
  Token,             // a token octet (an MMS enumeration): number (the octet)
  EncodedString,     // Encoded-string-value: text; charsetForm and charset (or the name in text2)
  MmsFrom,           // token 0x80 with an address (as EncodedString) or 0x81 insert-address
  MmsTime,           // token 0x80 absolute (number a date) or 0x81 relative (number seconds)
  MmsUri,            // Uri-value: text; or the indexed form: number2 the index
  MmsStatus,         // a token octet: number; or the indexed form: number2 the index
  MmsIndexedText,    // the indexed form of Response-Text: number2 the index, the string as EncodedString
  MmsSentBy,         // number2 the forwarded count; the address as EncodedString
  MmsSentDate,       // number2 the forwarded count; number the date
  MmsFlags,          // token 0x80 add, 0x81 remove, 0x82 filter; the flag as EncodedString
  MmsCount,          // token 0x80 messages, 0x81 size; number
  MmsElement,        // text the content reference; params
  MmsField,          // a field code of the MMS page (Short-integer): number
  Count
};

// Reading options.
enum ReadOption : unsigned {
  // A text of 0x80 or above without its Quote is still a text (MMS senders
  // drop the Quote before UTF-8); without it such an octet is a token.
  kReadLenientQuote = 1u << 0,
};

// Reads one value of the grammar at c. True and the cursor past the value;
// false, the cursor where it was, when the octets do not follow the grammar
// (the value may still be stepped over with valueSize).
bool readValue(Grammar g, Cursor& c, Value& v, unsigned options = 0);

// ---- code pages ------------------------------------------------------

// The names of token values: (octet, name) pairs, as their source lists them.
struct TokenName {
  uint8_t octet;
  const char* name;
};
struct TokenTable {
  const TokenName* names;
  uint8_t count;
  const char* nameOf(uint64_t octet) const;        // null for an octet the table does not name
  int32_t octetOf(const char* name, size_t n) const;  // case-insensitive; -1 when unknown
};

enum FieldFlag : uint8_t {
  kFieldEndsBlock = 1 << 0,  // the message body starts right after this field's value (MMS Content-Type)
};

// One row of a code page: field code, name, value grammar.
struct FieldDef {
  uint8_t code;                // the wire octet is code | 0x80
  const char* name;            // null for an unassigned code
  Grammar grammar;
  const TokenTable* tokens;    // names of the token values, or null
  uint8_t since;               // version that assigned it: major << 4 | minor
  uint8_t flags;
};

struct CodePage {
  uint8_t number;              // WSP header code page number; 1 is WSP's default page, 0 none (MMS)
  const char* name;
  const FieldDef* fields;      // indexed by code
  uint8_t count;
  unsigned readOptions;
  const FieldDef* byCode(uint8_t code) const {
    return code < count && fields[code].name ? &fields[code] : nullptr;
  }
  // Case-insensitive; the lowest code of a name that several codes carry.
  const FieldDef* byName(const char* name, size_t n) const;
};

extern const CodePage kWspPage;  // WSP's header field names, codes 0x00..0x47
extern const CodePage kMmsPage;  // MMS encapsulation 1.0 to 1.3, codes 0x01..0x3F

// The WSP well-known parameters (Content-Type and Content-Disposition).
struct ParamDef {
  uint8_t code;
  const char* name;            // null for the unassigned 0x04
  Grammar grammar;
  uint8_t since;
};
const ParamDef* paramByCode(uint8_t code);
const ParamDef* paramByName(const char* name, size_t n);

// One parameter: a well-known one (def set) or an untyped one (name).
struct Param {
  const ParamDef* def = nullptr;
  uint8_t code = 0;
  Span name;
  Value value;
  Span span;
};
// Reads one parameter at c (a typed value by its parameter's grammar; an
// untyped one as an Integer-value or a text).
bool readParam(Cursor& c, Param& p, unsigned options = 0);

// Token tables shared by the pages, for the MMS layer.
extern const TokenTable kMmsMessageTypes;
extern const TokenTable kMmsStatus;
extern const TokenTable kMmsResponseStatus;
extern const TokenTable kMmsRetrieveStatus;

// ---- the walker ------------------------------------------------------

// One header field of a block.
struct Field {
  const CodePage* page = nullptr;  // the page it was read in; null after a shift to an unknown page
  uint8_t pageNumber = 1;
  const FieldDef* def = nullptr;   // null for a textual name or a code the page does not assign
  bool textual = false;
  uint8_t code = 0;                // the code (the octet without 0x80) of a well-known name
  Span name;                       // a textual name, without its NUL
  uint32_t offset = 0;             // of the field's first octet in the block
  Span value;                      // the value's octets
  bool decoded = false;            // value read by the field's grammar (a textual field's as Text)
  Value v;
};

enum class Walk { Field, End, Malformed };

// Walks a header block field by field. A code page shift (0x7F and a page
// number, or a short-cut shift 0x01..0x1F) changes the page of the fields
// after it. A value that does not follow its grammar is still delivered
// (decoded false) when it can be stepped over; a value that runs past the
// end, or a name octet that starts no field, is Malformed at offset().
class Walker {
 public:
  Walker(const uint8_t* block, uint32_t length, const CodePage& page);
  Walk next(Field& f);
  // Where the walk stands: after End, the end of the block or, after a field
  // that ends the block (MMS Content-Type), the start of the body; after
  // Malformed, the offset of the field that could not be read.
  uint32_t offset() const { return static_cast<uint32_t>(c_.p - start_); }

 private:
  const uint8_t* start_;
  Cursor c_;
  const CodePage* initial_;
  const CodePage* page_;
  uint8_t pageNumber_;
  bool ended_ = false;
};

// ---- writing ---------------------------------------------------------

// Writes into a caller buffer of cap octets and counts every octet it was
// asked to write, so a first pass with cap 0 measures and a second writes.
struct Writer {
  uint8_t* out = nullptr;
  size_t cap = 0;
  size_t n = 0;
  void put(uint8_t b) {
    if (n < cap) out[n] = b;
    ++n;
  }
  void put(const void* p, size_t k) {
    if (k == 0) return;
    if (n < cap) std::memcpy(out + n, p, k <= cap - n ? k : cap - n);
    n += k;
  }
  bool fits() const { return n <= cap; }
};

// The minimal uintvar: 1..5 octets.
inline void writeUintvar(Writer& w, uint32_t value) {
  uint8_t tmp[5];
  int n = 1;
  tmp[4] = static_cast<uint8_t>(value & 0x7F);
  for (value >>= 7; value != 0 && n < 5; value >>= 7, ++n) tmp[4 - n] = static_cast<uint8_t>((value & 0x7F) | 0x80);
  w.put(tmp + 5 - n, static_cast<size_t>(n));
}
// 0..30 as one octet, else 0x1F and a uintvar.
inline void writeValueLength(Writer& w, uint32_t length) {
  if (length <= 30) {
    w.put(static_cast<uint8_t>(length));
    return;
  }
  w.put(0x1F);
  writeUintvar(w, length);
}
// A general form: the Value-length of what body(Writer&) writes, then body
// again. False, nothing written, when body fails.
template <class Body>
bool writeLengthForm(Writer& w, Body&& body) {
  Writer probe;
  if (!body(probe)) return false;
  writeValueLength(w, static_cast<uint32_t>(probe.n));
  return body(w);
}
inline void writeShortInteger(Writer& w, uint8_t value) { w.put(static_cast<uint8_t>(0x80 | value)); }  // 0..127
// The fewest octets that hold the value, at least one.
inline void writeLongInteger(Writer& w, uint64_t value) {
  uint8_t n = 1;
  while (n < 8 && (value >> (8 * n)) != 0) ++n;
  w.put(n);
  for (int i = n - 1; i >= 0; --i) w.put(static_cast<uint8_t>(value >> (8 * i)));
}
// A Short-integer below 128, else a Long-integer.
inline void writeInteger(Writer& w, uint64_t value) {
  if (value < 128)
    writeShortInteger(w, static_cast<uint8_t>(value));
  else
    writeLongInteger(w, value);
}
// A Text-string: a Quote before a first octet of 0x7F and above, the text,
// its NUL. False, nothing written, for a text no reader would read back: one
// that starts with a control (it would read as a length) or holds a NUL.
bool writeText(Writer& w, Span text);
bool writeText(Writer& w, const char* text);

// Writes a value of the grammar in its canonical form; false when v does
// not hold what the grammar needs (nothing is written then).
bool writeValue(Grammar g, const Value& v, Writer& w);
// The field name (the code octet | 0x80) and the value.
bool writeField(const FieldDef& def, const Value& v, Writer& w);
// One well-known parameter (by its code) or an untyped one (by name).
bool writeParam(Writer& w, const Param& p);

// Helpers that make the Values the writers take.
Value textValue(Span text);
Value textValue(const char* text);
Value integerValue(uint64_t n);
Value tokenValue(uint8_t octet);

// ---- text ------------------------------------------------------------

// A text being written into a caller buffer; counts as Writer does.
struct TextOut : Writer {
  TextOut() = default;
  TextOut(char* text, size_t capacity, size_t written = 0)
      : Writer{reinterpret_cast<uint8_t*>(text), capacity, written} {}
  void put(char ch) { Writer::put(static_cast<uint8_t>(ch)); }
  void put(const char* s);
  void put(const char* s, size_t k) { Writer::put(s, k); }
  void number(uint64_t v);
};

// The value of a field as the text of a "Name: value" line: HTTP's spelling
// where there is one (dates as HTTP dates, q-values as fractions, Basic
// credentials in base64), a text with a charset as =?charset?Q?...?=. False
// when f is not decoded, or its value has no text that encodeValue reads
// back to a value of the same text (a text that spells a token's name, a
// separator inside a media type, a value of more than 8 KB): every text it
// gives, encodeText reads back.
bool formatValue(const Field& f, TextOut& out);

// The binary form of a value's text (as formatValue writes it) for the
// grammar; def gives the names of token values. False, nothing written,
// when the text is not one the grammar reads.
bool encodeValue(Grammar g, const char* text, size_t length, Writer& w, const FieldDef* def = nullptr);

enum class TextEncoding { Binary, Textual, Unknown, Unwritable };
// Encodes "name: value" for the page: the well-known code and the value's
// binary form when the grammar reads the text (Binary); a name of the page
// whose value text the grammar cannot encode in the textual form, the name
// as the page spells it (Textual); a name the page does not have (Unknown,
// nothing written); a value that no Text-string can hold either, one with
// a NUL or starting with a control (Unwritable, nothing written). The text
// is UTF-8 or ASCII; nothing is converted.
TextEncoding encodeText(const CodePage& page, const char* name, size_t nameLength, const char* value,
                        size_t valueLength, Writer& w);

}  // namespace wapstack::wsp
