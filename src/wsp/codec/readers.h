// The value readers of the header grammar, one per value grammar, each
// reading exactly the octets of one value into a Value of spans and numbers.
// Readers accept the forms senders are seen to use besides the strict
// grammar (a bare Long-integer charset, a uintvar integer, a missing Quote
// where the page allows it) and say so in notes. readValue (grammar.h) picks
// one by grammar; the codec's own decoders call them by name, inline.
//
// Every reader takes a fresh Value (Value v;) and fills the members its
// grammar names; on failure the cursor is where it was and the Value holds
// no meaning.
#pragma once

#include "wsp/codec/grammar.h"

namespace wapstack::wsp::readers {

using Reader = bool (*)(Cursor&, Value&, unsigned);

// Ends a successful read: the value's span from start to where c stands.
inline bool done(const Cursor& start, Cursor& c, const Cursor& at, Value& v) {
  v.span = {start.p, static_cast<uint32_t>(at.p - start.p)};
  c = at;
  return true;
}

// A Text-string: [Quote] text NUL; text without either.
inline bool text(Cursor& c, Span& out, uint16_t& notes, unsigned options) {
  if (!c.has(1)) return false;
  const uint8_t b = c.peek();
  Cursor t = c;
  uint16_t n = 0;
  if (b == 0x7F) {
    t.skip(1);
    n |= kNoteQuoted;
    if (t.has(2) && t.peek() < 0x80) n |= kNoteQuoteNeedless;
  } else if (b >= 0x80) {
    if (!(options & kReadLenientQuote)) return false;
    n |= kNoteQuoteMissing;
  } else if (!isTextOctet(b)) {
    return false;
  }
  const int32_t size = textSize(t);
  if (size < 0) return false;
  out = t.span(static_cast<uint32_t>(size) - 1);
  t.skip(static_cast<uint32_t>(size));
  notes |= n;
  c = t;
  return true;
}

// An Integer-value: a Short-integer, a Long-integer (taken up to 30
// octets), or a uintvar after 0x1F.
inline bool integer(Cursor& c, uint64_t& out, uint16_t& notes) {
  if (!c.has(1)) return false;
  const uint8_t b = c.peek();
  if (b >= 0x80) {
    out = b & 0x7Fu;
    c.skip(1);
    return true;
  }
  if (b <= 30) {
    if (!c.has(1u + b)) return false;
    bool overflow = false;
    out = bigEndian({c.p + 1, b}, overflow);
    if (overflow) notes |= kNoteOverflow;
    if (b == 0) notes |= kNoteLongForm;
    c.skip(1u + b);
    return true;
  }
  if (b == 0x1F) {
    Cursor t = c;
    t.skip(1);
    uint32_t v = 0;
    if (!readUintvar(t, v)) return false;
    out = v;
    notes |= kNoteLongForm;
    c = t;
    return true;
  }
  return false;
}

// The rest of a general form: nothing, or a Q-value.
inline void optionalQ(Cursor& in, Value& v) {
  if (in.left == 0) return;
  uint32_t q = 0;
  if (!readUintvar(in, q)) {
    v.notes |= kNoteInnerBad;
    return;
  }
  v.number2 = q;
  if (in.left) v.notes |= kNoteLengthLeft;
}

inline void leftover(const Cursor& in, Value& v) {
  if (in.left) v.notes |= kNoteLengthLeft;
}

// ---- WSP grammars ----

inline bool readOpaque(Cursor& c, Value& v, unsigned) {
  const int32_t n = valueSize(c);
  if (n < 0) return false;
  Cursor at = c;
  at.skip(static_cast<uint32_t>(n));
  v.form = c.peek() >= 0x80 ? kFormShort : c.peek() <= 0x1F ? kFormLength : kFormText;
  return done(c, c, at, v);
}

inline bool readText(Cursor& c, Value& v, unsigned o) {
  Cursor t = c;
  if (!text(t, v.text, v.notes, o)) return false;
  v.form = kFormText;
  return done(c, c, t, v);
}

inline bool readQuoted(Cursor& c, Value& v, unsigned o) {
  Cursor t = c;
  const bool quoted = t.has(1) && t.peek() == 0x22;
  if (quoted) t.skip(1);
  if (!text(t, v.text, v.notes, o)) return false;
  if (quoted && v.text.n > 0 && v.text.p[v.text.n - 1] == '"') {
    --v.text.n;
    v.notes |= kNoteTrailingQuote;
  }
  v.form = kFormText;
  return done(c, c, t, v);
}

inline bool readInteger(Cursor& c, Value& v, unsigned) {
  Cursor t = c;
  if (!integer(t, v.number, v.notes)) return false;
  v.form = c.peek() >= 0x80 ? kFormShort : kFormLength;
  return done(c, c, t, v);
}

inline bool readDate(Cursor& c, Value& v, unsigned o) {
  if (!readInteger(c, v, o)) return false;
  if (v.form == kFormShort) v.notes |= kNoteLongForm;  // a Date-value is a Long-integer
  return true;
}

inline bool readShort(Cursor& c, Value& v, unsigned) {
  if (!c.has(1) || c.peek() < 0x80) return false;
  Cursor t = c;
  v.number = t.peek() & 0x7Fu;
  v.form = kFormShort;
  t.skip(1);
  return done(c, c, t, v);
}

// A token octet, its value the octet itself.
inline bool readToken(Cursor& c, Value& v, unsigned) {
  if (!c.has(1) || c.peek() < 0x80) return false;
  Cursor t = c;
  v.number = t.peek();
  v.form = kFormShort;
  t.skip(1);
  return done(c, c, t, v);
}

inline bool readTokenOrText(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readToken(c, v, o);
  return readText(c, v, o & ~kReadLenientQuote);
}

// The first two forms of most values: one octet of 0x80 and above (read by
// shortForm) or a text. 1 read, 0 failed, -1 neither: a general form follows.
inline int shortOrText(Cursor& c, Value& v, unsigned o, Reader shortForm) {
  if (!c.has(1)) return 0;
  if (c.peek() >= 0x80) return shortForm(c, v, o) ? 1 : 0;
  if (isTextOctet(c.peek())) return readText(c, v, 0) ? 1 : 0;
  return -1;
}

// Inside a general form: a token octet (into number) or a text.
inline bool octetOrText(Cursor& in, Value& v) {
  if (in.peek() < 0x80) return text(in, v.text, v.notes, 0);
  v.number = in.peek();
  in.skip(1);
  return true;
}

// A general form's inner octets and the cursor past the whole value.
inline bool general(Cursor& c, Cursor& inner, Value& v) {
  if (!c.has(1) || c.peek() > 0x1F) return false;
  if (!readLength(c, inner)) return false;
  v.inner = inner.span(inner.left);
  v.form = kFormLength;
  return true;
}

inline bool readMedia(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readShort); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  const uint8_t m = in.peek();
  if (m >= 0x80) {
    v.number = m & 0x7Fu;
    in.skip(1);
  } else if (isTextOctet(m)) {
    if (!text(in, v.text, v.notes, 0)) return false;
  } else if (m <= 30) {
    if (!integer(in, v.number, v.notes)) return false;  // a registered two-octet media number
  } else {
    return false;
  }
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

// Accept-Charset and the languages: a short number, a text, or a general
// form holding a token text or an Integer-value and a q-value. Senders also
// put a bare Long-integer in the length ("02 07 EA" for big5): when the
// content is no Integer-value, all of it is the number.
inline bool readNumberOrText(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readShort); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  Cursor inner = in;
  if (in.peek() >= 0x20 && in.peek() < 0x80 && text(inner, v.text, v.notes, 0)) {
    optionalQ(inner, v);
  } else if (integer(inner, v.number, v.notes)) {
    optionalQ(inner, v);
  } else {
    bool overflow = false;
    v.number = bigEndian(in.span(in.left), overflow);
    v.notes |= kNoteLongForm | (overflow ? kNoteOverflow : 0);
  }
  return done(c, c, t, v);
}

