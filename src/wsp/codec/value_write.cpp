// Writing header values: the primitives and one writer per value grammar,
// each giving the canonical form of a Value (the one a reader reads back to
// the same Value).
#include <cstring>

#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

// Turns a Value into its octets on a Writer. writeValue picks a writer from kWriters by grammar,
// writeField puts a header octet in front, and writeParam puts a parameter code or name in front.
// Simple values go out bare, while composite ones go through lengthForm, which puts a Value-length
// before what a body function writes. A writer returns false for a Value its grammar cannot carry,
// possibly after some octets are out, so the three entry points first run it on a scratch Writer
// and touch the caller's after that succeeds.
bool writeText(Writer& w, Span text) {
  // Both tests come before the first put, so a refused text leaves w as it was. A NUL inside the
  // text would end it early for a reader, and a first octet below 0x20 would be taken for
  // something other than text.
  if ((text.n > 0 && text.p[0] < 0x20) || std::memchr(text.p, 0, text.n)) return false;
  // The extra 0x7F keeps a first octet such as 0xE9 from being read as a token or short integer:
  // E9 74 goes out as 7F E9 74 00.
  if (text.n > 0 && text.p[0] >= 0x7F) w.put(0x7F);
  w.put(text.p, text.n);
  w.put(0);
  return true;
}

bool writeText(Writer& w, const char* text) {
  return writeText(w, Span{reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text))});
}

// The Value keeps a pointer and a length into the caller's octets, so these must outlive it.
Value textValue(Span text) {
  Value v;
  v.form = kFormText;
  v.text = text;
  return v;
}

Value textValue(const char* text) {
  return textValue(Span{reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text))});
}

// The form follows the size: 127 gives kFormShort, 128 gives kFormLength. Writers such as wMedia
// and numberOrTextQ test the form to choose between one octet and a general form.
Value integerValue(uint64_t n) {
  Value v;
  v.form = n < 128 ? kFormShort : kFormLength;
  v.number = n;
  return v;
}

// The octet is kept whole, top bit included, as wToken expects: tokenValue(0x81) is written as 81.
// wShort takes the number without that bit, so there 0x01 becomes 81.
Value tokenValue(uint8_t octet) {
  Value v;
  v.form = kFormShort;
  v.number = octet;
  return v;
}

namespace {

using Body = bool (*)(const Value&, Writer&);

// A general form: the Value-length of what body writes, then body again.
bool lengthForm(const Value& v, Writer& w, Body body) {
  return writeLengthForm(w, [&](Writer& o) { return body(v, o); });
}

bool isText(const Value& v) { return v.form == kFormText; }
bool isShort(const Value& v) { return v.form == kFormShort; }

// A number2 of 0 means there is no q-value, so nothing follows the text or number.
void writeQ(const Value& v, Writer& w) {
  if (v.number2) writeUintvar(w, static_cast<uint32_t>(v.number2));
}

// Inside a general form: the text, or else the number as an Integer-value
// (integer) or as one token octet.
bool textOr(const Value& x, Writer& o, bool integer) {
  // Presence is judged by the pointer, not the length: an empty text with a non-null pointer is
  // still written as text, a lone NUL.
  if (x.text.p) return writeText(o, x.text);
  if (integer)
    writeInteger(o, x.number);
  else
    o.put(static_cast<uint8_t>(x.number));
  return true;
}

// A short number, or the text, or a general form of either with a q-value:
// Accept-Charset, Accept-Language.
bool numberOrTextQ(const Value& v, Writer& w) {
  // A number fits in one octet when it is below 128 and has no q-value; 200, or 5 with a q-value,
  // falls through to the general form.
  if (isShort(v) && v.number < 128 && !v.number2) {
    writeShortInteger(w, static_cast<uint8_t>(v.number));
    return true;
  }
  if (isText(v) && !v.number2) return writeText(w, v.text);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if ((x.text.p && x.text.n == 0) || !textOr(x, o, true)) return false;  // an empty text reads as a number
    writeQ(x, o);
    return true;
  });
}

bool wText(const Value& v, Writer& w) { return writeText(w, v.text); }

bool wQuoted(const Value& v, Writer& w) {
  // The scratch run keeps a stray 0x22 out of w when the text is refused.
  Writer probe;
  if (!writeText(probe, v.text)) return false;
  w.put(0x22);
  return writeText(w, v.text);
}

bool wInteger(const Value& v, Writer& w) {
  writeInteger(w, v.number);
  return true;
}

// A date stays a Long-integer even when small: 5 goes out as 01 05, where wInteger would give 85.
bool wDate(const Value& v, Writer& w) {
  writeLongInteger(w, v.number);
  return true;
}

