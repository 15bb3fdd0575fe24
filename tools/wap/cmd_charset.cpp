// wap charset: converts text between any two charsets the name table knows,
// as iconv does and in bounded memory, and lists the table with the
// converter each name selects.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "i18n/registry.h"
#include "wapstack/i18n.h"

namespace {

constexpr int32_t kUtf8 = 65001, kUtf16le = 1200, kUtf16be = 1201;

// The charset each converter reads and writes.
const char* converterName(int32_t id) {
  // These ids are the converter numbers the name table yields, not MIBenums. A new converter needs
  // a row here, or listCharsets shows its names as having none.
  static const struct {
    int32_t id;
    const char* name;
  } kConverters[] = {{28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
                     {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
                     {28599, "ISO-8859-9"}, {865, "ISO-8859-10"},    {874, "ISO-8859-11"},   {1257, "ISO-8859-13"},
                     {38598, "ISO-8859-14"}, {28605, "ISO-8859-15"}, {28606, "ISO-8859-16"}, {936, "GBK"},
                     {20936, "GB2312"},     {950, "Big5"},           {65001, "UTF-8"},       {1200, "UTF-16LE"},
                     {1201, "UTF-16BE"}};
  for (const auto& c : kConverters)
    if (c.id == id) return c.name;
  return nullptr;
}

// Names the table sends to the converter of a neighbouring charset: text in
// the named charset does not read (or come out) as the user expects.
bool namesANeighbour(const char* name) {
  // Names are compared whole and without regard to case. Both the listing and the warning in
  // resolve depend on this list, so a name missing here is passed off as an exact match.
  static const char* const kNeighbours[] = {"windows-1250", "windows-1251", "windows-1252", "windows-1253",
                                            "windows-1254", "windows-1255", "windows-1256", "windows-1257",
                                            "windows-874",  "US-ASCII",     "GB2312",       "BIG5-HKSCS",
                                            "EUC-TW"};
  for (const char* n : kNeighbours)
    if (strcasecmp(n, name) == 0) return true;
  return false;
}

// The plain UTF-16 names, which the library's table does not have: the byte
// order comes from a byte order mark, as iconv reads and writes them.
bool namesUtf16WithMark(const char* name) { return strcasecmp(name, "UTF-16") == 0 || strcasecmp(name, "UTF16") == 0; }

const char* const kUtf16MarkText = "UTF-16LE or UTF-16BE by its byte order mark; written UTF-16LE after one";

int listCharsets() {
  using namespace wapstack::i18n;
  for (int32_t i = 0; i < kCharsetNameCount; ++i) {
    const CharsetName& row = CharsetNameTable[i];
    const char* converter = isSupportedCharset(row.id) ? converterName(row.id) : nullptr;
    std::string what = converter ? converter : "(no converter)";
    if (converter && namesANeighbour(row.name)) what += std::string(" (not ") + row.name + ")";
    std::printf("%-20s %5d  %s\n", row.name, static_cast<int>(row.id), what.c_str());
  }
  std::printf("%-20s %5s  %s\n", "UTF-16", "-", kUtf16MarkText);
  return wap::kExitOk;
}

// An empty string is not a number, so it goes on to the lookup by name. The cast matters because
// isdigit is undefined for negative char values.
bool allDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

// A charset as the command reads or writes it: the library's converter and,
// for the plain UTF-16 names, the byte order mark.
struct Charset {
  int32_t id = -1;
  bool mark = false;
  std::string name;  // the charset the converter reads and writes, for messages
};

// The charset for a name or a MIBenum number; false after saying why it
// cannot be used. A name that selects a neighbour's converter is warned about.
bool resolve(const char* option, const char* name, Charset& out) {
  if (!name) return wap::usageError(std::string(option) + " needs a charset name"), false;
  if (namesUtf16WithMark(name)) {
    out = {kUtf16le, true, "UTF-16"};
    return true;
  }
  std::string label = std::string("'") + name + "'";
  const char* lookup = name;
  if (allDigits(name)) {  // a MIBenum, as WSP and WBXML carry it
    lookup = nullptr;
    for (int i = 0; i < WAPSTACK_CHARSET_TOKEN_COUNT; ++i)
      if (std::to_string(CharacterSetToken[i]) == name) {
        lookup = CharacterSetStr[i];
        break;
      }
    if (!lookup) return wap::usageError(std::string("unknown MIBenum ") + name + " (see wap charset --help)"), false;
    label = std::string("MIBenum ") + name + " (" + lookup + ")";
  }
  const int32_t id = SVC_common_getCharsetFromName(lookup);
  if (id < 0) return wap::usageError("unknown charset " + label + " (see wap charset --list)"), false;
  if (!wapstack::i18n::isSupportedCharset(id))
    return wap::usageError("no converter for charset " + label + " (" + std::to_string(id) + ")"), false;
  if (namesANeighbour(lookup))
    wap::complain("warning: " + label + " selects the " + converterName(id) +
                  " converter, a different charset: the bytes will not mean what " + lookup + " means");
  out = {id, false, converterName(id)};
  return true;
}

bool isUnicode(int32_t id) { return id == kUtf8 || id == kUtf16le || id == kUtf16be; }
bool isSurrogate(uint32_t c) { return (c & 0xF800) == 0xD800; }
int utf8Length(uint16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

std::string hexBytes(const uint8_t* p, size_t n) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%s%02x", i ? " " : "", p[i]);
    text += two;
  }
  return text;
}

// Streams text from one charset to another through the library's
// converters, piece by piece, as iconv converts: each character converts, or
// the conversion stops at it and says where (with -c what does not convert
// is left out). The library's wide characters are 16-bit units, so the
// characters above U+FFFF travel as code points here: surrogate pairs read
// from UTF-16, and four-byte UTF-8 sequences, which the library's UTF-8
// decoder gives as one U+FFFD.
class Transcoder {
 public:
  Transcoder(const Charset& from, const Charset& to, bool omit, size_t piece)
      : from_(from), to_(to), omit_(omit), fromId_(from.id) {
    wide_.resize(piece);
    pending_.reserve(piece);
    const uint16_t replacement = 0xFFFD;  // its bytes in the source charset, where it has them
    fffd_.resize(8);
    fffd_.resize(static_cast<size_t>(std::max(0, i18n_wcsToMbs(from.id, &replacement, 1, fffd_.data(), 8))));
  }

  // Converts what it can of data[0, length), appending to `out`, and returns
  // the bytes used. What is left (a character cut at the end of the piece)
  // goes again in front of the next piece; `end` says that none follows.
  // After a character that does not convert, failed() is true and message()
  // says why; the bytes returned are those before it.
  size_t feed(const uint8_t* data, size_t length, bool end, std::vector<uint8_t>& out) {
    size_t pos = 0;
    if (from_.mark && !markRead_) {
      if (length < 2 && !end) return 0;
      markRead_ = true;
      if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) fromId_ = kUtf16be, pos = 2;
      else if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) pos = 2;  // without one, as iconv: little-endian
    }
    size_t used = pos + bulk(data + pos, length - pos, out);
    if (used == pos) used = pos + oneByOne(data + pos, length - pos, out);
    offset_ += used;
    return used;
  }

