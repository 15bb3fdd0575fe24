/*
 * Turns WTP PDUs into bytes and back. Parsing takes the type from the first byte, checks the fixed
 * length for that type, then steps over a NAck's list and the optional TPIs, so that what is left
 * is the data. The builders of single PDUs share a three-byte head of flags and TID, then append
 * the fields of their kind and the payload. No state is kept between calls.
 */
#include "wapgw/wtp_wire.h"

#include <cstdarg>
#include <cstdio>

namespace wapgw::wtp {
namespace {

// A line written piece by piece as snprintf would; what does not fit is cut.
struct Line {
  char buf[160] = "";
  int n = 0;
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    // n counts what vsnprintf wanted to write, so it can pass 160 after a cut. From then on, or
    // after a negative error, further pieces are dropped, and the size left below cannot wrap.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return;
    va_list args;
    va_start(args, format);
    const int added = std::vsnprintf(buf + n, sizeof buf - static_cast<size_t>(n), format, args);
    va_end(args);
    n = added < 0 ? added : n + added;
  }
};

// Zero doubles as the mark of a type with no known layout, which parse rejects.
size_t fixedLength(uint8_t type) {
  switch (type) {
    case kResult:
    case kAck: return 3;
    case kInvoke:
    case kAbort:
    case kSegInvoke:
    case kSegResult:
    case kNAck: return 4;
    default: return 0;
  }
}

// Reads the TPIs from `at`; false when one runs past the end.
bool readTpis(const Bytes& d, size_t& at, Pdu& pdu) {
  for (;;) {
    if (at >= d.size()) return false;
    uint8_t first = d[at];
    size_t head = 1;
    size_t len = first & 3;
    // Bit 2 selects the long form, with the length in a byte of its own; the short form holds 0 to
    // 3 in the low bits. 0x94 means identity 2, long form, and another TPI behind it.
    if (first & 4) {
      if (at + 1 >= d.size()) return false;
      len = d[at + 1];
      head = 2;
    }
    if (at + head + len > d.size()) return false;
    const uint8_t* v = d.data() + at + head;
    uint8_t identity = (first >> 3) & 0x0F;
    if (identity == 3 && len >= 1) pdu.tpiPsn = v[0];
    if (identity == 2 && len >= 2 && v[0] == 4) {
      uint32_t group = 0;
      // Big-endian, at most four bytes after v[0], so the value fits 32 bits: 04 05 78 gives
      // 0x0578, or 1400.
      for (size_t i = 1; i < len && i < 5; ++i) group = (group << 8) | v[i];
      pdu.tpiMaxGroup = group;
    }
    at += head + len;
    if (!(first & 0x80)) return true;
  }
}

// The type sits in bits 3 to 6: an Invoke with gtr and ttr is 8 + 4 + 2 = 0x0E.
uint8_t headByte(uint8_t type, bool gtr, bool ttr, bool rid, bool con = false) {
  return static_cast<uint8_t>((con ? 0x80 : 0) | (type << 3) | (gtr ? 4 : 0) | (ttr ? 2 : 0) | (rid ? 1 : 0));
}

Bytes header(uint8_t b0, uint16_t tid) { return {b0, static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid)}; }

Bytes withData(Bytes head, const Bytes& data) {
  head.insert(head.end(), data.begin(), data.end());
  return head;
}

}  // namespace

const char* typeName(uint8_t type) {
  switch (type) {
    case kInvoke: return "Invoke";
    case kResult: return "Result";
    case kAck: return "Ack";
    case kAbort: return "Abort";
    case kSegInvoke: return "SegInvoke";
    case kSegResult: return "SegResult";
    case kNAck: return "NAck";
    default: return "?";
  }
}

std::optional<Pdu> parse(const Bytes& d) {
  if (d.empty()) return std::nullopt;
  Pdu p;
  p.type = (d[0] >> 3) & 0x0F;
  size_t fixed = fixedLength(p.type);
  if (fixed == 0 || d.size() < fixed) return std::nullopt;
  p.con = d[0] & 0x80;
  p.tid = static_cast<uint16_t>((d[1] << 8) | d[2]);
  // Bit 2 means Tve/Tok in an Ack and GTR elsewhere, while an Abort uses the low three bits as its
  // type and so has no RID.
  if (p.type == kAck) {
    p.tve = d[0] & 4;
  } else if (p.type == kAbort) {
    p.abortType = d[0] & 7;
  } else {
    p.gtr = d[0] & 4;
    p.ttr = d[0] & 2;
  }
  p.rid = p.type != kAbort && (d[0] & 1);
  size_t at = fixed;
  switch (p.type) {
    case kInvoke:
      p.version = d[3] >> 6;
      p.tidNew = d[3] & 0x20;
      p.userAck = d[3] & 0x10;
      p.tclass = d[3] & 3;
      break;
    case kAbort: p.abortReason = d[3]; break;
    case kSegInvoke:
    case kSegResult: p.psn = d[3]; break;
    case kNAck:
      // The fourth byte counts the PSNs, so their presence is checked before the copy; `at` then
      // moves past them, since the TPIs are read behind the list.
      if (d.size() < 4u + d[3]) return std::nullopt;
      p.missing.assign(d.begin() + 4, d.begin() + 4 + d[3]);
      at += d[3];
      break;
    default: break;
  }
  if (p.con && !readTpis(d, at, p)) return std::nullopt;
  p.data.assign(d.begin() + static_cast<long>(at), d.end());
  return p;
}