bool wShort(const Value& v, Writer& w) {
  if (v.number > 127) return false;
  writeShortInteger(w, static_cast<uint8_t>(v.number));
  return true;
}

bool wToken(const Value& v, Writer& w) {
  // Both bounds matter: below 0x80 the octet would not read as a token, and above 0xFF the cast
  // would drop bits, turning 0x180 into 0x80.
  if (v.number < 0x80 || v.number > 0xFF) return false;
  w.put(static_cast<uint8_t>(v.number));
  return true;
}

bool wTokenOrText(const Value& v, Writer& w) { return isText(v) ? wText(v, w) : wToken(v, w); }

bool wMedia(const Value& v, Writer& w) {
  // Parameters need a Value-length to mark where they end, so the bare forms are limited to values
  // without them.
  if (v.params.n == 0 && v.number < 128 && isShort(v)) return wShort(v, w);
  if (v.params.n == 0 && isText(v)) return wText(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (!textOr(x, o, true)) return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wEncoding(const Value& v, Writer& w) {
  if (!v.number2) return isText(v) ? wText(v, w) : wToken(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (!textOr(x, o, false)) return false;
    writeQ(x, o);
    return true;
  });
}

bool wCacheControl(const Value& v, Writer& w) {
  if (isShort(v)) return wToken(v, w);
  // The form alone does not settle it: a text with an argument in text2 or number2 needs the
  // general form.
  if (isText(v) && !v.text2.p && !v.number2) return wText(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (x.token) {
      o.put(x.token);
      if (x.token == 0x82 || x.token == 0x83 || x.token == 0x84 || x.token == 0x8B)
        writeInteger(o, x.number2);
      else
        o.put(x.params.p, x.params.n);
    } else {
      if (x.text.n == 0 || !writeText(o, x.text)) return false;  // an extension has a token
      // A text argument wins over a number. With token 0, text "ext", no text2 and number2 5, the
      // body is 65 78 74 00 85.
      if (x.text2.p) return writeText(o, x.text2);
      writeInteger(o, x.number2);
    }
    return true;
  });
}

// Token 0x80 takes the place of the scheme text in text2; otherwise text2 is written first. Either
// way text follows, then the already encoded parameters.
bool wChallenge(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (x.token == 0x80)
      o.put(0x80);
    else if (!writeText(o, x.text2))
      return false;
    if (!writeText(o, x.text)) return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wCredentials(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    // With token 0x80 the body is text and text2, and params is ignored; otherwise text2 leads,
    // params follows, and text is ignored.
    if (x.token == 0x80) {
      o.put(0x80);
      return writeText(o, x.text) && writeText(o, x.text2);
    }
    if (!writeText(o, x.text2)) return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wContentRange(const Value& v, Writer& w) {
  // Checked before the casts to 32 bits, which would turn 0x100000000 into 0. number2 is checked
  // even when token 0x80 means it is not written.
  if (v.number > 0xFFFFFFFFu || v.number2 > 0xFFFFFFFFu) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeUintvar(o, static_cast<uint32_t>(x.number));
    if (x.token == 0x80)
      o.put(0x80);
    else
      writeUintvar(o, static_cast<uint32_t>(x.number2));
    return true;
  });
}

// The length is already known from inner, so no body function is needed; an empty inner gives a
// Value-length of 0 and nothing after it.
bool wLengthData(const Value& v, Writer& w) {
  writeValueLength(w, v.inner.n);
  w.put(v.inner.p, v.inner.n);
  return true;
}

bool wDisposition(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (x.token)
      o.put(x.token);
    else if (!writeText(o, x.text))
      return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wApplicationId(const Value& v, Writer& w) {
  if (isText(v)) return wText(v, w);
  // Tested before the number, which is ignored when the token is 0x80.
  if (v.token == 0x80) {
    w.put(0x80);
    return true;
  }
  writeInteger(w, v.number);
  return true;
}

bool wWarnCode(const Value& v, Writer& w) {
  if (v.number > 127) return false;
  if (!v.text.p) return wShort(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeShortInteger(o, static_cast<uint8_t>(x.number));
    if (!writeText(o, x.text)) return false;
    // The closing Long-integer is optional, and a number2 of 0 leaves it out.
    if (x.number2) writeLongInteger(o, x.number2);
    return true;
  });
}

bool wWarning(const Value& v, Writer& w) {
  if (v.number > 127) return false;
  if (!v.text.p) return wShort(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeShortInteger(o, static_cast<uint8_t>(x.number));
    return writeText(o, x.text) && writeText(o, x.text2);
  });
}

bool wFieldName(const Value& v, Writer& w) { return isText(v) ? wText(v, w) : wShort(v, w); }

bool wPragma(const Value& v, Writer& w) {
  if (isShort(v)) return wToken(v, w);
  writeValueLength(w, v.params.n);
  w.put(v.params.p, v.params.n);
  return true;
}