  bool failed() const { return !message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  // The fast way: the whole piece decoded and encoded in one call each,
  // when no unit in it needs a look of its own and every character has its
  // place in the target. Returns the bytes used, or 0 to leave the piece to
  // oneByOne.
  size_t bulk(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    int32_t used = 0;
    const auto n = static_cast<int32_t>(std::min(length, wide_.size()));
    const int32_t count = n > 0 ? i18n_mbsToWcs(fromId_, data, n, wide_.data(), n, &used) : 0;
    if (count <= 0) return 0;
    size_t utf8Bytes = 0, questionMarks = 0;
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t c = wide_[i];
      if (c == 0xFFFD || isSurrogate(c)) return 0;
      utf8Bytes += static_cast<size_t>(utf8Length(c));
      questionMarks += c == '?';
    }
    if (fromId_ == kUtf8 && utf8Bytes != static_cast<size_t>(used)) return 0;  // an overlong form
    const size_t before = out.size();
    encode(wide_.data(), static_cast<size_t>(count), out);
    // The library writes '?' for a character the target cannot hold; no
    // multi-byte code of these charsets has a 0x3F byte.
    if (!isUnicode(to_.id) && std::count(out.begin() + static_cast<long>(before), out.end(), '?') !=
                                  static_cast<long>(questionMarks)) {
      out.resize(before);
      return 0;
    }
    return static_cast<size_t>(used);
  }

  // Character by character, with what each one needs: the offset of one
  // that does not convert, surrogate pairs, four-byte UTF-8.
  size_t oneByOne(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    size_t pos = 0;
    while (pos < length) {
      uint16_t wc = 0;
      int32_t span = 0;
      if (i18n_mbsToWcs(fromId_, data + pos, static_cast<int32_t>(length - pos), &wc, 1, &span) < 1 || span < 1)
        break;  // a character cut at the end
      uint32_t cp = wc;
      const Read read = readCharacter(data + pos, length - pos, span, cp);
      if (read == Read::kCut) break;
      if (read == Read::kBad || !holdable(cp)) {
        if (omit_) {
          pos += static_cast<size_t>(span);
          continue;
        }
        flush(out);
        message_ = read == Read::kBad ? invalidInput(data + pos, static_cast<size_t>(span), offset_ + pos)
                                      : unholdable(cp, offset_ + pos);
        return pos;
      }
      put(cp, out);
      pos += static_cast<size_t>(span);
    }
    flush(out);
    return pos;
  }

