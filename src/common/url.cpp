// URL escaping, splitting, composing and resolution.
//
// Every operation works on the URL escaped in mode 4 and describes its
// components as views into that text; strings are allocated only where the
// interface hands a record to the caller. Short URLs are escaped into a
// buffer on the stack, longer ones into one accounted block.
#include "common/url.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "wapstack/common_alloc.h"

namespace {

using std::string_view;

// Escape classes of the bytes 0x20-0x7F; every other byte is class 0.
constexpr std::array<uint8_t, 256> makeEscapeClass() {
  std::array<uint8_t, 256> t{};
  // Bit 0x04 marks what mode 4 keeps: the printable characters except "<" and ">". Letters, digits
  // and "*-._" carry all four bits, so modes 1, 2 and 8 keep only those. The order matters,
  // because the later lines overwrite this loop's values.
  for (int c = 0x21; c < 0x7F; ++c) t[c] = 0x04;
  for (int c = '0'; c <= '9'; ++c) t[c] = 0x0F;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 0x0F;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 0x0F;
  t['*'] = t['-'] = t['.'] = t['_'] = 0x0F;
  t['<'] = t['>'] = 0x00;
  return t;
}
constexpr std::array<uint8_t, 256> kEscapeClass = makeEscapeClass();
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Escapes s[0..n) in the given mode. With out null it only counts; returns
// the number of bytes (without terminator).
size_t escapeRun(const char* s, size_t n, int32_t mode, char* out) {
  const uint8_t keep = static_cast<uint8_t>(mode & 0x0F);
  const bool plus = mode == 2;  // the whole mode, not only its class bits
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kEscapeClass[c] & keep) {
      if (out) out[w] = static_cast<char>(c);
      w += 1;
    } else if (c == ' ' && plus) {
      if (out) out[w] = '+';
      w += 1;
    } else if (c == '%' && i + 2 < n && hexValue(static_cast<unsigned char>(s[i + 1])) >= 0 &&
               hexValue(static_cast<unsigned char>(s[i + 2])) >= 0) {
      // A complete %XX passes through, so text is not escaped twice. In mode 1 "%41" stays as it
      // is, while the lone sign in "100%" gives "100%25". Mode 4 keeps "%" by its class and does
      // not get here.
      if (out) std::memcpy(out + w, s + i, 3);
      w += 3;
      i += 2;
    } else {
      if (out) {
        // One byte grows to three, the limit that callers use for their worst-case size.
        out[w] = '%';
        out[w + 1] = kHexDigits[c >> 4];
        out[w + 2] = kHexDigits[c & 0x0F];
      }
      w += 3;
    }
  }
  return w;
}

// Decodes into out, or only counts when out is null. The write position never passes the read
// position, so the result is no longer than the input.
size_t unescapeRun(const char* s, size_t n, char* out) {
  size_t w = 0;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(s[i]);
    char b = static_cast<char>(c);
    int hi = -1;
    if (c == '%' && i + 1 < n) hi = hexValue(static_cast<unsigned char>(s[i + 1]));
    if (hi >= 0) {
      const int lo = i + 2 < n ? hexValue(static_cast<unsigned char>(s[i + 2])) : -1;
      if (lo >= 0) {
        b = static_cast<char>(hi * 16 + lo);
        i += 3;
      } else {
        // A single hex digit is enough for a value: "%4g" gives byte 4 followed by "g". A "%" with
        // no hex digit after it is copied as it is.
        b = static_cast<char>(hi);
        i += 2;
      }
    } else {
      if (c == '+') b = ' ';
      i += 1;
    }
    if (out) out[w] = b;
    ++w;
  }
  return w;
}

// Work memory: on the stack when small, else one accounted block.
class Scratch {
 public:
  static constexpr size_t kLocal = 768;
  Scratch() = default;
  // The object owns heap_ and views point into local_, so a copy would free the block twice or
  // leave views on the wrong buffer.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { SVC_common_free(heap_); }

  // The result lasts until the next call or the end of the object: a second call reuses the local
  // array or frees the earlier block. Null means that the allocation failed.
  char* get(size_t n) {
    if (n <= sizeof local_) return local_;
    SVC_common_free(heap_);
    heap_ = static_cast<char*>(SVC_common_malloc(n));
    return heap_;
  }

 private:
  char local_[kLocal];
  char* heap_ = nullptr;
};

