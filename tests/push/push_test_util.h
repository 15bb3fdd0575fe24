// Helpers shared by the push tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace pushtest {

using Bytes = std::vector<uint8_t>;

// An exact-size heap copy, so that AddressSanitizer reports any read past it.
struct Exact {
  explicit Exact(const Bytes& b) : size(static_cast<int32_t>(b.size())), data(new uint8_t[b.size()]) {
    if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
  }
  int32_t size;
  std::unique_ptr<uint8_t[]> data;
};

// Concatenates byte lists and strings: cat({0x03}, "abc", {0x00}).
struct Piece {
  Piece(std::initializer_list<int> b) {
    for (int v : b) bytes.push_back(static_cast<uint8_t>(v));
  }
  Piece(const char* s) : bytes(s, s + std::strlen(s)) {}
  Piece(const Bytes& b) : bytes(b) {}
  Bytes bytes;
};

inline Bytes cat(std::initializer_list<Piece> pieces) {
  size_t total = 0;
  for (const auto& p : pieces) total += p.bytes.size();
  Bytes out(total);
  auto at = out.begin();
  for (const auto& p : pieces) at = std::copy(p.bytes.begin(), p.bytes.end(), at);
  return out;
}

// A document: version 3, public id, charset, string table, body.
inline Bytes doc(uint8_t publicId, uint8_t charset, const Bytes& body, const Bytes& table = {}) {
  Bytes out(4 + table.size() + body.size());
  out[0] = 0x03;
  out[1] = publicId;
  out[2] = charset;
  out[3] = static_cast<uint8_t>(table.size());
  std::copy(table.begin(), table.end(), out.begin() + 4);
  std::copy(body.begin(), body.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(table.size()));
  return out;
}

inline std::string str(const char* s) { return s ? s : "<null>"; }

}  // namespace pushtest
