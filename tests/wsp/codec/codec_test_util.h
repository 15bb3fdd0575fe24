// Helpers for the WSP codec tests: byte strings written as hex with quoted
// text, held in heap blocks of exactly their size so that the sanitizers
// catch any read past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace wsptest {

// "91 03 'ab' 00": hex bytes and 'quoted text' separated by spaces.
inline std::vector<uint8_t> hx(const std::string& text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
      i = end + 1;
    } else {
      out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// An exact-size heap copy.
struct Buf {
  std::unique_ptr<uint8_t[]> data;
  int32_t size;
  explicit Buf(const std::vector<uint8_t>& v)
      : data(new uint8_t[v.empty() ? 1 : v.size()]), size(static_cast<int32_t>(v.size())) {
    if (!v.empty()) std::memcpy(data.get(), v.data(), v.size());
  }
  explicit Buf(const std::string& text) : Buf(hx(text)) {}
  const uint8_t* get() const { return data.get(); }
};

inline std::string hexOf(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string hexOf(const std::vector<uint8_t>& v) { return hexOf(v.data(), v.size()); }

}  // namespace wsptest