  enum class Read { kGood, kBad, kCut };

  // Checks the character the library decoded from data[0, span): U+FFFD and
  // surrogates are what the decoders make of undecodable input (or UTF-16's
  // pairs), and the UTF-8 decoder accepts overlong forms. Sets cp and span
  // for a pair or a four-byte sequence.
  Read readCharacter(const uint8_t* data, size_t length, int32_t& span, uint32_t& cp) const {
    const auto n = static_cast<size_t>(span);
    if (fromId_ == kUtf8) {
      if (cp == 0xFFFD && n == 4) {
        cp = (data[0] & 0x07u) << 18 | (data[1] & 0x3Fu) << 12 | (data[2] & 0x3Fu) << 6 | (data[3] & 0x3Fu);
        return data[0] <= 0xF4 && cp >= 0x10000 && cp <= 0x10FFFF ? Read::kGood : Read::kBad;
      }
      if (isSurrogate(cp) || n != static_cast<size_t>(utf8Length(static_cast<uint16_t>(cp)))) return Read::kBad;
    }
    if (fromId_ == kUtf16le || fromId_ == kUtf16be) {
      if (cp >= 0xDC00 && cp <= 0xDFFF) return Read::kBad;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (length < 4) return Read::kCut;  // at the very end: the input ends inside a character
        uint16_t low = 0;
        int32_t used = 0;
        i18n_mbsToWcs(fromId_, data + 2, 2, &low, 1, &used);
        if (low < 0xDC00 || low > 0xDFFF) return Read::kBad;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00u);
        span = 4;
      }
      return Read::kGood;
    }
    if (cp == 0xFFFD && (n != fffd_.size() || std::memcmp(data, fffd_.data(), n) != 0)) return Read::kBad;
    return isSurrogate(cp) ? Read::kBad : Read::kGood;
  }

  bool holdable(uint32_t cp) const {
    if (isUnicode(to_.id)) return true;
    if (cp > 0xFFFF) return false;
    const auto c = static_cast<uint16_t>(cp);
    uint8_t bytes[4];
    const int32_t n = i18n_wcsToMbs(to_.id, &c, 1, bytes, sizeof bytes);
    return c == '?' || !(n == 1 && bytes[0] == '?');
  }

  void put(uint32_t cp, std::vector<uint8_t>& out) {
    if (cp <= 0xFFFF) {
      pending_.push_back(static_cast<uint16_t>(cp));
    } else if (to_.id != kUtf8) {  // UTF-16: the library passes a pair's units through
      pending_.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      pending_.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {  // the four bytes the library's 16-bit wide form cannot make
      flush(out);
      const uint8_t four[] = {static_cast<uint8_t>(0xF0 | cp >> 18), static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)),
                              static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
      out.insert(out.end(), four, four + 4);
    }
  }

  void flush(std::vector<uint8_t>& out) {
    encode(pending_.data(), pending_.size(), out);
    pending_.clear();
  }

  // Wide characters to the target charset, after the byte order mark the
  // plain UTF-16 name writes first.
  void encode(const uint16_t* wide, size_t count, std::vector<uint8_t>& out) {
    if (count == 0) return;
    if (to_.mark && !markWritten_) {
      out.push_back(0xFF);
      out.push_back(0xFE);
      markWritten_ = true;
    }
    const size_t before = out.size();
    out.resize(before + 3 * count);  // a wide character takes at most 3 bytes in any target
    const int32_t written = i18n_wcsToMbs(to_.id, wide, static_cast<int32_t>(count), out.data() + before,
                                          static_cast<int32_t>(3 * count));
    out.resize(before + static_cast<size_t>(std::max(0, written)));
  }

  std::string invalidInput(const uint8_t* bytes, size_t n, uint64_t at) const {
    return "illegal input at offset " + std::to_string(at) + ": " + hexBytes(bytes, n) + " is not " + from_.name +
           " (-c leaves out what does not convert)";
  }

  std::string unholdable(uint32_t cp, uint64_t at) const {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return std::string(code) + " at offset " + std::to_string(at) + " cannot be written in " + to_.name +
           " (-c leaves out what does not convert)";
  }

  Charset from_, to_;
  bool omit_;
  int32_t fromId_;  // UTF-16LE or UTF-16BE once the byte order mark is read
  bool markRead_ = false, markWritten_ = false;
  uint64_t offset_ = 0;  // of data[0] in the input
  std::vector<uint16_t> wide_, pending_;
  std::vector<uint8_t> fffd_;
  std::string message_;
};

