// wap headers decode|encode: the WSP header grammar from the command line,
// over WSP's code page and MMS's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "header_text.h"
#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"

namespace {

// The comment line that names MMS's code page, written by decode and read
// by encode.
const char* const kMmsComment = "# MMS header block";

// Both directions take their grammar from here, so a name or value is decoded and encoded under
// the same page for a given flag. The result is a reference to a shared page, not a copy.
const wapstack::wsp::CodePage& pageOf(bool mms) { return mms ? wapstack::wsp::kMmsPage : wapstack::wsp::kWspPage; }

// Turns the result of fieldLines into text. Output is gathered in one string and written last, so
// a refused block leaves nothing on standard output; remarks about skipped or unread parts go
// through complain and leave the exit status as it is.
int decodeFields(const char* file, const std::string& in, bool strict, bool mms) {
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  // Detection can only switch MMS on: a true flag from --mms stands whatever the first byte is.
  mms = mms || wap::isMmsBlock(data, in.size());
  wap::FieldLines f = wap::fieldLines(data, in.size(), pageOf(mms), strict);
  // With strict, any block not read to its end is refused. Otherwise a partial read is refused
  // only if it gave no line at all; if it gave some, they are shown and the stop offset is
  // reported below.
  if (!f.complete && (strict || f.lines.empty()))
    return wap::usageError(std::string(file) + ": not a WSP header field at offset " + std::to_string(f.stop));
  // Reached when the block was read to its end yet gave no line, which is a failure rather than a
  // usage error.
  if (f.lines.empty()) {
    wap::complain(std::string(file) + ": no header field decoded from the block");
    return wap::kExitFailure;
  }
  std::string out;
  // Must come before the fields, because encode changes page on meeting this line and applies it
  // only to the lines after it.
  if (mms) out += std::string(kMmsComment) + "\n";
  for (const auto& line : f.lines) out += line + "\n";
  // Only the size and place of the body are shown. With 120 input bytes and a body at 100 this
  // gives '# body: 20 bytes at offset 100'. The leading '#' makes encode skip it, so the body does
  // not survive a round trip.
  if (f.body)
    out += "# body: " + std::to_string(in.size() - f.bodyOffset) + " bytes at offset " +
           std::to_string(f.bodyOffset) + "\n";
  if (f.left)
    wap::complain(std::string(file) + ": " + std::to_string(f.left) + (f.left == 1 ? " field" : " fields") +
                  " not decoded and left out, the first at offset " + std::to_string(f.firstLeft) +
                  " (--field shows every field)");
  if (!f.complete)
    wap::complain(std::string(file) + ": the block is not read past offset " + std::to_string(f.stop));
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

int decodeBlock(const char* file, const std::string& in) {
  const auto lines =
      wap::headerBlockLines(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int32_t>(in.size()));
  std::string out;
  for (const auto& line : lines) {
    // One line that fails the check refuses the whole block, even if earlier lines passed, since
    // nothing has been written yet.
    if (!wap::isCleanText(line)) return wap::usageError(std::string(file) + ": not a WSP header block");
    out += line + "\n";
  }
  if (out.empty()) {
    wap::complain(std::string(file) + ": no header field decoded from the block");
    return wap::kExitFailure;
  }
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

// Each byte is followed by a space, or by a newline after every 16th and after the last. For 18
// bytes, k = 15 and k = 17 end the two lines; an empty string gives empty text.
std::string hexDump(const std::string& bytes) {
  std::string text;
  // Two digits, the separator and the terminating NUL.
  char b[4];
  for (size_t k = 0; k < bytes.size(); ++k) {
    const bool lineEnds = k % 16 == 15 || k + 1 == bytes.size();
    // Without the cast, a byte such as 0x8c could be sign-extended where char is signed and print
    // as ffffff8c, cut short by the buffer.
    std::snprintf(b, sizeof b, "%02x%c", static_cast<uint8_t>(bytes[k]), lineEnds ? '\n' : ' ');
    text += b;
  }
  return text;
}

// Encodes line by line into one string that is written only after the last line, so an error
// midway produces no output.
int encode(const char* file, bool asHex, bool mms) {
  std::string input;
  if (!wap::readInput(file, input)) return wap::kExitUsage;
  std::istringstream lines(input);
  std::string line, out;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so the number in a message matches the input file.
    ++number;
    // getline leaves the CR of a CRLF ending, which would spoil the comparison below and end up in
    // the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before comments are skipped, as the marker itself starts with '#'.
    if (line == kMmsComment) mms = true;
    if (line.empty() || line[0] == '#') continue;
    // The first colon splits the line, so later ones, as in the time 08:49:37, stay in the value.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      return wap::usageError("line " + std::to_string(number) + " is not 'Name: value'");
    const char* value = line.c_str() + colon + 1;
    // Most lines fit the buffer; a longer one is written again once its size is known.
    std::string encoded(4096, '\0');
    wapstack::wsp::Writer w{reinterpret_cast<uint8_t*>(encoded.data()), encoded.size(), 0};
    // Chosen anew for each line, because the marker can turn mms on partway through the input.
    const wapstack::wsp::CodePage& page = pageOf(mms);
    const auto kind = wapstack::wsp::encodeText(page, line.c_str(), colon, value, std::strlen(value), w);
    if (kind == wapstack::wsp::TextEncoding::Unwritable)
      return wap::usageError("line " + std::to_string(number) + ": the value of " + line.substr(0, colon) +
                             " holds control characters");
    // An unknown name costs only its own line; encoding goes on and the exit status is not
    // affected.
    if (kind == wapstack::wsp::TextEncoding::Unknown) {
      wap::complain("line " + std::to_string(number) + ": " + line.substr(0, colon) + " is not a header of " +
                    page.name + "'s code page, left out");
      continue;
    }
    if (!w.fits()) {
      // w.n holds the size needed even when the buffer was too small: a 5000-byte field gives 5000
      // here. The Writer is rebuilt because resize may move the storage.
      encoded.resize(w.n);
      w = {reinterpret_cast<uint8_t*>(encoded.data()), encoded.size(), 0};
      wapstack::wsp::encodeText(page, line.c_str(), colon, value, std::strlen(value), w);
    }
    // Only the first w.n bytes are the field; the rest of the buffer is filler.
    out.append(encoded, 0, w.n);
  }
  if (asHex) out = hexDump(out);
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

int headersCommand(int argc, char** argv) {
  static const option kLong[] = {{"field", no_argument, nullptr, 'F'},
                                 {"block", no_argument, nullptr, 'B'},
                                 {"mms", no_argument, nullptr, 'M'},
                                 {"hex", no_argument, nullptr, 'X'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kLong);
  bool strict = false, block = false, mms = false, asHex = false, encodeOnly = false;
  for (int c; (c = args.next()) != -1;) {
    // --field and --block cancel each other, so the later one on the command line wins.
    if (c == 'F') {
      strict = true;
      block = false;
    } else if (c == 'B') {
      block = true;
      strict = false;
    } else if (c == 'M') {
      mms = true;
    } else if (c == 'X') {
      // The second flag lets decode refuse --hex once the action is known, after the options are
      // parsed.
      asHex = encodeOnly = true;
    } else {
      return wap::kExitUsage;
    }
  }
  const auto operands = args.operands();
  const char* usage = "usage: wap headers decode [--field|--block] [--mms] [FILE] | encode [--mms] [--hex] [FILE]";
  if (operands.empty()) return wap::usageError(usage);
  const std::string action = operands[0];
  if (action != "decode" && action != "encode")
    return wap::usageError("unknown headers action '" + action + "' (decode or encode)");
  if (operands.size() > 2) return wap::usageError("headers " + action + " takes one FILE");
  const char* file = operands.size() == 2 ? operands[1] : "-";
  if (action == "encode") {
    if (strict || block) return wap::usageError("--block and --field are for headers decode");
    return encode(file, asHex, mms);
  }
  if (encodeOnly) return wap::usageError("--hex is for headers encode");
  // decodeBlock has no choice of code page, so --mms could not take effect there.
  if (block && mms) return wap::usageError("--block reads WSP reply headers, not MMS");
  std::string in;
  // Read only after the command line has passed its checks, so a usage mistake is reported without
  // waiting on standard input.
  if (!wap::readInput(file, in)) return wap::kExitUsage;
  return block ? decodeBlock(file, in) : decodeFields(file, in, strict, mms);
}

const char* const kHelp =
    "decode reads header bytes from FILE (or standard input, also for '-') and\n"
    "writes one 'Name: value' line per header field; encode reads such lines and\n"
    "writes the bytes. A block that starts with X-Mms-Message-Type (0x8c) is read\n"
    "with MMS's code page, and decode says so with the line '# MMS header block';\n"
    "the body after an MMS Content-Type is given as '# body: N bytes at offset O'.\n"
    "Values are written as HTTP writes them (dates, q-values, credentials in\n"
    "base64); a text with a charset as =?charset?Q?...?=. encode reads back what\n"
    "decode writes: binary where the field's grammar reads the value, else the\n"
    "textual form; a name the code page does not have is left out, with a message.\n"
    "\n"
    "Options:\n"
    "  --field            decode every field, those whose value does not follow its\n"
    "                     grammar as '(not decoded: hex)'; refuse a block that runs\n"
    "                     past its end\n"
    "  --block            decode a WSP reply header block as the client does: the\n"
    "                     content type and the fields it keeps\n"
    "  --mms              read or write MMS's code page whatever the first byte\n"
    "  --hex              encode to hexadecimal text, 16 bytes a line\n"
    "  -h, --help         this text\n"
    "\n"
    "Without --field or --block, decode shows the fields that decode and says on\n"
    "standard error how many it left out.\n"
    "\n"
    "Exit status:\n"
    "  0  decoded or encoded\n"
    "  1  nothing decoded from the input, or standard output could not be written\n"
    "  2  bad usage, an unreadable FILE, bytes that are not header fields, a line\n"
    "     that is not 'Name: value'\n";

}  // namespace

// The options are spelled out here, in the usage string of headersCommand and in kHelp; a new one
// must be added to all three as well as to kLong and its loop.
WAP_COMMAND("headers", "decode [--field|--block] [--mms] [FILE] | encode [--mms] [--hex] [FILE]",
            "decode WSP or MMS header bytes to 'Name: value' lines, or encode such lines", kHelp,
            headersCommand);
