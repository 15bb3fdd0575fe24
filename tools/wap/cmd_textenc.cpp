// wap base64, wap qp, wap 7bit: the transfer encodings from a file or
// standard input to standard output. base64 and qp read the input a piece at
// a time and write the output as it comes, in memory that does not grow with
// the input; what spans two pieces (a group of four symbols, an escape, a
// soft line break, an output line) is carried over.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "wapstack/textenc.h"

namespace {

using Converter = int32_t (*)(uint8_t*, int32_t, const uint8_t*, int32_t*);

struct Form {
  const char* command;
  const char* forward;  // mode names
  const char* backward;
  bool forwardByDefault;  // base64 encodes without a mode, as coreutils' base64 does
};

const Form kForms[] = {
    {"base64", "encode", "decode", true},
    {"qp", "encode", "decode", false},
    {"7bit", "unpack", "pack", false},
};

const Form& formNamed(const char* name) {
  for (const auto& f : kForms)
    if (std::strcmp(f.command, name) == 0) return f;
  return kForms[0];
}

// Bytes read at a time. WAP_TEXTENC_PIECE (1 to 65536) reads smaller pieces,
// so that tests can put a piece boundary inside every sequence that spans
// pieces: a base64 group, a line break, an "=XX" escape, a soft line break.
size_t pieceSize() {
  constexpr long kPiece = 65536;
  long size = kPiece;
  const char* text = std::getenv("WAP_TEXTENC_PIECE");
  if (text && !wap::parseNumber(text, 1, kPiece, size)) size = kPiece;
  return static_cast<size_t>(size);
}

// One direction of base64 or quoted-printable, fed the input piece by piece.
// Each call appends what it converts to `out`; false after input that is
// refused, with message() saying where and why.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual bool feed(const uint8_t* data, size_t length, std::string& out) = 0;
  virtual bool finish(std::string& out) = 0;  // the end of the input
  const std::string& message() const { return message_; }

 protected:
  bool refuse(std::string message) {
    message_ = std::move(message);
    return false;
  }

 private:
  std::string message_;
};

// Runs the input through `stream` and writes the output as it comes, about
// 64 KB at a time: what is held does not grow with the input. What was
// converted before refused input is written before the message.
int runStream(const char* file, Stream& stream) {
  wap::Input input;
  if (!input.open(file)) return wap::kExitUsage;
  constexpr size_t kWriteAt = 65536;
  std::vector<uint8_t> piece(pieceSize());
  std::string out;
  out.reserve(2 * kWriteAt + 4 * piece.size());
  for (;;) {
    const long n = input.read(piece.data(), piece.size());
    if (n < 0) return wap::kExitUsage;
    const bool end = n == 0;
    const bool ok = end ? stream.finish(out) : stream.feed(piece.data(), static_cast<size_t>(n), out);
    if ((!ok || end || out.size() >= kWriteAt) && !out.empty()) {
      if (!wap::writeOutput("-", out.data(), out.size())) return wap::kExitFailure;
      out.clear();
    }
    if (!ok) return wap::complain(stream.message()), wap::kExitUsage;
    if (end) return wap::kExitOk;
  }
}

// Calls a library converter over in[0, length) with an output buffer of
// 8192 bytes, appending to `out`, until all is consumed or the converter
// refuses the input or takes no more of it. Returns the bytes consumed.
size_t convertAll(Converter fn, const uint8_t* in, size_t length, std::string& out) {
  uint8_t buffer[8192];
  size_t pos = 0;
  while (pos < length) {
    auto rest = static_cast<int32_t>(std::min<size_t>(length - pos, 0x40000000));
    const int32_t written = fn(buffer, sizeof buffer, in + pos, &rest);
    if (written < 0 || rest <= 0) break;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
    pos += static_cast<size_t>(rest);
  }
  return pos;
}

// ---- base64 ----

// Bytes to base64 in lines of `width` characters, each ended by `lineEnd`,
// as coreutils' base64 -w writes them; 0 is one line without a line break.
// The library writes MIME lines (CR LF between them): the pieces go to it in
// whole groups of three bytes, its line breaks are dropped and the text is
// wrapped here, the column carried from piece to piece.
class Base64Encoder : public Stream {
 public:
  Base64Encoder(size_t width, const char* lineEnd) : width_(width), lineEnd_(lineEnd) {}