// head and tail (copied as they are; already escaped) followed by text
// escaped in mode 4.
bool escapeForSplit(Scratch& scratch, string_view head, string_view tail, const char* text,
                    string_view& out) {
  const size_t n = std::strlen(text);
  const size_t prefix = head.size() + tail.size();
  size_t room = prefix + 3 * n;
  // The worst case of three bytes per character saves a counting pass for short text. Beyond the
  // local size the exact length is counted, which may still fit: 300 plain characters give 900 at
  // first, then 300.
  if (room > Scratch::kLocal) room = prefix + escapeRun(text, n, 4, nullptr);
  char* buffer = scratch.get(room == 0 ? 1 : room);
  if (!buffer) return false;
  if (!head.empty()) std::memcpy(buffer, head.data(), head.size());
  if (!tail.empty()) std::memcpy(buffer + head.size(), tail.data(), tail.size());
  const size_t w = escapeRun(text, n, 4, buffer + prefix);
  // The view has no terminator and is valid only as long as scratch keeps this buffer.
  out = string_view(buffer, prefix + w);
  return true;
}

// Component positions, in the order of UriComp, and their mask bits.
enum Comp { kScheme, kAuthority, kUser, kPassword, kHost, kPort, kPath, kQuery, kFragment, kCount };
// Listed in the order of Comp, not by value, so the two have to change together.
constexpr int32_t kBits[kCount] = {0x001, 0x002, 0x080, 0x100, 0x004, 0x008, 0x010, 0x040, 0x020};
// Scheme, authority, path, fragment and query, with the authority left whole, as resolution needs
// it.
constexpr int32_t kMaskReference = 0x073;
// Everything except the whole authority. Were that present too, emitComposed would write it and
// ignore a changed user, host or port.
constexpr int32_t kMaskSplit = 0x1FD;
constexpr string_view kRootPath = "/";

// Takes exactly one known bit; 0 or a combination of bits gives -1.
int componentIndex(int32_t bit) {
  for (int i = 0; i < kCount; ++i)
    if (kBits[i] == bit) return i;
  return -1;
}

struct Parts {
  string_view v[kCount];
  // Tells an absent component from an empty one: a URL ending in "?" has an empty query and keeps
  // its question mark when composed.
  bool has[kCount] = {};
  // Components taken from a split text are escaped already (mode 4 leaves
  // its own output unchanged); values from a caller are not.
  bool raw[kCount] = {};
  void set(int i, string_view s) {
    v[i] = s;
    has[i] = true;
    raw[i] = false;
  }
  void setRaw(int i, string_view s) {
    set(i, s);
    raw[i] = true;
  }
};

bool isSplitDelimiter(char c) { return c == ':' || c == '/' || c == '?' || c == '#'; }

// Splits escaped text; the views point into it (or at kRootPath).
Parts split(string_view t, int32_t mask) {
  Parts p;
  auto keep = [&](int i, string_view s) {
    // Components outside the mask are still parsed, as the later ones depend on their ends, but
    // are not reported.
    if (mask & kBits[i]) p.set(i, s);
  };
  const size_t n = t.size();
  size_t i = 0;
  if (n == 0 || t[0] != '/') {
    size_t k = 0;
    while (k < n && !isSplitDelimiter(t[k])) ++k;
    if (k > 0 && k + 2 < n && t[k] == ':' && t[k + 1] == '/' && t[k + 2] == '/') {
      keep(kScheme, t.substr(0, k));
      const size_t a = k + 3;
      size_t e = a;
      while (e < n && t[e] != '/' && t[e] != '?' && t[e] != '#') ++e;
      keep(kAuthority, t.substr(a, e - a));
      size_t hostStart = a;
      // Searched from the end, so the last "@" separates the host: "a@b@h" has user "a@b" and host
      // "h".
      for (size_t j = e; j > a; --j) {
        if (t[j - 1] == '@') {
          const string_view info = t.substr(a, j - 1 - a);
          // The first colon ends the user name; further colons belong to the password.
          const size_t colon = info.find(':');
          if (colon == string_view::npos) {
            keep(kUser, info);
          } else {
            keep(kUser, info.substr(0, colon));
            keep(kPassword, info.substr(colon + 1));
          }
          hostStart = j;
          break;
        }
      }
      const string_view hostPort = t.substr(hostStart, e - hostStart);
      const size_t colon = hostPort.find(':');
      if (colon == string_view::npos) {
        keep(kHost, hostPort);
      } else {
        keep(kHost, hostPort.substr(0, colon));
        keep(kPort, hostPort.substr(colon + 1));
      }
      // Without a scheme i stays 0, and the path starts at the beginning of the text.
      i = e;
    }
  }
  size_t pathEnd = i;
  while (pathEnd < n && t[pathEnd] != '?' && t[pathEnd] != '#') ++pathEnd;
  const bool pathSeen = pathEnd > i;
  if (pathSeen) keep(kPath, t.substr(i, pathEnd - i));
  if (pathEnd == n) {
    // A URL that ends without a path stands for its root, whatever the mask.
    if (!pathSeen) p.set(kPath, kRootPath);
  } else if (t[pathEnd] == '?') {
    // A "?" met first opens the query, and only a later "#" opens the fragment. When "#" comes
    // first, a "?" behind it is part of the fragment.
    const size_t hash = t.find('#', pathEnd + 1);
    if (hash == string_view::npos) {
      keep(kQuery, t.substr(pathEnd + 1));
    } else {
      keep(kQuery, t.substr(pathEnd + 1, hash - pathEnd - 1));
      keep(kFragment, t.substr(hash + 1));
    }
  } else {
    keep(kFragment, t.substr(pathEnd + 1));
  }
  return p;
}