int runCharset(int argc, char** argv) {
  static const option kLong[] = {{"from", required_argument, nullptr, 'f'},
                                 {"to", required_argument, nullptr, 't'},
                                 {"list", no_argument, nullptr, 'l'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "f:t:lc", kLong);
  const char* from = nullptr;
  const char* to = nullptr;
  bool list = false, omit = false;
  for (int c; (c = args.next()) != -1;) {
    switch (c) {
      case 'f': from = args.value(); break;
      case 't': to = args.value(); break;
      case 'l': list = true; break;
      case 'c': omit = true; break;
      default: return wap::kExitUsage;
    }
  }
  const auto operands = args.operands();
  if (list) return listCharsets();
  if (operands.size() > 1) return wap::usageError("charset: more than one input file");
  if (!from || !to) return wap::usageError("charset: give -f/--from NAME and -t/--to NAME, or -l/--list");
  Charset source, target;
  if (!resolve("--from", from, source) || !resolve("--to", to, target)) return wap::kExitUsage;

  wap::Input input;
  if (!input.open(operands.empty() ? nullptr : operands[0])) return wap::kExitUsage;
  // A piece in, with room for what the last one left (at most 3 bytes), and
  // its conversion out: the memory used does not grow with the input.
  constexpr size_t kPiece = 65536;
  std::vector<uint8_t> buffer(kPiece + 8), out;
  out.reserve(3 * buffer.size() + 8);
  Transcoder transcoder(source, target, omit, buffer.size());
  size_t have = 0;
  for (bool end = false; !end;) {
    const long n = input.read(buffer.data() + have, kPiece);
    if (n < 0) return wap::kExitUsage;
    end = n == 0;
    have += static_cast<size_t>(n);
    out.clear();
    const size_t used = transcoder.feed(buffer.data(), have, end, out);
    if (!out.empty() && !wap::writeOutput("-", out.data(), out.size())) return wap::kExitFailure;
    if (transcoder.failed()) return wap::complain(transcoder.message()), wap::kExitFailure;
    std::memmove(buffer.data(), buffer.data() + used, have - used);
    have -= used;
  }
  if (have && !omit) {
    wap::complain("the input ends inside a character: " + std::to_string(have) + " byte(s) not converted");
    return wap::kExitFailure;
  }
  return wap::kExitOk;
}

const char* const kHelp =
    "Converts FILE (or standard input, also for '-') from one charset to another\n"
    "and writes it to standard output, as iconv does, a piece at a time. NAME is a\n"
    "name of the table (see --list, case does not matter), a MIBenum number as WSP\n"
    "and WBXML carry it (106 is UTF-8, 4 ISO-8859-1, 1013 UTF-16BE ...), or UTF-16:\n"
    "read by its byte order mark (little-endian without one), written little-endian\n"
    "after one. Input that does not decode and a character the target charset\n"
    "cannot hold stop the conversion with the offset of their first byte; what\n"
    "came before is written.\n"
    "\n"
    "Some names select the converter of a neighbouring charset: windows-1250 to\n"
    "windows-1257 and windows-874 the ISO-8859 part of the same script (windows-1252\n"
    "is read and written as ISO-8859-1, so 0x80 is U+0080, not the euro sign),\n"
    "GB2312 GBK, US-ASCII ISO-8859-1, BIG5-HKSCS and EUC-TW Big5. Using one prints\n"
    "a warning, because the bytes will not mean what the name says.\n"
    "\n"
    "Options:\n"
    "  -f, --from NAME    the charset of the input\n"
    "  -t, --to NAME      the charset of the output\n"
    "  -c                 leave out what does not convert (input that does not\n"
    "                     decode, characters the target cannot hold, an incomplete\n"
    "                     last character)\n"
    "  -l, --list         list the names: name, converter number, the charset whose\n"
    "                     converter it selects\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0  converted\n"
    "  1  a character that does not convert, or the input ended inside a character\n"
    "     (what came before was written), or standard output could not be written\n"
    "  2  bad usage, an unknown name or one without a converter, an unreadable FILE\n";

}  // namespace

WAP_COMMAND("charset", "-f NAME -t NAME [-c] [FILE] | -l",
            "convert text between charsets, or list the names and their converters", kHelp, runCharset);