  bool feed(const uint8_t* data, size_t length, std::string& out) override {
    held_.insert(held_.end(), data, data + length);
    const size_t whole = held_.size() / 3 * 3;  // padding only at the very end
    encode(held_.data(), whole, out);
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(whole));
    return true;
  }

  bool finish(std::string& out) override {
    encode(held_.data(), held_.size(), out);
    if (width_ && column_) out += lineEnd_;
    return true;
  }

 private:
  void encode(const uint8_t* in, size_t length, std::string& out) {
    mime_.clear();
    convertAll(SVC_common_encodeBase64, in, length, mime_);
    for (size_t pos = 0; pos < mime_.size();) {
      const size_t lineBreak = std::min(mime_.find_first_of("\r\n", pos), mime_.size());
      wrap(mime_.data() + pos, lineBreak - pos, out);
      pos = mime_.find_first_not_of("\r\n", lineBreak);
      if (pos == std::string::npos) break;
    }
  }

  void wrap(const char* text, size_t length, std::string& out) {
    if (!width_) return void(out.append(text, length));
    while (length) {
      const size_t n = std::min(length, width_ - column_);
      out.append(text, n);
      text += n, length -= n, column_ += n;
      if (column_ == width_) out += lineEnd_, column_ = 0;
    }
  }

  size_t width_;
  const char* lineEnd_;
  size_t column_ = 0;           // characters on the current output line
  std::vector<uint8_t> held_;   // at most 2 bytes between pieces
  std::string mime_;
};