// Writes (or, with a null buffer, counts) the composed URL.
struct Emitter {
  char* out;
  // Advances in counting mode too, so that a count and a write of the same parts end on the same
  // number.
  size_t n = 0;
  void put(char c) {
    if (out) out[n] = c;
    ++n;
  }
  void put(string_view s) {
    if (out && !s.empty()) std::memcpy(out + n, s.data(), s.size());
    n += s.size();
  }
  void putEscaped(string_view s, bool raw) {
    if (raw) {
      n += escapeRun(s.data(), s.size(), 4, out ? out + n : nullptr);
    } else {
      put(s);
    }
  }
};

bool fragmentShown(const Parts& p) {
  if (!p.has[kFragment]) return false;
  // A fragment whose text occurs anywhere in the query is left out: query "a=top" hides fragment
  // "top". An empty fragment is found in any query, so it disappears beside one.
  return !(p.has[kQuery] && p.v[kQuery].find(p.v[kFragment]) != string_view::npos);
}

void emitComposed(const Parts& p, Emitter& e) {
  if (p.has[kScheme]) {
    e.put(p.v[kScheme]);
    e.put(':');
  }
  e.put("//");
  // A whole authority takes precedence over user, password, host and port.
  if (p.has[kAuthority]) {
    e.put(p.v[kAuthority]);
  } else {
    if (p.has[kUser]) e.put(p.v[kUser]);
    if (p.has[kPassword]) {
      e.put(':');
      e.put(p.v[kPassword]);
    }
    // A password without a user still gives ":password@".
    if (p.has[kUser] || p.has[kPassword]) e.put('@');
    // composeTo has checked that a host is present when there is no authority.
    e.put(p.v[kHost]);
    if (p.has[kPort]) {
      e.put(':');
      e.put(p.v[kPort]);
    }
  }
  if (p.has[kPath]) {
    // Separates the path from the authority; an empty path is written as "/".
    if (p.v[kPath].empty() || p.v[kPath][0] != '/') e.put('/');
    // Only path, query and fragment are escaped here. The components before them are written as
    // given, even when they come from a caller.
    e.putEscaped(p.v[kPath], p.raw[kPath]);
  }
  if (p.has[kQuery]) {
    e.put('?');
    e.putEscaped(p.v[kQuery], p.raw[kQuery]);
  }
  if (fragmentShown(p)) {
    e.put('#');
    e.putEscaped(p.v[kFragment], p.raw[kFragment]);
  }
}

// Where a result goes: a caller's buffer of `size` bytes, or (buffer null) a
// new block of exactly the needed size.
struct Dest {
  char* buffer;
  size_t size;
  char* allocated = nullptr;

  char* reserve(size_t bytes) {
    // A buffer that is too small is refused before anything is written to it.
    if (buffer) return bytes <= size ? buffer : nullptr;
    // Called once per Dest; a second call would lose the first block.
    allocated = static_cast<char*>(SVC_common_malloc(bytes));
    return allocated;
  }
};
// Makes the size test in reserve pass, so the caller answers for the room.
constexpr size_t kUnbounded = SIZE_MAX;

