/*
 * Converts parsed push records into ordered key/value lists and renders such lists as JSON. The
 * build functions append to a PutList without copying text, so the record and header values must
 * outlive it; putsToJson then walks the list in order. splitPushPdu stands apart: it locates the
 * headers and body of a raw PDU, also without copying.
 */
#include "push/push_puts.h"

#include <cstdio>

#include "common/utf8_scan.h"

namespace wapstack::push {
namespace {

// The number a value text denotes in base 16, up to the first other byte.
int64_t hexValue(const char* text) {
  if (!text) return 0;
  const char* s = text;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  uint64_t v = 0;
  for (; *s; ++s) {
    char c = *s;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    // Each digit shifts the earlier ones up by four bits: "5f" gives 5 * 16 + 15 = 95. Beyond 16
    // digits only the low 64 bits remain.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

}  // namespace

void appendJsonString(std::string& out, const char* text) {
  out += '"';
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::char_traits<char>::length(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') {
      out += '\\';
      out += c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : c == '\b' ? 'b' : 'f';
      ++i;
    } else if (c < 0x20) {
      // Six characters and the terminator fit: 0x1B becomes a backslash followed by u001b.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else {
      uint32_t cp = 0;
      size_t bad = 0;
      // A zero length marks ill-formed input, and bad then says how many bytes to step over.
      // Well-formed sequences are copied unescaped.
      size_t len = utf8Scan(s + i, n - i, &cp, &bad);
      if (len == 0) {  // one U+FFFD per maximal ill-formed subpart, as Java receives it
        out += "\xEF\xBF\xBD";
        i += bad;
      } else {
        out.append(text + i, len);
        i += len;
      }
    }
  }
  out += '"';
}

void buildSlPuts(const SLNode& node, PutList& out) {
  out.text("href", node.href);
  out.text("content", node.content);
  out.number("charset", asLong(node.charset));
  out.number("action", asLong(node.action));
}

void buildSiPuts(const SINode& node, PutList& out) {
  out.text("href", node.href);
  out.text("si_id", node.siId);
  out.text("content", node.content);
  out.number("charset", asLong(node.charset));
  // Zero means no date was set, so the key is left out. asLong keeps dates past January 2038
  // positive: the 32-bit pattern 0x80000000 becomes 2147483648.
  if (node.created != 0) out.number("created", asLong(node.created));
  if (node.expires != 0) out.number("si_expires", asLong(node.expires));
  out.number("action", asLong(node.action));
}

void appendCoHeaderPuts(const CoHeaderField* fields, size_t count, PutList& out) {
  if (!fields) return;
  size_t emitted = 0;
  // The cap counts kept fields, not puts. Five flag fields would make ten puts, which with the two
  // Invalidate URIs still fit the list's 16 places.
  for (size_t i = 0; i < count && emitted < 5; ++i) {
    const CoHeaderField& f = fields[i];
    switch (f.fieldNumber) {
      case 0x30: out.string("ContentUri", f.value); break;
      case 0x0E: out.string("ContentLocation", f.value); break;
      case 0x12: out.number("Date", hexValue(f.value)); break;
      case 0x31: out.string("InitiatorUri", f.value); break;
      case 0x34: {
        // Bit 0 and bit 1 are reported separately: "2" gives Authenticated 0 and Trusted 1.
        int64_t flag = hexValue(f.value);
        out.number("Authenticated", flag & 0x01);
        out.number("Trusted", (flag & 0x02) ? 1 : 0);
        break;
      }
      // Continues the for loop, thereby skipping the increment after the switch.
      default: continue;  // not a kept field: does not count
    }
    ++emitted;
  }
}

void buildCoPuts(const CONode& node, const CoHeaderField* fields, size_t count, PutList& out) {
  appendCoHeaderPuts(fields, count, out);
  out.string("InvalidateObjectUri", node.objectUri);
  out.string("InvalidateServiceUri", node.serviceUri);
}

bool splitPushPdu(const uint8_t* data, int32_t length, PushPdu& out) {
  // Two leading bytes and at least one length byte are required.
  if (!data || length < 3) return false;
  // Five bytes carry up to 35 bits: read them in 64 so a length of 2^32 or
  // more cannot wrap to a small one.
  uint64_t value = 0;
  int32_t off = 2;
  for (;;) {
    // Offsets 2 to 6 are the five permitted length bytes; a continuation bit on the fifth ends in
    // failure here.
    if (off >= length || off > 6) return false;
    uint8_t b = data[off++];
    // Seven bits per byte, high part first: 0x81 0x00 gives 1 * 128 + 0 = 128.
    value = (value << 7) | (b & 0x7Fu);
    if (!(b & 0x80)) break;
  }
  // Checked before narrowing, so the cast and the body length below cannot go out of range.
  // Equality is allowed and leaves an empty body.
  if (value > static_cast<uint64_t>(length - off)) return false;
  const auto headerLength = static_cast<int32_t>(value);
  out.headers = data + off;
  out.headerLength = headerLength;
  out.body = data + off + headerLength;
  out.bodyLength = length - off - headerLength;
  return true;
}

std::string putsToJson(const PutList& puts, const std::string& extraMembers) {
  std::string out = "{";
  for (size_t i = 0; i < puts.count; ++i) {
    const Put& p = puts.items[i];
    if (i) out += ',';
    appendJsonString(out, p.key);
    out += ':';
    switch (p.kind) {
      case PutKind::TextBytes: appendJsonString(out, p.text ? p.text : ""); break;
      case PutKind::String:
        if (p.text) appendJsonString(out, p.text);
        else out += "null";
        break;
      case PutKind::Long: out += std::to_string(p.number); break;
    }
  }
  // Added verbatim, so the caller must supply valid JSON members; the comma is needed only after
  // at least one put.
  if (!extraMembers.empty()) {
    if (puts.count) out += ',';
    out += extraMembers;
  }
  out += '}';
  return out;
}

}  // namespace wapstack::push
