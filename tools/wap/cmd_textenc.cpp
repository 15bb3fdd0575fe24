// wap base64, wap qp, wap 7bit: the transfer encodings from a file or
// standard input to standard output, converted piece by piece through a
// bounded buffer the way a library caller would.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "wapstack/textenc.h"

namespace {

using Converter = int32_t (*)(uint8_t*, int32_t, const uint8_t*, int32_t*);

struct Form {
  const char* command;
  const char* forward;  // mode names, in the order of the converters
  const char* backward;
  bool forwardByDefault;  // base64 encodes without a mode, as coreutils' base64 does
  Converter forwardFn;
  Converter backwardFn;
};

const Form kForms[] = {
    {"base64", "encode", "decode", true, SVC_common_encodeBase64, SVC_common_decodeBase64},
    {"qp", "encode", "decode", false, SVC_common_encodeQuotedPrintable, SVC_common_decodeQuotedPrintable},
    {"7bit", "unpack", "pack", false, SVC_common_encode7Bit, SVC_common_decode7Bit},
};

const Form& formNamed(const char* name) {
  for (const auto& f : kForms)
    if (std::strcmp(f.command, name) == 0) return f;
  return kForms[0];
}

bool isHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Offset of the first escape the quoted-printable decoder refuses: "=" not
// followed by a line break (CR LF or LF) or by two hexadecimal digits.
size_t badQpOffset(const std::string& in, size_t from) {
  for (size_t i = from; i + 2 < in.size(); ++i) {
    if (in[i] != '=') continue;
    const auto a = static_cast<uint8_t>(in[i + 1]), b = static_cast<uint8_t>(in[i + 2]);
    if (a == '\n' || (a == '\r' && b == '\n') || (isHex(a) && isHex(b))) {
      i += a == '\n' ? 1 : 2;
      continue;
    }
    return i;
  }
  return from;
}

// Runs the library converter over the whole input. Returns false after a
// message when the input is refused.
bool convert(const Form& form, const char* mode, Converter fn, const std::string& input, std::string& out) {
  const auto* in = reinterpret_cast<const uint8_t*>(input.data());
  uint8_t buffer[8192];
  for (size_t pos = 0; pos < input.size();) {
    auto rest = static_cast<int32_t>(input.size() - pos < 0x40000000 ? input.size() - pos : 0x40000000);
    const int32_t written = fn(buffer, sizeof buffer, in + pos, &rest);
    if (written < 0) {
      wap::complain(std::string(form.command) + " " + mode + ": the input is not valid quoted-printable at offset " +
                    std::to_string(badQpOffset(input, pos)));
      return false;
    }
    if (rest <= 0) {
      wap::complain(std::string(form.command) + " " + mode + ": the last " + std::to_string(input.size() - pos) +
                    " bytes of the input do not form a whole group");
      return false;
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
    pos += static_cast<size_t>(rest);
  }
  return true;
}

bool isBase64Symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Decodes base64 text that the tool has checked (whole groups, the last one
// possibly padded) with the library, piece by piece.
void decodeChecked(const char* text, size_t length, std::string& out) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  uint8_t buffer[8193];  // 2731 groups a call
  for (size_t pos = 0; pos < length;) {
    auto rest = static_cast<int32_t>(length - pos < 0x40000000 ? length - pos : 0x40000000);
    const int32_t written = SVC_common_decodeBase64(buffer, sizeof buffer, in + pos, &rest);
    if (written <= 0) return;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
    pos += static_cast<size_t>(rest);
  }
}

// The bytes of the first r (0-3) symbols of a group, as coreutils writes
// them before it refuses what follows.
void decodePartial(const char* group, size_t r, std::string& out) {
  if (r < 2) return;
  std::string padded(group, r);
  padded.append(4 - r, '=');
  decodeChecked(padded.data(), 4, out);
}

// Base64 text to bytes as coreutils' base64 -d reads it: line breaks (LF, and
// CR as MIME text has them) anywhere; padded groups may follow one another
// ("YQ==YQ=="); anything else after the padding, a byte outside the alphabet
// or a last group cut short is refused. What decodes before the refused
// byte is kept in `out`, as coreutils writes it. Returns false with the
// offset of the refused byte in the input and what is wrong there.
bool decodeBase64(const std::string& input, std::string& out, size_t& badOffset, std::string& why) {
  std::string flat;  // the symbols, without line breaks
  flat.reserve(input.size());
  for (char c : input)
    if (c != '\n' && c != '\r') flat += c;
  auto fail = [&](size_t at, const char* what) {
    // The offset in the input of the at-th symbol (or the input's end).
    size_t k = 0, i = 0;
    for (; i < input.size(); ++i)
      if (input[i] != '\n' && input[i] != '\r' && k++ == at) break;
    badOffset = i;
    why = what;
    return false;
  };
  for (size_t pos = 0; pos < flat.size();) {
    size_t end = pos;
    while (end < flat.size() && isBase64Symbol(flat[end])) ++end;
    const size_t whole = (end - pos) / 4 * 4, r = (end - pos) % 4;
    decodeChecked(flat.data() + pos, whole, out);
    const char* group = flat.data() + pos + whole;
    if (end == flat.size()) {
      if (r == 0) return true;
      decodePartial(group, r, out);
      return fail(pos + whole, "a group of four cut short");
    }
    if (flat[end] != '=') {
      decodePartial(group, r, out);
      return fail(end, "not a base64 symbol");
    }
    if (r < 2) return decodePartial(group, r, out), fail(end, "'=' as the first or second symbol of a group");
    if (r == 2 && (end + 1 == flat.size() || flat[end + 1] != '=')) {
      decodePartial(group, r, out);
      return fail(end + 1, "two symbols and a single '='");
    }
    const size_t next = end + (r == 2 ? 2 : 1);  // after the padded group
    decodeChecked(group, next - (pos + whole), out);
    pos = next;
  }
  return true;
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
  if (!convert(formNamed("7bit"), "pack", SVC_common_decode7Bit, padded, out)) return false;
  if (tail) out.resize(out.size() - 7 + (7 * tail + 7) / 8);
  return true;
}

// Octets to septets. The library turns the leftover bits of a final partial
// group (fewer than seven) into one more septet; when they are all zero they
// are the packing's padding, not a character, and are dropped.
bool unpack(const std::string& octets, std::string& out) {
  if (!convert(formNamed("7bit"), "unpack", SVC_common_encode7Bit, octets, out)) return false;
  if (octets.size() % 7 && !out.empty() && out.back() == '\0') out.pop_back();
  return true;
}

// Base64 text in lines of `width` characters, each ended by `lineEnd`, as
// coreutils' base64 -w writes it; 0 is one line without a line break.
std::string rewrap(const std::string& mime, long width, const char* lineEnd) {
  std::string flat;
  for (char c : mime)
    if (c != '\r' && c != '\n') flat += c;
  if (width == 0 || flat.empty()) return flat;
  std::string out;
  for (size_t i = 0; i < flat.size(); i += static_cast<size_t>(width))
    out.append(flat, i, static_cast<size_t>(width)).append(lineEnd);
  return out;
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

  std::string input, out;
  if (!wap::readInput(file, input)) return wap::kExitUsage;
  const char* mode = backward ? form.backward : form.forward;
  bool ok;
  if (&form == &kForms[2]) {
    ok = backward ? pack(input, out) : unpack(input, out);
  } else if (isBase64 && backward) {
    size_t at = 0;
    std::string why;
    ok = decodeBase64(input, out, at, why);
    // What decoded before the refused byte is written, as coreutils does.
    if (!wap::writeOutput("-", out.data(), out.size())) return wap::kExitFailure;
    if (ok) return wap::kExitOk;
    wap::complain("base64 decode: the input is not valid base64 at offset " + std::to_string(at) + ": " + why);
    return wap::kExitUsage;
  } else if (backward) {
    ok = convert(form, mode, form.backwardFn, input, out);
  } else {
    ok = convert(form, mode, form.forwardFn, input, out);
    if (ok && isBase64) out = rewrap(out, width, crlf ? "\r\n" : "\n");
  }
  if (!ok) return wap::kExitUsage;
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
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
    "names the offset of the first invalid escape.\n"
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