bool isBase64Symbol(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Base64 text to bytes as coreutils' base64 -d reads it: line breaks (LF, and
// CR as MIME text has them) anywhere; padded groups may follow one another
// ("YQ==YQ=="); anything else after the padding, a byte outside the alphabet
// or a last group cut short is refused at its offset in the input. What
// decodes before the refused byte is kept, as coreutils writes it. Whole
// groups are gathered and decoded by the library, a padded group as the
// last of a call, where the library's decoder ends.
class Base64Decoder : public Stream {
 public:
  bool feed(const uint8_t* data, size_t length, std::string& out) override {
    for (size_t i = 0; i < length; ++i, ++offset_) {
      const uint8_t c = data[i];
      if (c == '\n' || c == '\r') continue;
      if (wantPad_) {  // two symbols and "=": only a second "=" ends the group
        if (c != '=') return fail(offset_, "two symbols and a single '='", out);
        wantPad_ = false;
        endPadded("==", out);
      } else if (isBase64Symbol(c)) {
        size_t end = i + 1;
        while (end < length && isBase64Symbol(data[end])) ++end;
        takeSymbols(data + i, end - i);
        offset_ += end - i - 1;
        i = end - 1;
      } else if (c != '=') {
        return fail(offset_, "not a base64 symbol", out);
      } else if (begun() < 2) {
        return fail(offset_, "'=' as the first or second symbol of a group", out);
      } else if (begun() == 2) {
        wantPad_ = true;
      } else {
        endPadded("=", out);
      }
    }
    if (symbols_.size() >= 65536) decode(out);
    return true;
  }

  bool finish(std::string& out) override {
    if (wantPad_) return fail(offset_, "two symbols and a single '='", out);
    if (begun()) return fail(groupAt_, "a group of four cut short", out);
    decode(out);
    return true;
  }

 private:
  // Symbols of the group not yet complete, at the end of symbols_.
  size_t begun() const { return symbols_.size() % 4; }

  // A run of symbols starting at offset_.
  void takeSymbols(const uint8_t* run, size_t length) {
    const size_t before = symbols_.size();
    symbols_.append(reinterpret_cast<const char*>(run), length);
    const size_t groupStart = symbols_.size() - begun();
    if (begun() && groupStart >= before) groupAt_ = offset_ + (groupStart - before);
  }

  void endPadded(const char* padding, std::string& out) {
    symbols_.append(padding);
    decode(out);
  }

  // Decodes the whole groups; the one begun stays.
  void decode(std::string& out) {
    const size_t whole = symbols_.size() - begun();
    convertAll(SVC_common_decodeBase64, reinterpret_cast<const uint8_t*>(symbols_.data()), whole, out);
    symbols_.erase(0, whole);
  }

  // Writes what came before the refused byte, the bytes of the first 2 or 3
  // symbols of the group it cuts short included, as coreutils writes them.
  bool fail(uint64_t at, const char* why, std::string& out) {
    const size_t partial = begun();
    if (partial < 2) symbols_.resize(symbols_.size() - partial);
    else symbols_.append(4 - partial, '=');
    decode(out);
    return refuse("base64 decode: the input is not valid base64 at offset " + std::to_string(at) + ": " + why);
  }

  uint64_t offset_ = 0;   // of the byte being read, in the whole input
  uint64_t groupAt_ = 0;  // of the first symbol of the group begun
  bool wantPad_ = false;
  std::string symbols_;   // whole groups not yet decoded, then the group begun
};

// ---- quoted-printable ----

// Bytes to quoted-printable. The library counts the characters of a line
// from the start of its call, and a call that cannot take the rest of its
// input ends on a soft line break. The encoder is therefore called only on
// more input than its output buffer can take, so every call ends on a soft
// line break; the rest waits for the next piece or the end.
class QpEncoder : public Stream {
 public:
  bool feed(const uint8_t* data, size_t length, std::string& out) override {
    held_.insert(held_.end(), data, data + length);
    uint8_t buffer[kBuffer];
    size_t pos = 0;
    while (held_.size() - pos > kBuffer) {
      auto rest = static_cast<int32_t>(std::min<size_t>(held_.size() - pos, 0x40000000));
      const int32_t written = SVC_common_encodeQuotedPrintable(buffer, kBuffer, held_.data() + pos, &rest);
      out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
      pos += static_cast<size_t>(rest);
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(pos));
    return true;
  }

  bool finish(std::string& out) override {
    convertAll(SVC_common_encodeQuotedPrintable, held_.data(), held_.size(), out);
    return true;
  }

 private:
  static constexpr int32_t kBuffer = 8192;
  std::vector<uint8_t> held_;  // less than a buffer and a piece
};

bool isHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The length of the quoted-printable token at in[i], which has two bytes
// after it when it is an "=": a copied byte, a soft line break ("=" LF or
// "=" CR LF) or an escape.
size_t qpTokenLength(const uint8_t* in, size_t i) { return in[i] != '=' ? 1 : in[i + 1] == '\n' ? 2 : 3; }

// The longest head of in[0, length) that decodes as it does inside a longer
// text. The library's decoder takes an "=" with fewer than two bytes after
// it as the end of the text, so the head stops before such an "=" and
// leaves at least two bytes after every "=" in it ("=" LF then needs the
// byte after it).
size_t qpHead(const uint8_t* in, size_t length) {
  size_t head = 0;
  for (size_t i = 0; i < length;) {
    if (in[i] == '=' && length - i < 3) break;
    const size_t n = qpTokenLength(in, i);
    i += n;
    if (n != 2) head = i;
  }
  return head;
}

// Offset of the first escape the decoder refuses in in[0, length): "=" not
// followed by a line break (CR LF or LF) or by two hexadecimal digits.
size_t badQpOffset(const uint8_t* in, size_t length) {
  for (size_t i = 0; i + 2 < length; i += qpTokenLength(in, i)) {
    if (in[i] != '=') continue;
    const uint8_t a = in[i + 1], b = in[i + 2];
    if (!(a == '\n' || (a == '\r' && b == '\n') || (isHex(a) && isHex(b)))) return i;
  }
  return 0;
}

// Quoted-printable to bytes. A piece's head goes to the library's decoder;
// what follows it is soft line breaks "=" LF, which give no bytes and are
// dropped, and an escape cut by the end of the piece (at most 2 bytes),
// which waits for the next one.
class QpDecoder : public Stream {
 public:
  bool feed(const uint8_t* data, size_t length, std::string& out) override {
    held_.insert(held_.end(), data, data + length);
    size_t used = qpHead(held_.data(), held_.size());
    if (!decode(used, out)) return false;
    while (held_.size() - used >= 2 && held_[used] == '=' && held_[used + 1] == '\n') used += 2;
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(used));
    heldAt_ += used;
    return true;
  }

  bool finish(std::string& out) override { return decode(held_.size(), out); }

 private:
  // Decodes held_[0, length); a refused escape is named by its offset in
  // the whole input, after what decodes before it.
  bool decode(size_t length, std::string& out) {
    const size_t before = out.size();
    if (convertAll(SVC_common_decodeQuotedPrintable, held_.data(), length, out) == length) return true;
    const size_t bad = badQpOffset(held_.data(), length);
    out.resize(before);
    convertAll(SVC_common_decodeQuotedPrintable, held_.data(), bad, out);
    return refuse("qp decode: the input is not valid quoted-printable at offset " + std::to_string(heldAt_ + bad));
  }

  std::vector<uint8_t> held_;  // what the last piece left (at most 2 bytes), and the new piece
  uint64_t heldAt_ = 0;        // offset of held_[0] in the whole input
};

