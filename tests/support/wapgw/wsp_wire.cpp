/*
 * Decodes the WSP requests a client sends and encodes the answers, all on plain byte vectors. The
 * parsers move an index through the PDU, check each length against the bytes left before slicing,
 * and give nullopt when a check fails. The builders append to a fresh vector and put each length
 * before what it counts. Callers compose them: results of contentType and the hdr functions go
 * into reply and push, and results of capability, joined together, go into connectReply.
 */
#include "wapgw/wsp_wire.h"

#include <cstring>
#include <utility>

namespace wapgw::wsp {
namespace {

// Does no bounds check: from + n must lie within b, which callers have to establish first.
Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

// Steps over one encoded value (WSP general form) at `at`.
bool skipValue(const Bytes& h, size_t& at) {
  if (at >= h.size()) return false;
  uint8_t b = h[at];
  // A set top bit marks a value that is complete in one byte.
  if (b >= 0x80) {
    ++at;
    return true;
  }
  // Values 0 to 30 are the length itself, and 31 says that a uintvar length follows. The bytes 03
  // 61 62 63 move `at` by 4.
  if (b <= 30 || b == 31) {
    ++at;
    uint32_t len = b;
    if (b == 31 && !readUintvar(h, at, len)) return false;
    // Compared with the bytes left, not as at + len, so a huge length cannot wrap around.
    if (len > h.size() - at) return false;
    at += len;
    return true;
  }
  while (at < h.size() && h[at] != 0) ++at;
  // Anything else is text up to a NUL. Text that reaches the end without one is refused.
  if (at >= h.size()) return false;
  ++at;
  return true;
}

// Ends at a NUL or at `end`, whichever comes first, so an unterminated last string is accepted and
// a missing one reads as empty.
std::string textAt(const Bytes& h, size_t& at, size_t end) {
  std::string s;
  while (at < end && h[at] != 0) s += static_cast<char>(h[at++]);
  if (at < end) ++at;  // the NUL
  return s;
}

void appendText(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// The counterpart of the length cases in skipValue: 30 is written as 1E, 31 as 1F 1F, and 200 as
// 1F 81 48.
void appendValueLength(Bytes& out, size_t n) {
  if (n <= 30) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(31);
    putUintvar(out, static_cast<uint32_t>(n));
  }
}

}  // namespace

std::optional<Connect> parseConnect(const Bytes& pdu) {
  size_t at = 0;
  if (pdu.size() < 2 || pdu[0] != kConnect) return std::nullopt;
  Connect c;
  c.version = pdu[1];
  at = 2;
  uint32_t capLen = 0, hdrLen = 0;
  if (!readUintvar(pdu, at, capLen) || !readUintvar(pdu, at, hdrLen)) return std::nullopt;
  // The first test must come first: it guarantees that the subtraction in the second does not go
  // below zero.
  if (capLen > pdu.size() - at || hdrLen > pdu.size() - at - capLen) return std::nullopt;
  size_t end = at + capLen;
  while (at < end) {
    uint32_t len = 0;
    // The length counts the identifier byte too, so zero is malformed.
    if (!readUintvar(pdu, at, len) || len == 0 || len > end - at) return std::nullopt;
    // For 03 80 8F 00 the length is 3, the id 0 and the value 8F 00.
    c.caps.push_back({static_cast<uint8_t>(pdu[at] & 0x7F), slice(pdu, at + 1, len - 1)});
    at += len;
  }
  c.headers = slice(pdu, at, hdrLen);
  return c;
}

std::optional<uint32_t> capUintvar(const Capability& c) {
  size_t at = 0;
  uint32_t v = 0;
  if (!readUintvar(c.value, at, v)) return std::nullopt;
  return v;
}

// A Post carries its header length right after the URI length, ahead of the URI itself. A Get has
// no header length, so everything after the URI is headers.
std::optional<MethodRequest> parseMethod(const Bytes& pdu) {
  if (pdu.empty() || (pdu[0] != kGet && pdu[0] != kPost)) return std::nullopt;
  MethodRequest r;
  r.method = pdu[0];
  size_t at = 1;
  uint32_t uriLen = 0, hdrLen = 0;
  if (!readUintvar(pdu, at, uriLen)) return std::nullopt;
  if (r.method == kPost && !readUintvar(pdu, at, hdrLen)) return std::nullopt;
  if (uriLen > pdu.size() - at) return std::nullopt;
  r.uri.assign(pdu.begin() + static_cast<long>(at), pdu.begin() + static_cast<long>(at + uriLen));
  at += uriLen;
  if (r.method == kGet) {
    r.headers = slice(pdu, at, pdu.size() - at);
    return r;
  }
  if (hdrLen > pdu.size() - at) return std::nullopt;
  size_t end = at + hdrLen;
  size_t ct = at;
  // The Post header length includes the content type. skipValue checks only against the whole PDU,
  // so ct > end catches a content type that runs on into the body.
  if (!skipValue(pdu, ct) || ct > end) return std::nullopt;
  r.contentType = slice(pdu, at, ct - at);
  r.headers = slice(pdu, ct, end - ct);
  r.body = slice(pdu, end, pdu.size() - end);
  return r;
}

// Walks the fields one at a time, since a 0x87 inside another field's value must not be taken for
// a name. A malformed field before Authorization ends the search with nullopt.
std::optional<Credentials> basicCredentials(const Bytes& h) {
  size_t at = 0;
  while (at < h.size()) {
    uint8_t b = h[at];
    if (b == 0x87) {  // Authorization: value length, 0x80 Basic, user, password
      size_t v = at + 1;
      if (v >= h.size()) return std::nullopt;
      uint32_t len = h[v++];
      if (len == 31) {
        if (!readUintvar(h, v, len)) return std::nullopt;
      } else if (len > 30) {
        return std::nullopt;
      }
      // The order matters: h[v] may be read only once len is known to be at least 1 and to fit in
      // the bytes left.
      if (len < 1 || len > h.size() - v || h[v] != 0x80) return std::nullopt;
      size_t end = v + len;
      ++v;
      Credentials c;
      c.user = textAt(h, v, end);
      c.password = textAt(h, v, end);
      return c;
    }
    // A one-byte field name, followed by one value to step over.
    if (b >= 0x80) {
      ++at;
      if (!skipValue(h, at)) return std::nullopt;
    } else if (b == 127) {
      at += 2;
    } else if (b >= 1 && b <= 31) {
      ++at;
    } else {
      while (at < h.size() && h[at]) ++at;  // a textual name
      // Steps over the NUL. If the name had none, `at` is now past the end and skipValue fails.
      ++at;
      if (!skipValue(h, at)) return std::nullopt;
    }
  }
  return std::nullopt;
}

Bytes contentType(const std::string& type) {
  static const std::pair<const char*, uint8_t> known[] = {
      {"text/html", 0x02},
      {"text/plain", 0x03},
      {"text/vnd.wap.wml", 0x08},
      {"application/vnd.wap.wmlc", 0x14},
      {"application/vnd.wap.sic", 0x2E},
      {"application/vnd.wap.slc", 0x30},
      {"application/octet-stream", 0x5A},
  };
  // Needs an exact match: "text/html" becomes the single byte 82, but the same type with a
  // parameter or in capitals is sent as text.
  for (const auto& [name, code] : known)
    if (type == name) return {static_cast<uint8_t>(0x80 | code)};
  Bytes out;
  appendText(out, type);
  return out;
}

namespace hdr {

Bytes location(const std::string& url) {
  Bytes out{0x9C};  // Location
  appendText(out, url);
  return out;
}

Bytes wwwAuthenticateBasic(const std::string& realm) {
  Bytes out{0xAD};  // WWW-Authenticate: value length, 0x80 Basic, realm
  // The 2 covers the 0x80 byte and the closing NUL: realm "test" gives AD 06 80, the four letters
  // and 00.
  appendValueLength(out, realm.size() + 2);
  out.push_back(0x80);
  appendText(out, realm);
  return out;
}

Bytes contentLength(uint32_t n) {
  Bytes out{0x8D};
  // Values below 128 fit in one byte with the top bit set, so 6 is sent as 8D 86.
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(0x80 | n));
    return out;
  }
  Bytes v;
  // Inserting at the front puts the high byte first: 300 gives 8D 02 01 2C. As n is at least 128
  // here, v has one to four bytes.
  for (uint32_t x = n; x; x >>= 8) v.insert(v.begin(), static_cast<uint8_t>(x));
  out.push_back(static_cast<uint8_t>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

Bytes text(const std::string& name, const std::string& value) {
  Bytes out;
  appendText(out, name);
  appendText(out, value);
  return out;
}

}  // namespace hdr

// The length covers content type and headers together, with the content type first. The body has
// no length; it runs to the end of the PDU.
Bytes reply(uint8_t status, const Bytes& ct, const Bytes& headers, const Bytes& body) {
  Bytes out{kReply, status};
  putUintvar(out, static_cast<uint32_t>(ct.size() + headers.size()));
  out.insert(out.end(), ct.begin(), ct.end());
  out.insert(out.end(), headers.begin(), headers.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The form parseConnect reads: the length is one more than the value's size, for the identifier
// byte.
Bytes capability(uint8_t id, const Bytes& value) {
  Bytes out;
  putUintvar(out, static_cast<uint32_t>(value.size() + 1));
  out.push_back(static_cast<uint8_t>(0x80 | id));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// Both lengths come before both blocks, so caps must already be encoded by capability.
Bytes connectReply(uint32_t sessionId, const Bytes& caps, const Bytes& headers) {
  Bytes out{kConnectReply};
  putUintvar(out, sessionId);
  putUintvar(out, static_cast<uint32_t>(caps.size()));
  putUintvar(out, static_cast<uint32_t>(headers.size()));
  out.insert(out.end(), caps.begin(), caps.end());
  out.insert(out.end(), headers.begin(), headers.end());
  return out;
}

Bytes redirect(uint8_t flags, uint8_t bearer, uint32_t ip, uint16_t port) {
  // One address: bearer type and port included, 4 address bytes.
  return {kRedirect,
          flags,
          0xC4,
          bearer,
          static_cast<uint8_t>(port >> 8),
          static_cast<uint8_t>(port),
          static_cast<uint8_t>(ip >> 24),
          static_cast<uint8_t>(ip >> 16),
          static_cast<uint8_t>(ip >> 8),
          static_cast<uint8_t>(ip)};
}

Bytes disconnect(uint32_t sessionId) {
  Bytes out{kDisconnect};
  putUintvar(out, sessionId);
  return out;
}

// Laid out like a Reply without the status byte.
Bytes push(uint8_t type, const Bytes& ct, const Bytes& headers, const Bytes& body) {
  Bytes out{type};
  putUintvar(out, static_cast<uint32_t>(ct.size() + headers.size()));
  out.insert(out.end(), ct.begin(), ct.end());
  out.insert(out.end(), headers.begin(), headers.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace wapgw::wsp