int32_t composeTo(const Parts& p, Dest& d) {
  // Without an authority or a host there is nothing to put after "//", so composing fails.
  if (!p.has[kAuthority] && !p.has[kHost]) return 0;
  // The same emitter runs twice, first to count and then to write, so the reserved size fits
  // exactly with one byte for the terminator.
  Emitter count{nullptr};
  emitComposed(p, count);
  char* out = d.reserve(count.n + 1);
  if (!out) return 0;
  Emitter write{out};
  emitComposed(p, write);
  out[write.n] = '\0';
  return 1;
}

int32_t copyTo(string_view s, Dest& d) {
  char* out = d.reserve(s.size() + 1);
  if (!out) return 0;
  if (!s.empty()) std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return 1;
}

Parts partsOf(const UriComp& r) {
  const char* const fields[kCount] = {r.scheme, r.authority, r.user,  r.password, r.host,
                                      r.port,   r.path,      r.query, r.fragment};
  Parts p;
  // A null field is absent, an empty string is present but empty. The views point at the record's
  // strings, which must outlive the result.
  for (int i = 0; i < kCount; ++i)
    if (fields[i]) p.setRaw(i, fields[i]);
  return p;
}

}  // namespace

namespace wapstack {

// One pass, writing behind the reading position: w is the length of the path
// kept so far. Removing the leftmost ".." segment together with the segment
// before it, again and again, gives the same as popping that segment off
// what is kept.
size_t removeDotSegments(char* s, size_t n) {
  size_t w = 0;
  for (size_t r = 0; r < n;) {
    if (r + 2 < n && s[r] == '/' && s[r + 1] == '.' && s[r + 2] == '/') {
      r += 2;  // "/./" -> "/": the second solidus is looked at again
      continue;
    }
    s[w++] = s[r++];
  }
  n = w;
  // A final "/." loses only its full stop: "/a/." becomes "/a/".
  if (n > 1 && s[n - 2] == '/' && s[n - 1] == '.') --n;

  // The second pass reads what the first one kept. With the "." segments gone, a ".." takes away a
  // real segment: "/a/./.." must remove "a", not the full stop.
  w = 0;
  for (size_t r = 0; r < n;) {
    if (!(r + 2 < n && s[r] == '/' && s[r + 1] == '.' && s[r + 2] == '.' && (r + 3 == n || s[r + 3] == '/'))) {
      s[w++] = s[r++];
      continue;
    }
    const bool last = r + 3 == n;
    if (w == 0) {
      // A ".." above the root is dropped; a path of just "/.." is the root.
      if (last) s[w++] = '/';
      r += 3;
      continue;
    }
    // Finds the start of the last kept segment. For "/a/b/../c" the text kept is "/a/b" and p is
    // 3; w goes back to 2 and "/c" follows, giving "/a/c". With nothing after the "..", w is 3 and
    // the result is "/a/".
    size_t p = w;
    while (p > 0 && s[p - 1] != '/') --p;
    if (p > 0) {
      // Drop the segment before; the solidus ahead (or, at the end, the one
      // before) stays.
      w = last ? p : p - 1;
      r += 3;
    } else {
      // What is kept has no solidus: it goes, with the solidus ahead.
      w = 0;
      // Skips the solidus as well, so "a/../b" gives "b" and stays relative.
      r = last ? n : r + 4;
    }
  }
  return w;
}

}  // namespace wapstack