bool wRange(const Value& v, Writer& w) {
  if (v.number > 0xFFFFFFFFu || v.number2 > 0xFFFFFFFFu) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    writeUintvar(o, static_cast<uint32_t>(x.number));
    // Token 0x80 with 500 and 999 gives the body 80 83 74 87 67; with a number2 of 0 it stops
    // after 83 74.
    if (x.token == 0x80 && x.number2) writeUintvar(o, static_cast<uint32_t>(x.number2));
    return true;
  });
}

// The token selects the number's encoding: 0x80 a Long-integer, 0x81 an Integer-value. Token 0x81
// with 60 gives 02 81 BC.
bool wTime(const Value& v, Writer& w) {
  if (v.token != 0x80 && v.token != 0x81) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    if (x.token == 0x80)
      writeLongInteger(o, x.number);
    else
      writeInteger(o, x.number);
    return true;
  });
}

bool wExpect(const Value& v, Writer& w) {
  if (isShort(v)) return wToken(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (!writeText(o, x.text) || !writeText(o, x.text2)) return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wTransferCoding(const Value& v, Writer& w) {
  if (!v.number2) return isText(v) ? wText(v, w) : wToken(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (!textOr(x, o, false)) return false;
    o.put(0x80);
    writeUintvar(o, static_cast<uint32_t>(x.number2));
    return true;
  });
}

bool wVersion(const Value& v, Writer& w) {
  // Without a token the value is bare, a text or a short integer; with one it takes the general
  // form, where a text comes before the number and a number of 0 is left out.
  if (!v.token) return isText(v) ? wText(v, w) : wShort(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    if (x.text.p) return writeText(o, x.text);
    if (x.number) writeShortInteger(o, static_cast<uint8_t>(x.number & 0x7F));
    return true;
  });
}

bool wIfRange(const Value& v, Writer& w) { return isText(v) ? wText(v, w) : wDate(v, w); }

bool wCookie(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (x.text.p) {
      if (!writeText(o, x.text)) return false;
    } else {
      writeShortInteger(o, static_cast<uint8_t>(x.number & 0x7F));
    }
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wQValue(const Value& v, Writer& w) {
  if (v.number > 0xFFFFFFFFu) return false;
  writeUintvar(w, static_cast<uint32_t>(v.number));
  return true;
}

bool wNoValue(const Value&, Writer& w) {
  w.put(0);
  return true;
}

bool wTextValue(const Value& v, Writer& w) {
  // An empty text counts as no token and is quoted, giving 22 00. A bare 00 would make readParam
  // choose Integer instead of TextValue.
  bool token = v.text.n > 0;
  for (uint32_t i = 0; i < v.text.n && token; ++i) {
    const uint8_t b = v.text.p[i];
    token = isTokenChar(b);
  }
  return token ? wText(v, w) : wQuoted(v, w);
}

// The charset form of an Encoded-string-value: the charset, then the text to
// the end of the length, any octet allowed (UTF-16 holds NULs), a Quote
// before a first octet of 0x7F and above, one NUL.
bool charsetForm(const Value& x, Writer& o) {
  if (x.charsetForm == kCharsetNamed) {
    if (x.text2.n == 0 || !writeText(o, x.text2)) return false;
  } else {
    writeInteger(o, static_cast<uint64_t>(x.charset));
  }
  // writeText cannot be used here, as it refuses NULs. The UTF-16 octets 00 41 go out as 00 41 00,
  // and the Value-length, not the first NUL, tells where the text ends.
  if (x.text.n > 0 && x.text.p[0] >= 0x7F) o.put(0x7F);
  o.put(x.text.p, x.text.n);
  o.put(0);
  return true;
}

bool wEncodedString(const Value& v, Writer& w) {
  if (v.charsetForm == kCharsetNone) return wText(v, w);
  return lengthForm(v, w, charsetForm);
}

bool wFrom(const Value& v, Writer& w) {
  if (v.token != 0x80 && v.token != 0x81) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    // Token 0x81 stands alone, making the whole value 01 81; after 0x80 comes an encoded string,
    // with a Value-length of its own if it names a charset.
    return x.token == 0x81 || wEncodedString(x, o);
  });
}

bool wMmsUri(const Value& v, Writer& w) {
  if (isText(v)) return wText(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeInteger(o, x.number2);
    return writeText(o, x.text);
  });
}

bool wMmsStatus(const Value& v, Writer& w) {
  if (isShort(v)) return wToken(v, w);
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeInteger(o, x.number2);
    // The token is checked here, after the index is already in o, so a bad one fails the body part
    // way.
    return wToken(x, o);
  });
}