// ---- 7-bit ----

// Runs the library converter over the whole input. Returns false after a
// message when it takes no more of it.
bool convert(const char* mode, Converter fn, const std::string& input, std::string& out) {
  const size_t used = convertAll(fn, reinterpret_cast<const uint8_t*>(input.data()), input.size(), out);
  if (used == input.size()) return true;
  wap::complain(std::string("7bit ") + mode + ": the last " + std::to_string(input.size() - used) +
                " bytes of the input do not form a whole group");
  return false;
}

// Septets (one a byte) to octets. The library writes only the octets whose
// eight bits are all present; a final partial group is padded with zero
// septets here, so its last octet carries the remaining bits and zero
// padding as GSM packing does ("hello" -> e8 32 9b fd 06).
bool pack(const std::string& septets, std::string& out) {
  for (size_t i = 0; i < septets.size(); ++i)
    if (static_cast<uint8_t>(septets[i]) > 0x7F) {
      char line[96];
      std::snprintf(line, sizeof line, "7bit pack: byte 0x%02X at offset %zu is not a septet (0-127)",
                    static_cast<uint8_t>(septets[i]), i);
      wap::complain(line);
      return false;
    }
  const size_t tail = septets.size() % 8;
  std::string padded = septets;
  if (tail) padded.append(8 - tail, '\0');
  if (!convert("pack", SVC_common_decode7Bit, padded, out)) return false;
  if (tail) out.resize(out.size() - 7 + (7 * tail + 7) / 8);
  return true;
}

// Octets to septets. The library turns the leftover bits of a final partial
// group (fewer than seven) into one more septet; when they are all zero they
// are the packing's padding, not a character, and are dropped.
bool unpack(const std::string& octets, std::string& out) {
  if (!convert("unpack", SVC_common_encode7Bit, octets, out)) return false;
  if (octets.size() % 7 && !out.empty() && out.back() == '\0') out.pop_back();
  return true;
}

