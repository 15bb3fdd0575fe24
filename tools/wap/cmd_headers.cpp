// wap headers decode|encode: the WSP header codec from the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "header_text.h"
#include "wapstack/wsp.h"

namespace {

// Converts between WSP header bytes and readable 'Name: value' lines. The command entry point
// parses the options, rejects combinations that do not fit the chosen action, and then hands over
// to one of two decoders or to the encoder. Each of these builds its complete result in memory
// before writing it to standard output, so input refused halfway leaves no partial output behind.
// The return value is the exit status, which keeps refused input apart from input that yielded
// nothing.
int decodeFields(const char* file, const std::string& in) {
  std::vector<std::string> lines;
  size_t bad = 0;
  if (!wap::headerFieldLines(reinterpret_cast<const uint8_t*>(in.data()), in.size(), lines, bad))
    return wap::usageError(std::string(file) + ": not a WSP header field at offset " + std::to_string(bad));
  // Parsing can succeed and still give no lines; that counts as a failure, not as refused bytes.
  if (lines.empty()) {
    wap::complain(std::string(file) + ": no header field in the input");
    return wap::kExitFailure;
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

// headerBlockLines returns only lines and no error flag, so bad input is recognised from the
// result: a line that fails isCleanText refuses the whole block, and no lines at all is a failure.
int decodeBlock(const char* file, const std::string& in) {
  const auto lines =
      wap::headerBlockLines(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int32_t>(in.size()));
  std::string out;
  for (const auto& line : lines) {
    if (!wap::isCleanText(line)) return wap::usageError(std::string(file) + ": not a WSP header block");
    out += line + "\n";
  }
  if (out.empty()) {
    wap::complain(std::string(file) + ": no header field decoded from the block");
    return wap::kExitFailure;
  }
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

int encode(const char* file, bool asHex) {
  std::string input;
  if (!wap::readInput(file, input)) return wap::kExitUsage;
  std::vector<std::string> strings;
  std::istringstream lines(input);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank lines are counted before they are skipped, so the number in the error matches the line
    // in the input.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      return wap::usageError("line " + std::to_string(number) + " is not 'Name: value'");
    strings.push_back(line.substr(0, colon));
    strings.push_back(line.substr(colon + 1));  // the encoder drops one leading space
  }
  // Pointers are taken only once strings is complete, because a push_back that reallocates could
  // leave earlier c_str() results dangling. Names sit at even indexes and values at odd ones, so
  // two headers give a count of 4.
  std::vector<const char*> pairs;
  for (const auto& s : strings) pairs.push_back(s.c_str());
  WspHeaderItem* list = fnWSP_EncodeHttpHeader(pairs.data(), static_cast<int32_t>(pairs.size()), 0);
  std::string out;
  // The bytes are copied by size, as they may contain zeros, and before the list that holds them
  // is destroyed.
  for (const WspHeaderItem* i = list; i; i = i->next) out.append(reinterpret_cast<const char*>(i->name), i->size);
  fnWSP_DestroyHeader(list);
  if (asHex) {
    std::string text;
    // Room for two hex digits, the separator and the terminating NUL.
    char b[4];
    for (size_t k = 0; k < out.size(); ++k) {
      // With 20 bytes, k = 15 ends the first row and k = 19 the second, so the text always
      // finishes with a newline.
      const bool lineEnds = k % 16 == 15 || k + 1 == out.size();
      // Without the cast to uint8_t, a byte such as 0x80 could be sign-extended and print as
      // ffffff80, cut short by the buffer.
      std::snprintf(b, sizeof b, "%02x%c", static_cast<uint8_t>(out[k]), lineEnds ? '\n' : ' ');
      text += b;
    }
    out = text;
  }
  return wap::writeOutput("-", out.data(), out.size()) ? wap::kExitOk : wap::kExitFailure;
}

int headersCommand(int argc, char** argv) {
  // The capitals are only the codes that next() hands back; the empty short option string offers
  // none of them as a letter.
  static const option kLong[] = {{"field", no_argument, nullptr, 'F'},
                                 {"block", no_argument, nullptr, 'B'},
                                 {"hex", no_argument, nullptr, 'X'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kLong);
  bool fields = false, asHex = false, decodeOnly = false, encodeOnly = false;
  for (int c; (c = args.next()) != -1;) {
    if (c == 'F' || c == 'B') {
      // If both --block and --field are given, the last one wins.
      fields = c == 'F';
      decodeOnly = true;
    } else if (c == 'X') {
      asHex = encodeOnly = true;
    } else {
      return wap::kExitUsage;
    }
  }
  const auto operands = args.operands();
  const char* usage = "usage: wap headers decode [--block|--field] [FILE] | encode [--hex] [FILE]";
  if (operands.empty()) return wap::usageError(usage);
  const std::string action = operands[0];
  if (action != "decode" && action != "encode")
    return wap::usageError("unknown headers action '" + action + "' (decode or encode)");
  if (operands.size() > 2) return wap::usageError("headers " + action + " takes one FILE");
  const char* file = operands.size() == 2 ? operands[1] : "-";
  if (action == "encode") {
    if (decodeOnly) return wap::usageError("--block and --field are for headers decode");
    return encode(file, asHex);
  }
  // Checked before the input is read, so a wrong option is reported without waiting on standard
  // input.
  if (encodeOnly) return wap::usageError("--hex is for headers encode");
  std::string in;
  if (!wap::readInput(file, in)) return wap::kExitUsage;
  return fields ? decodeFields(file, in) : decodeBlock(file, in);
}

const char* const kHelp =
    "decode reads WSP header bytes from FILE (or standard input, also for '-') and\n"
    "writes one 'Name: value' line per header; encode reads such lines and writes\n"
    "the WSP bytes of the headers the encoder knows (others are left out).\n"
    "\n"
    "Options:\n"
    "  --block            decode a reply header block: the content type and the\n"
    "                     fields the client keeps (the default)\n"
    "  --field            decode a run of header fields from the first byte, each\n"
    "                     with its parameters; anything else is refused\n"
    "  --hex              encode to hexadecimal text, 16 bytes a line\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0  decoded or encoded\n"
    "  1  nothing decoded from the input, or standard output could not be written\n"
    "  2  bad usage, an unreadable FILE, bytes that are not WSP headers, a line that\n"
    "     is not 'Name: value'\n";

}  // namespace

// The synopsis here repeats the usage string in headersCommand, so a changed option must be
// updated in both and in kHelp.
WAP_COMMAND("headers", "decode [--block|--field] [FILE] | encode [--hex] [FILE]",
            "decode WSP header bytes to 'Name: value' lines, or encode such lines to WSP", kHelp,
            headersCommand);