namespace {

using wapstack::removeDotSegments;

// Length of the directory part including its solidus: 3 for "/a/b", npos when there is no solidus.
size_t lastSlashEnd(string_view path) {
  const size_t slash = path.rfind('/');
  return slash == string_view::npos ? string_view::npos : slash + 1;
}

int32_t resolveTo(const char* base, const char* reference, Dest& d) {
  if (!base && !reference) return 0;
  // With only one of the two texts there is nothing to resolve, and it is copied as it is, without
  // escaping.
  if (!base) return copyTo(reference, d);
  if (!reference) return copyTo(base, d);

  Scratch baseText;
  string_view bt;
  if (!escapeForSplit(baseText, {}, {}, base, bt)) return 0;
  Parts b = split(bt, kMaskReference);
  if (!b.has[kScheme]) return copyTo(reference, d);

  // A network-path reference borrows the base's scheme so that it splits
  // with an authority.
  Scratch refText;
  string_view rt;
  // The second character is read only when the first is a solidus, so an empty reference is not
  // read past its terminator.
  const bool networkPath = reference[0] == '/' && reference[1] == '/';
  if (!escapeForSplit(refText, networkPath ? b.v[kScheme] : string_view(),
                      networkPath ? string_view(":") : string_view(), reference, rt))
    return 0;
  Parts r = split(rt, kMaskReference);

  if (!(r.has[kPath] || r.has[kScheme] || r.has[kAuthority] || r.has[kQuery])) {
    if (!r.has[kFragment]) return copyTo(base, d);
    // A reference of only a fragment keeps the base's path and query: path "/a", query "q" and
    // reference "#f" give "/a?q#f" after the authority.
    b.set(kFragment, r.v[kFragment]);
    return composeTo(b, d);
  }

  string_view basePath = b.v[kPath];
  if (b.has[kPath] && !b.has[kQuery] && (r.has[kPath] || !r.has[kQuery])) {
    const size_t cut = lastSlashEnd(basePath);
    if (cut != string_view::npos) basePath = basePath.substr(0, cut);
  }
  // Declared outside the branch because r's path may point into it until the result is composed.
  Scratch merged;
  if (!r.has[kScheme]) {
    r.set(kScheme, b.v[kScheme]);
    if (!r.has[kAuthority] && b.has[kAuthority]) r.set(kAuthority, b.v[kAuthority]);
    if (!r.has[kPath]) {
      // A reference of only a query gets here and keeps the base's full path: "/a/b" with "?x"
      // gives "/a/b?x". A base without a path contributes the root.
      r.set(kPath, b.has[kPath] ? basePath : kRootPath);
    } else if (r.v[kPath].empty() || r.v[kPath][0] != '/') {
      string_view dir = kRootPath;
      if (b.has[kPath]) {
        // A relative path replaces whatever follows the base's last solidus. For "/a/b" and
        // "../c", dir is "/a/", the merged path "/a/../c", and after the dot segments are removed
        // "/c".
        const size_t cut = lastSlashEnd(b.v[kPath]);
        if (cut != string_view::npos) dir = b.v[kPath].substr(0, cut);
      }
      const string_view relative = r.v[kPath];
      // A third buffer is needed, since dir and relative are views into the other two.
      char* m = merged.get(dir.size() + relative.size());
      if (!m) return 0;
      std::memcpy(m, dir.data(), dir.size());
      std::memcpy(m + dir.size(), relative.data(), relative.size());
      r.set(kPath, string_view(m, dir.size() + relative.size()));
    }
  }
  if (r.has[kPath]) {
    const string_view path = r.v[kPath];
    // Also reached by references with their own scheme, so their dot segments are removed too. A
    // path without a full stop has none and skips the work.
    if (std::memchr(path.data(), '.', path.size())) {
      // The path lies in one of this function's own work buffers (kRootPath
      // holds no full stop), so it may be rewritten in place.
      char* s = const_cast<char*>(path.data());
      r.set(kPath, string_view(s, removeDotSegments(s, path.size())));
    }
  } else if (r.has[kAuthority] && !r.v[kAuthority].empty()) {
    r.set(kPath, kRootPath);
  }
  return composeTo(r, d);
}

int32_t recombineTo(const char* url, int32_t component, const char* value, Dest& d) {
  if (!url) return 0;
  Scratch text;
  string_view t;
  if (!escapeForSplit(text, {}, {}, url, t)) return 0;
  Parts p = split(t, component == 0x002 ? kMaskReference : kMaskSplit);
  const int index = componentIndex(component);
  if (index < 0) {
    // An unknown component still writes the recomposed URL, but the result is 0.
    composeTo(p, d);
    return 0;
  }
  if (value) {
    // Only a view of value is kept, and it is escaped while composing if it is a path, query or
    // fragment.
    p.setRaw(index, value);
  } else {
    // A null value removes the component. Without a host or an authority, composeTo then returns
    // 0.
    p.has[index] = false;
  }
  return composeTo(p, d);
}

int32_t componentTo(const char* url, int32_t component, Dest& d) {
  const int index = componentIndex(component);
  if (!url || index < 0) return 0;
  Scratch text;
  string_view t;
  if (!escapeForSplit(text, {}, {}, url, t)) return 0;
  // The component serves as its own mask. An absent one gives 0 and leaves the destination
  // untouched; an empty one gives "" and 1.
  const Parts p = split(t, component);
  if (!p.has[index]) return 0;
  return copyTo(p.v[index], d);
}

int32_t absoluteTo(const char* url, Dest& d) {
  if (!url) return 0;
  const bool http = strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
  Scratch text;
  string_view t;
  if (!escapeForSplit(text, http ? string_view() : string_view("http://"), {}, url, t)) return 0;
  return composeTo(split(t, kMaskReference), d);
}

int32_t escapeTo(const char* source, Dest& d, int32_t mode) {
  if (!source) return 0;
  const size_t n = std::strlen(source);
  size_t need = 3 * n + 1;
  // The exact length is counted only when the worst case does not fit, so a checked buffer is
  // refused only if the real result is too long.
  if (d.size != kUnbounded && need > d.size) need = escapeRun(source, n, mode, nullptr) + 1;
  char* out = d.reserve(need);
  if (!out) return 0;
  out[escapeRun(source, n, mode, out)] = '\0';
  return 1;
}

int32_t unescapeTo(const char* source, Dest& d) {
  if (!source) return 0;
  const size_t n = std::strlen(source);
  size_t need = n + 1;
  // Decoding does not lengthen the text, so n + 1 is enough; a smaller buffer may still do when
  // "%XX" sequences shrink the result.
  if (d.size != kUnbounded && need > d.size) need = unescapeRun(source, n, nullptr) + 1;
  char* out = d.reserve(need);
  if (!out) return 0;
  out[unescapeRun(source, n, out)] = '\0';
  return 1;
}

bool allIn(const char* from, const char* to, const char* extra) {
  for (const char* p = from; p < to; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // strchr would also match a terminator, but the callers' ranges end before the string's own.
    if (!isAsciiAlnum(c) && !std::strchr(extra, c)) return false;
  }
  return true;
}

}  // namespace