bool wIndexedText(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeInteger(o, x.number2);
    return wEncodedString(x, o);
  });
}

// The index in number2 comes first as an Integer-value, then the date in number as a Long-integer.
bool wSentDate(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    writeInteger(o, x.number2);
    writeLongInteger(o, x.number);
    return true;
  });
}

bool wFlags(const Value& v, Writer& w) {
  if (v.token < 0x80) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    return wEncodedString(x, o);
  });
}

bool wCount(const Value& v, Writer& w) {
  if (v.token < 0x80) return false;
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    o.put(x.token);
    writeInteger(o, x.number);
    return true;
  });
}

bool wElement(const Value& v, Writer& w) {
  return lengthForm(v, w, [](const Value& x, Writer& o) {
    if (!writeText(o, x.text)) return false;
    o.put(x.params.p, x.params.n);
    return true;
  });
}

bool wOpaque(const Value& v, Writer& w) {
  // readValue needs at least one octet, so an empty span could not be read back.
  if (v.span.n == 0) return false;
  w.put(v.span.p, v.span.n);
  return true;
}

// One writer per grammar, in the order of Grammar.
constexpr Body kWriters[] = {
    wOpaque,          // Opaque
    wText,            // Text
    wQuoted,          // QuotedString
    wInteger,         // Integer
    wDate,            // Date
    wShort,           // ShortInteger
    wTokenOrText,     // TokenOrText
    wMedia,           // Media
    numberOrTextQ,    // Charset
    wEncoding,        // Encoding
    numberOrTextQ,    // Language
    wCacheControl,    // CacheControl
    wChallenge,       // Challenge
    wCredentials,     // Credentials
    wContentRange,    // ContentRange
    wLengthData,      // LengthData
    wDisposition,     // Disposition
    wApplicationId,   // ApplicationId
    wApplicationId,   // AcceptApplication
    wWarnCode,        // WarnCode
    wWarning,         // Warning
    wTokenOrText,     // Method
    wFieldName,       // FieldName
    wPragma,          // Pragma
    wRange,           // Range
    wTime,            // RetryAfter
    wExpect,          // Expect
    wTransferCoding,  // TransferCoding
    wVersion,         // Version
    wIfRange,         // IfRange
    wCookie,          // Cookie
    wQValue,          // QValue
    wNoValue,         // NoValue
    wTextValue,       // TextValue
    wToken,           // Token
    wEncodedString,   // EncodedString
    wFrom,            // MmsFrom
    wTime,            // MmsTime
    wMmsUri,          // MmsUri
    wMmsStatus,       // MmsStatus
    wIndexedText,     // MmsIndexedText
    wIndexedText,     // MmsSentBy
    wSentDate,        // MmsSentDate
    wFlags,           // MmsFlags
    wCount,           // MmsCount
    wElement,         // MmsElement
    wShort,           // MmsField
};
// This checks the count, not the order: two swapped rows would still compile and write values
// under the wrong grammar. A new Grammar entry needs its row at the same position here and in
// kReaders.
static_assert(sizeof kWriters / sizeof kWriters[0] == static_cast<size_t>(Grammar::Count), "a writer per grammar");

}  // namespace

bool writeValue(Grammar g, const Value& v, Writer& w) {
  if (g >= Grammar::Count) return false;
  Writer probe;
  if (!kWriters[static_cast<size_t>(g)](v, probe)) return false;
  return kWriters[static_cast<size_t>(g)](v, w);
}

bool writeField(const FieldDef& def, const Value& v, Writer& w) {
  Writer probe;
  if (!kWriters[static_cast<size_t>(def.grammar)](v, probe)) return false;
  // Put after the trial run, since a header octet without a value would make Walker::next take the
  // next field's octets as the value. Code 0x11 becomes 0x91, and the walker masks it back with
  // 0x7F.
  w.put(static_cast<uint8_t>(0x80 | def.code));
  return kWriters[static_cast<size_t>(def.grammar)](v, w);
}

bool writeParam(Writer& w, const Param& p) {
  if (p.def) {
    Writer probe;
    if (!writeValue(p.def->grammar, p.value, probe)) return false;
    writeShortInteger(w, p.def->code);
    return writeValue(p.def->grammar, p.value, w);
  }
  // An empty name would leave a lone NUL where readParam looks for a name or a code.
  if (p.name.n == 0) return false;
  Writer probe;
  // Name and text value are both tried before w is touched; a number needs no trial because
  // wInteger's path has no failure.
  if (!writeText(probe, p.name) || (p.value.form == kFormText && !wTextValue(p.value, probe))) return false;
  writeText(w, p.name);
  if (p.value.form == kFormText) return wTextValue(p.value, w);
  writeInteger(w, p.value.number);
  return true;
}

}  // namespace wapstack::wsp