inline bool readEncoding(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readToken); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (!octetOrText(in, v)) return false;
  optionalQ(in, v);
  return done(c, c, t, v);
}

inline bool readCacheControl(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readToken); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  const uint8_t d = in.peek();
  if (d >= 0x80) {
    v.token = d;
    in.skip(1);
    v.params = in.span(in.left);
    if (d == 0x82 || d == 0x83 || d == 0x84 || d == 0x8B) {  // delta seconds follow
      Cursor arg = in;
      if (integer(arg, v.number2, v.notes))
        leftover(arg, v);
      else
        v.notes |= kNoteInnerBad;
    }
  } else if (d >= 0x20) {
    // A cache extension: a token and a value (a text or an integer).
    if (!text(in, v.text, v.notes, 0)) return false;
    if (in.left) {
      if (isTextOctet(in.peek())) {
        if (!text(in, v.text2, v.notes, 0)) v.notes |= kNoteInnerBad;
      } else if (!integer(in, v.number2, v.notes)) {
        v.notes |= kNoteInnerBad;
      }
      leftover(in, v);
    }
  } else {
    return false;
  }
  return done(c, c, t, v);
}

inline bool readChallenge(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (in.peek() == 0x80) {
    v.token = 0x80;
    in.skip(1);
  } else if (!text(in, v.text2, v.notes, 0)) {
    return false;
  }
  if (!text(in, v.text, v.notes, 0)) return false;
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

inline bool readCredentials(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (in.peek() == 0x80) {
    v.token = 0x80;
    in.skip(1);
    if (!text(in, v.text, v.notes, 0) || !text(in, v.text2, v.notes, 0)) return false;
    leftover(in, v);
  } else {
    if (!text(in, v.text2, v.notes, 0)) return false;
    v.params = in.span(in.left);
  }
  return done(c, c, t, v);
}

inline bool readContentRange(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v)) return false;
  uint32_t first = 0, length = 0;
  if (!readUintvar(in, first) || !in.has(1)) return false;
  v.number = first;
  if (in.peek() == 0x80) {
    v.token = 0x80;
    in.skip(1);
  } else {
    if (!readUintvar(in, length)) return false;
    v.number2 = length;
  }
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readLengthData(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v)) return false;
  return done(c, c, t, v);
}