std::string describe(const Pdu& p) {
  Line line;
  line.add("%s tid=0x%04x", typeName(p.type), p.tid);
  if (p.type == kInvoke) line.add(" class=%u%s%s", p.tclass, p.tidNew ? " tidnew" : "", p.userAck ? " u/p" : "");
  if (p.type == kSegInvoke || p.type == kSegResult) line.add(" psn=%u", p.psn);
  if (p.type == kAbort) line.add(" type=%u reason=0x%02x", p.abortType, p.abortReason);
  if (p.type == kAck && p.tve) line.add(" tve/tok");
  if (p.type == kNAck) {
    line.add(" missing=");
    for (uint8_t m : p.missing) line.add("%u,", m);
  }
  if (p.gtr) line.add(" gtr");
  if (p.ttr) line.add(" ttr");
  if (p.rid) line.add(" rid");
  if (p.tpiPsn) line.add(" tpi-psn=%u", *p.tpiPsn);
  if (!p.data.empty()) line.add(" +%zu bytes", p.data.size());
  return line.buf;
}

Bytes invoke(uint16_t tid, uint8_t tclass, bool tidNew, bool userAck, const Bytes& data, bool rid, bool gtr,
             bool ttr) {
  Bytes h = header(headByte(kInvoke, gtr, ttr, rid), tid);
  h.push_back(static_cast<uint8_t>((tidNew ? 0x20 : 0) | (userAck ? 0x10 : 0) | (tclass & 3)));
  return withData(h, data);
}

Bytes result(uint16_t tid, bool gtr, bool ttr, bool rid, const Bytes& data) {
  return withData(header(headByte(kResult, gtr, ttr, rid), tid), data);
}

Bytes segResult(uint16_t tid, uint8_t psn, bool gtr, bool ttr, bool rid, const Bytes& data) {
  Bytes h = header(headByte(kSegResult, gtr, ttr, rid), tid);
  h.push_back(psn);
  return withData(h, data);
}

Bytes segInvoke(uint16_t tid, uint8_t psn, bool gtr, bool ttr, bool rid, const Bytes& data) {
  Bytes h = header(headByte(kSegInvoke, gtr, ttr, rid), tid);
  h.push_back(psn);
  return withData(h, data);
}

Bytes ack(uint16_t tid, bool tve, bool rid, std::optional<uint8_t> psn) {
  // The con bit announces the TPI: TID 0x8001 with PSN 2 and no other flags gives 98 80 01 19 02.
  Bytes h = header(static_cast<uint8_t>((psn ? 0x80 : 0) | (kAck << 3) | (tve ? 4 : 0) | (rid ? 1 : 0)), tid);
  if (psn) {
    h.push_back(0x19);  // PSN TPI, short form, one byte, no TPI after it
    h.push_back(*psn);
  }
  return h;
}

Bytes abort(uint16_t tid, uint8_t type, uint8_t reason) {
  Bytes h = header(static_cast<uint8_t>((kAbort << 3) | (type & 7)), tid);
  h.push_back(reason);
  return h;
}

Bytes nack(uint16_t tid, bool rid, const std::vector<uint8_t>& psns) {
  Bytes h = header(headByte(kNAck, false, false, rid), tid);
  // One byte holds the count, so more than 255 PSNs would not read back.
  h.push_back(static_cast<uint8_t>(psns.size()));
  h.insert(h.end(), psns.begin(), psns.end());
  return h;
}

Bytes concatenation(const std::vector<Bytes>& pdus) {
  // parse refuses this form, as a leading 0x00 reads as type 0.
  Bytes out{0x00};
  for (const Bytes& p : pdus) {
    if (p.size() < 128) {
      out.push_back(static_cast<uint8_t>(p.size()));
    } else {
      // The high seven bits go first: 300 bytes give 0x81 0x2C. The form ends at 32767 bytes for
      // one PDU.
      out.push_back(static_cast<uint8_t>(0x80 | ((p.size() >> 8) & 0x7F)));
      out.push_back(static_cast<uint8_t>(p.size()));
    }
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

}  // namespace wapgw::wtp