namespace wapstack {

// The returned block belongs to the caller, to be released with SVC_common_free. Null means that
// resolving failed.
char* resolveUrlDup(const char* base, const char* reference) {
  Dest d{nullptr, 0};
  if (resolveTo(base, reference, d) != 1) {
    SVC_common_free(d.allocated);
    return nullptr;
  }
  return d.allocated;
}

char* absoluteUrlDup(const char* url) {
  Dest d{nullptr, 0};
  if (absoluteTo(url, d) != 1) {
    SVC_common_free(d.allocated);
    return nullptr;
  }
  return d.allocated;
}

}  // namespace wapstack

extern "C" {

WAPSTACK_API int32_t SVC_common_escapeURL(const char* source, char* destination, int32_t mode) {
  if (!destination) return 0;
  // The destination must hold up to three times the source length plus one byte.
  Dest d{destination, kUnbounded};
  return escapeTo(source, d, mode);
}

WAPSTACK_API int32_t SVC_common_escapeURLChecked(const char* source, char* destination, size_t size,
                                                 int32_t mode) {
  if (!destination) return 0;
  Dest d{destination, size};
  return escapeTo(source, d, mode);
}

WAPSTACK_API int32_t SVC_common_unescapeURL(const char* source, char* destination) {
  if (!destination) return 0;
  Dest d{destination, kUnbounded};
  return unescapeTo(source, d);
}

WAPSTACK_API int32_t SVC_common_unescapeURLChecked(const char* source, char* destination, size_t size) {
  if (!destination) return 0;
  Dest d{destination, size};
  return unescapeTo(source, d);
}

WAPSTACK_API int32_t SVC_common_parseUrlComponents(const char* url, UriComp* record, int32_t mask) {
  // Past this check the record is overwritten without being freed, so strings from an earlier
  // parse must be released first with SVC_common_freeUriComp.
  if (!url || !record) return 0;
  *record = UriComp{};
  Scratch text;
  string_view t;
  if (!escapeForSplit(text, {}, {}, url, t)) return 0;
  const Parts p = split(t, mask);
  // The order has to match Comp, since i indexes both arrays.
  char** const fields[kCount] = {&record->scheme, &record->authority, &record->user,
                                 &record->password, &record->host, &record->port,
                                 &record->path, &record->query, &record->fragment};
  for (int i = 0; i < kCount; ++i) {
    if (!p.has[i]) continue;
    char* copy = static_cast<char*>(SVC_common_malloc(p.v[i].size() + 1));
    // Copies made so far stay in the record, so the caller has to free it after a failure as well.
    if (!copy) return 0;
    if (!p.v[i].empty()) std::memcpy(copy, p.v[i].data(), p.v[i].size());
    copy[p.v[i].size()] = '\0';
    *fields[i] = copy;
  }
  return 1;
}

WAPSTACK_API void SVC_common_freeUriComp(UriComp* record) {
  if (!record) return;
  char** const fields[kCount] = {&record->scheme, &record->authority, &record->user,
                                 &record->password, &record->host, &record->port,
                                 &record->path, &record->query, &record->fragment};
  for (char** f : fields) {
    // The field is cleared afterwards, which leaves the record ready for another parse.
    SVC_common_free(*f);
    *f = nullptr;
  }
}

WAPSTACK_API int32_t uricomp_compose(const UriComp* record, char* destination) {
  if (!record || !destination) return 0;
  Dest d{destination, kUnbounded};
  return composeTo(partsOf(*record), d);
}

WAPSTACK_API int32_t uricomp_composeChecked(const UriComp* record, char* destination, size_t size) {
  if (!record || !destination) return 0;
  Dest d{destination, size};
  return composeTo(partsOf(*record), d);
}

WAPSTACK_API int32_t SVC_common_recombineURL(const char* url, int32_t component, const char* value,
                                             char* destination) {
  if (!destination) return 0;
  Dest d{destination, kUnbounded};
  return recombineTo(url, component, value, d);
}

WAPSTACK_API int32_t SVC_common_recombineURLChecked(const char* url, int32_t component,
                                                    const char* value, char* destination,
                                                    size_t size) {
  if (!destination) return 0;
  Dest d{destination, size};
  return recombineTo(url, component, value, d);
}

WAPSTACK_API int32_t SVC_common_getURLComponent(const char* url, int32_t component, char* destination) {
  if (!destination) return 0;
  Dest d{destination, kUnbounded};
  return componentTo(url, component, d);
}

WAPSTACK_API int32_t SVC_common_getURLComponentChecked(const char* url, int32_t component,
                                                       char* destination, size_t size) {
  if (!destination) return 0;
  Dest d{destination, size};
  return componentTo(url, component, d);
}

WAPSTACK_API int32_t SVC_common_getAbsoluteURL(const char* url, char* destination) {
  if (!destination) return 0;
  Dest d{destination, kUnbounded};
  return absoluteTo(url, d);
}

WAPSTACK_API int32_t SVC_common_getAbsoluteURLChecked(const char* url, char* destination, size_t size) {
  if (!destination) return 0;
  Dest d{destination, size};
  return absoluteTo(url, d);
}

WAPSTACK_API int32_t SVC_common_resolveURL(const char* base, const char* reference, char* destination) {
  if (!destination) return 0;
  Dest d{destination, kUnbounded};
  return resolveTo(base, reference, d);
}

WAPSTACK_API int32_t SVC_common_resolveURLChecked(const char* base, const char* reference,
                                                  char* destination, size_t size) {
  if (!destination) return 0;
  Dest d{destination, size};
  return resolveTo(base, reference, d);
}

// Returns 1 for a well-formed absolute URL, 0 when there is no colon at all, and 2 for null, empty
// or malformed text.
WAPSTACK_API int32_t SVC_common_checkAbsURL(const char* url) {
  if (!url || !*url) return 2;
  const char* colon = std::strchr(url, ':');
  if (!colon) return 0;
  // Checks everything before the first colon, so a colon that first appears in a path gives 2
  // because of the solidus before it.
  if (!allIn(url, colon, "+-")) return 2;
  // The second test runs only if the first character is a solidus, so it does not read past the
  // terminator.
  if (colon[1] != '/' || colon[2] != '/') return 2;
  const char* host = colon + 3;
  const char* end = host + std::strlen(host);
  const char* slash = std::strchr(host, '/');
  const char* hostEnd = slash;
  if (!hostEnd) hostEnd = std::strchr(host, '?');
  if (!hostEnd) hostEnd = std::strchr(host, '#');
  if (!hostEnd) hostEnd = end;
  if (!allIn(host, hostEnd, "-_.!~*'()$,;:@&=+")) return 2;
  // Without a solidus after the host there is no path to check; a query or fragment is accepted
  // unread.
  if (!slash) return 1;
  const char* path = slash + 1;
  const char* pathEnd = std::strchr(path, '?');
  if (!pathEnd) pathEnd = std::strchr(path, '#');
  if (!pathEnd) pathEnd = end;
  if (!allIn(path, pathEnd, "-_.!~*'()/;:@&=+$,")) return 2;
  return 1;
}

}  // extern "C"