inline bool readDisposition(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (in.peek() >= 0x80) {
    v.token = in.peek();
    in.skip(1);
  } else if (!text(in, v.text, v.notes, 0)) {
    return false;
  }
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

inline bool readApplicationId(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readShort); r >= 0) return r == 1;
  if (c.peek() == 0x1F) return false;
  return readInteger(c, v, o);  // an App-assigned-code as a Long-integer
}

inline bool readAcceptApplication(Cursor& c, Value& v, unsigned o) {
  if (!readApplicationId(c, v, o)) return false;
  if (v.span.p[0] == 0x80) v.token = 0x80;  // Any-application
  return true;
}

inline bool readWarnCode(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readShort(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0 || in.peek() < 0x80) return false;
  v.number = in.peek() & 0x7Fu;
  in.skip(1);
  // The warn target (a text, or a host and port) and dates: read what can be.
  if (!text(in, v.text, v.notes, 0)) {
    if (in.left) v.notes |= kNoteInnerBad;
  } else if (in.left) {
    if (!integer(in, v.number2, v.notes)) v.notes |= kNoteInnerBad;
  }
  return done(c, c, t, v);
}

inline bool readWarning(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readShort(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0 || in.peek() < 0x80) return false;
  v.number = in.peek() & 0x7Fu;
  in.skip(1);
  if (!text(in, v.text, v.notes, 0) || !text(in, v.text2, v.notes, 0)) return false;
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readMethod(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readToken(c, v, o);
  return readText(c, v, 0);
}

inline bool readFieldName(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readShort(c, v, o);
  return readText(c, v, 0);
}

inline bool readPragma(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readToken(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

inline bool readRange(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  const uint8_t k = in.peek();
  in.skip(1);
  uint32_t a = 0, b = 0;
  if (k == 0x80) {
    if (!readUintvar(in, a)) return false;
    v.number = a;
    if (in.left) {
      if (!readUintvar(in, b)) return false;
      v.number2 = b;
    }
  } else if (k == 0x81) {
    if (!readUintvar(in, a)) return false;
    v.number = a;
  } else {
    return false;
  }
  v.token = k;
  leftover(in, v);
  return done(c, c, t, v);
}

// Value-length, token 0x80 (a date) or 0x81 (delta seconds), the number:
// Retry-After, and MMS's Expiry, Delivery-Time and Reply-Charging-Deadline.
inline bool readTimeValue(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  const uint8_t k = in.peek();
  if (k != 0x80 && k != 0x81) return false;
  in.skip(1);
  if (!integer(in, v.number, v.notes)) return false;
  v.token = k;
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readExpect(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readToken(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (!text(in, v.text, v.notes, 0) || !text(in, v.text2, v.notes, 0)) return false;
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

inline bool readTransferCoding(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readToken); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (!octetOrText(in, v)) return false;
  if (in.left) {  // Q-token 0x80 and a Q-value
    uint32_t q = 0;
    if (in.peek() == 0x80) {
      in.skip(1);
      if (readUintvar(in, q)) v.number2 = q;
      else v.notes |= kNoteInnerBad;
    } else {
      v.notes |= kNoteInnerBad;
    }
    leftover(in, v);
  }
  return done(c, c, t, v);
}

inline bool readVersion(Cursor& c, Value& v, unsigned o) {
  if (const int r = shortOrText(c, v, o, readShort); r >= 0) return r == 1;
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0 || in.peek() < 0x80) return false;
  v.token = in.peek();  // the code page
  in.skip(1);
  if (in.left) {
    if (in.peek() >= 0x80) {
      v.number = in.peek() & 0x7Fu;
      in.skip(1);
    } else if (!text(in, v.text, v.notes, 0)) {
      return false;
    }
  }
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readIfRange(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x20 && c.peek() < 0x80) return readText(c, v, 0);
  return readDate(c, v, o);
}

inline bool readCookie(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  if (in.peek() >= 0x80) {
    v.number = in.peek() & 0x7Fu;
    in.skip(1);
  } else if (!text(in, v.text, v.notes, 0)) {
    return false;
  }
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

inline bool readQValue(Cursor& c, Value& v, unsigned) {
  Cursor t = c;
  uint32_t q = 0;
  if (!readUintvar(t, q)) return false;
  v.number = q;
  v.form = kFormShort;
  return done(c, c, t, v);
}

inline bool readNoValue(Cursor& c, Value& v, unsigned) {
  if (!c.has(1) || c.peek() != 0) return false;
  Cursor t = c;
  t.skip(1);
  v.form = kFormText;
  return done(c, c, t, v);
}

inline bool readTextValue(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() == 0x22) return readQuoted(c, v, o);
  return readText(c, v, 0);
}

// ---- MMS grammars ----

// An Encoded-string-value: a Text-string, or Value-length Char-set
// Text-string. Inside a length the text ends where the length ends (UTF-16
// holds NULs); one terminating NUL is dropped.
inline bool readEncodedString(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() > 0x1F || c.peek() == 0) return readText(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  const uint8_t m = in.peek();
  if (m >= 0x80) {
    v.charsetForm = kCharsetNumber;
    v.charset = m & 0x7Fu;
    in.skip(1);
  } else if (m >= 0x20) {
    if (!text(in, v.text2, v.notes, 0) || v.text2.n == 0) return false;  // a charset by name
    v.charsetForm = kCharsetNamed;
  } else {
    uint64_t mib = 0;
    if (!integer(in, mib, v.notes) || mib > 0x7FFFFFFF) return false;
    v.charsetForm = kCharsetNumber;
    v.charset = static_cast<uint32_t>(mib);
  }
  if (in.has(1) && in.peek() == 0x7F) {
    in.skip(1);
    v.notes |= kNoteQuoted;
  }
  v.text = in.span(in.left);
  if (v.text.n > 0 && v.text.p[v.text.n - 1] == 0)
    --v.text.n;
  else
    v.notes |= kNoteNoNul;
  return done(c, c, t, v);
}

// An Encoded-string-value filling what remains of in.
inline bool innerString(Cursor& in, Value& v, unsigned o) {
  Value s;
  if (!readEncodedString(in, s, o)) return false;
  v.text = s.text;
  v.text2 = s.text2;
  v.charsetForm = s.charsetForm;
  v.charset = s.charset;
  v.notes |= s.notes;
  leftover(in, v);
  return true;
}

inline bool readFrom(Cursor& c, Value& v, unsigned o) {
  Cursor t = c, in;
  if (!general(t, in, v) || in.left == 0) return false;
  v.token = in.peek();
  in.skip(1);
  if (v.token == 0x80) {
    if (!innerString(in, v, o)) return false;
  } else if (v.token == 0x81) {
    leftover(in, v);
  } else {
    return false;
  }
  return done(c, c, t, v);
}

inline bool readMmsUri(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() > 0x1F || c.peek() == 0) return readText(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || !integer(in, v.number2, v.notes) || !text(in, v.text, v.notes, o)) return false;
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readMmsStatus(Cursor& c, Value& v, unsigned o) {
  if (!c.has(1)) return false;
  if (c.peek() >= 0x80) return readToken(c, v, o);
  Cursor t = c, in;
  if (!general(t, in, v) || !integer(in, v.number2, v.notes) || !in.has(1) || in.peek() < 0x80) return false;
  v.number = in.peek();
  in.skip(1);
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readIndexedText(Cursor& c, Value& v, unsigned o) {
  Cursor t = c, in;
  if (!general(t, in, v) || !integer(in, v.number2, v.notes) || !innerString(in, v, o)) return false;
  return done(c, c, t, v);
}

inline bool readSentBy(Cursor& c, Value& v, unsigned o) { return readIndexedText(c, v, o); }

inline bool readSentDate(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || !integer(in, v.number2, v.notes) || !integer(in, v.number, v.notes)) return false;
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readFlags(Cursor& c, Value& v, unsigned o) {
  Cursor t = c, in;
  if (!general(t, in, v) || !in.has(1) || in.peek() < 0x80) return false;
  v.token = in.peek();
  in.skip(1);
  if (!innerString(in, v, o)) return false;
  return done(c, c, t, v);
}

inline bool readCount(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || !in.has(1) || in.peek() < 0x80) return false;
  v.token = in.peek();
  in.skip(1);
  if (!integer(in, v.number, v.notes)) return false;
  leftover(in, v);
  return done(c, c, t, v);
}

inline bool readElement(Cursor& c, Value& v, unsigned) {
  Cursor t = c, in;
  if (!general(t, in, v) || !text(in, v.text, v.notes, 0)) return false;
  v.params = in.span(in.left);
  return done(c, c, t, v);
}

}  // namespace wapstack::wsp::readers