int run(int argc, char** argv) {
  const Form& form = formNamed(argv[0]);
  const bool isBase64 = &form == &kForms[0];
  enum { kCrlf = 1000 };
  static const option kLong[] = {{"decode", no_argument, nullptr, 'd'},
                                 {"wrap", required_argument, nullptr, 'w'},
                                 {"crlf", no_argument, nullptr, kCrlf},
                                 {nullptr, 0, nullptr, 0}};
  static const option kNone[] = {{nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, isBase64 ? "dw:" : "", isBase64 ? kLong : kNone);
  bool backward = false, modeGiven = false, crlf = false;
  long width = 76;  // coreutils' lines
  for (int c; (c = args.next()) != -1;) {
    if (c == 'd') {
      backward = modeGiven = true;
    } else if (c == 'w') {
      if (!wap::parseNumber(args.value(), 0, 1L << 30, width))
        return wap::usageError(std::string("base64: -w takes a line width of 0 or more, not '") + args.value() + "'");
    } else if (c == kCrlf) {
      crlf = true;
    } else {
      return wap::kExitUsage;
    }
  }
  auto operands = args.operands();
  size_t next = 0;
  if (next < operands.size() && std::strcmp(operands[next], form.forward) == 0) {
    if (modeGiven && backward) return wap::usageError(std::string(form.command) + ": -d and encode contradict");
    modeGiven = true, ++next;
  } else if (next < operands.size() && std::strcmp(operands[next], form.backward) == 0) {
    backward = modeGiven = true, ++next;
  }
  const std::string usage = std::string("usage: wap ") + form.command + " " + form.forward + "|" + form.backward +
                            " [FILE] (see wap " + form.command + " --help)";
  if (!modeGiven && !form.forwardByDefault) {
    if (next < operands.size()) return wap::usageError("unknown mode '" + std::string(operands[next]) + "'; " + usage);
    return wap::usageError(usage);
  }
  if (operands.size() > next + 1) return wap::usageError(std::string(form.command) + " reads one FILE; " + usage);
  const char* file = next < operands.size() ? operands[next] : nullptr;

  if (&form == &kForms[2]) {  // 7-bit texts are short: read whole
    std::string input, out;
    if (!wap::readInput(file, input)) return wap::kExitUsage;
    if (!(backward ? pack(input, out) : unpack(input, out))) return wap::kExitUsage;
    return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
  }
  Base64Encoder base64Encoder(static_cast<size_t>(width), crlf ? "\r\n" : "\n");
  Base64Decoder base64Decoder;
  QpEncoder qpEncoder;
  QpDecoder qpDecoder;
  Stream& stream = isBase64 ? (backward ? static_cast<Stream&>(base64Decoder) : base64Encoder)
                            : (backward ? static_cast<Stream&>(qpDecoder) : qpEncoder);
  return runStream(file, stream);
}

const char* const kExitText =
    "Exit status:\n"
    "  0  converted\n"
    "  1  standard output could not be written\n"
    "  2  bad usage, an unreadable FILE, or input that is not valid in the form read\n";

const std::string kBase64Help = std::string(
    "Reads FILE (or standard input, also for '-') and writes to standard output,\n"
    "as coreutils' base64 does: encoding writes lines of 76 characters, each one\n"
    "ended by LF, the last one too. Decoding skips line breaks (LF, and CR as MIME\n"
    "text has them) anywhere and takes padded groups one after another; a byte\n"
    "outside the alphabet, anything after the padding but another group, or a\n"
    "last group cut short is refused, after what decoded before it was written.\n"
    "\n"
    "Options:\n"
    "  encode             encode (the default)\n"
    "  decode, -d, --decode\n"
    "                     decode\n"
    "  -w, --wrap N       encode into lines of N characters (76); 0 writes one line\n"
    "                     without a line break\n"
    "      --crlf         end the lines with CR LF, as MIME wants them\n"
    "  -h, --help         this text\n"
    "\n") + kExitText;

const std::string kQpHelp = std::string(
    "Reads FILE (or standard input, also for '-') and writes to standard output.\n"
    "Encoding escapes '=' and bytes outside the printable ASCII range and breaks\n"
    "lines softly (\"=\" CR LF), so that no line is longer than 76 characters;\n"
    "decoding reverses it, takes soft line breaks with CR LF or LF alone, and\n"
    "names the offset of the first invalid escape, after what decoded before it\n"
    "was written.\n"
    "\n"
    "Options:\n"
    "  encode | decode    the direction (one is needed)\n"
    "  -h, --help         this text\n"
    "\n") + kExitText;

const std::string kSevenBitHelp = std::string(
    "GSM 7-bit packing. Reads FILE (or standard input, also for '-') and writes to\n"
    "standard output.\n"
    "\n"
    "Options:\n"
    "  pack               septets (one a byte, 0-127) to octets; a final partial\n"
    "                     octet is written with zero padding ('hello' -> e8 32 9b fd 06)\n"
    "  unpack             octets to septets; leftover bits of the last octet that are\n"
    "                     all zero are padding and give no septet (a last group of\n"
    "                     seven whole octets always gives eight septets, so a final\n"
    "                     '@' (0x00) may be padding)\n"
    "  -h, --help         this text\n"
    "\n") + kExitText;

}  // namespace

WAP_COMMAND("base64", "[encode|decode|-d] [-w N] [--crlf] [FILE]", "base64 text to and from bytes, as coreutils' base64",
            kBase64Help.c_str(), run);
WAP_COMMAND("qp", "encode|decode [FILE]", "quoted-printable text to and from bytes", kQpHelp.c_str(), run);
WAP_COMMAND("7bit", "pack|unpack [FILE]", "GSM 7-bit: pack septets (one a byte) into octets, or unpack them",
            kSevenBitHelp.c_str(), run);
