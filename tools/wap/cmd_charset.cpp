// wap charset: converts text between any two charsets the name table knows,
// and lists the table with the converter each name selects.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "i18n/registry.h"
#include "wapstack/i18n.h"

namespace {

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

int listCharsets() {
  using namespace wapstack::i18n;
  for (int32_t i = 0; i < kCharsetNameCount; ++i) {
    const CharsetName& row = CharsetNameTable[i];
    // A row counts as usable only when the library supports its id and kConverters names it;
    // otherwise the listing says there is no converter.
    const char* converter = isSupportedCharset(row.id) ? converterName(row.id) : nullptr;
    std::string what = converter ? converter : "(no converter)";
    // The US-ASCII row, for instance, reads "ISO-8859-1 (not US-ASCII)".
    if (converter && namesANeighbour(row.name)) what += std::string(" (not ") + row.name + ")";
    std::printf("%-20s %5d  %s\n", row.name, static_cast<int>(row.id), what.c_str());
  }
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

// The CharsetId for a name or a MIBenum number, or -1 after saying why it
// cannot be used. A name that selects a neighbour's converter is warned about.
int32_t resolve(const char* option, const char* name) {
  if (!name) {
    wap::complain(std::string(option) + " needs a charset name");
    return -1;
  }
  std::string label = std::string("'") + name + "'";
  const char* lookup = name;
  if (allDigits(name)) {  // a MIBenum, as WSP and WBXML carry it
    lookup = nullptr;
    // The number is compared as text, so "106" matches but "0106" does not, and no length of
    // digits can overflow. The first match wins.
    for (int i = 0; i < WAPSTACK_CHARSET_TOKEN_COUNT; ++i)
      if (std::to_string(CharacterSetToken[i]) == name) {
        // The token and name arrays are parallel: index i in one belongs to index i in the other.
        lookup = CharacterSetStr[i];
        break;
      }
    if (!lookup) {
      wap::complain(std::string("unknown MIBenum ") + name + " (see wap charset --help)");
      return -1;
    }
    // From here messages show both the number typed and the name it stood for.
    label = std::string("MIBenum ") + name + " (" + lookup + ")";
  }
  // Both kinds of input meet here, since a MIBenum has been turned into a table name. A negative
  // id means the name is unknown, which is reported apart from a known name that has no converter.
  const int32_t id = SVC_common_getCharsetFromName(lookup);
  if (id < 0) {
    wap::complain("unknown charset " + label + " (see wap charset --list)");
    return -1;
  }
  if (!wapstack::i18n::isSupportedCharset(id)) {
    wap::complain("no converter for charset " + label + " (" + std::to_string(id) + ")");
    return -1;
  }
  // The test uses the looked-up name, so a MIBenum that leads to a neighbour's converter is warned
  // about too. It is only a warning, and the conversion goes ahead.
  if (namesANeighbour(lookup))
    wap::complain("warning: " + label + " selects the " + converterName(id) +
                  " converter, a different charset: the bytes will not mean what " + lookup + " means");
  return id;
}

// The characters the target charset cannot hold (the encoder writes '?'
// for them) and U+FFFD, which stands for input that did not decode.
std::vector<uint16_t> convertible(int32_t toId, const std::vector<uint16_t>& wide) {
  std::vector<uint16_t> kept;
  kept.reserve(wide.size());
  for (uint16_t c : wide) {
    uint8_t bytes[8];
    if (c == 0xFFFD) continue;
    // Each unit is encoded alone to see what the target makes of it.
    const int32_t n = i18n_wcsToMbs(toId, &c, 1, bytes, sizeof bytes);
    // A lone '?' byte from any other character is the encoder's substitute, so that character is
    // dropped. A real '?' in the input is kept.
    if (c != '?' && n == 1 && bytes[0] == '?') continue;
    kept.push_back(c);
  }
  return kept;
}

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
  // --list is honoured before the operands and names are checked, so it works alone or beside
  // them.
  if (list) return listCharsets();
  if (operands.size() > 1) return wap::usageError("charset: more than one input file");
  if (!from || !to) return wap::usageError("charset: give -f/--from NAME and -t/--to NAME, or -l/--list");
  // The names are resolved one after the other, so a bad --from is the only one complained about.
  // Both are settled before any input is read.
  const int32_t fromId = resolve("--from", from);
  if (fromId < 0) return wap::kExitUsage;
  const int32_t toId = resolve("--to", to);
  if (toId < 0) return wap::kExitUsage;

  std::string input;
  if (!wap::readInput(operands.empty() ? nullptr : operands[0], input)) return wap::kExitUsage;
  // The converters take 32-bit signed lengths, and the cast below relies on this limit.
  if (input.size() > 0x7FFFFFFF) return wap::usageError("input too large");
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  const auto length = static_cast<int32_t>(input.size());

  // The first call has no output buffer and only counts the units; the second fills a buffer of
  // that size and reports the bytes consumed. If the count is zero, consumed stays 0 and any input
  // is reported as left over.
  const int32_t count = i18n_mbsToWcs(fromId, bytes, length, nullptr, 0, nullptr);
  std::vector<uint16_t> wide(count > 0 ? count : 0);
  int32_t consumed = 0;
  const int32_t chars = count > 0 ? i18n_mbsToWcs(fromId, bytes, length, wide.data(), count, &consumed) : 0;
  wide.resize(chars > 0 ? chars : 0);
  // The filter must run before the output is measured, or the size would include characters that
  // are then dropped.
  if (omit) wide = convertible(toId, wide);
  const auto wideCount = static_cast<int32_t>(wide.size());
  const int32_t need = i18n_wcsToMbs(toId, wide.data(), wideCount, nullptr, 0);
  // At least one byte is allocated so that out.data() is a usable pointer even when there is
  // nothing to write.
  std::vector<uint8_t> out(need > 0 ? need : 1);
  const int32_t written = need > 0 ? i18n_wcsToMbs(toId, wide.data(), wideCount, out.data(), need) : 0;
  // What did convert is written before the incomplete tail is reported, so the user keeps it
  // despite the failing exit status.
  if (!wap::writeOutput("-", out.data(), written > 0 ? static_cast<size_t>(written) : 0)) return wap::kExitFailure;
  // With 10 bytes of input and 8 consumed, the message counts 2. Under -c the tail is dropped
  // silently and the status is success.
  if (consumed < length && !omit) {
    wap::complain("the input ends inside a character: " + std::to_string(length - consumed) +
                  " byte(s) not converted");
    return wap::kExitFailure;
  }
  return wap::kExitOk;
}

const char* const kHelp =
    "Converts FILE (or standard input, also for '-') from one charset to another\n"
    "and writes it to standard output. NAME is a name of the table (see --list,\n"
    "case does not matter) or a MIBenum number as WSP and WBXML carry it (106 is\n"
    "UTF-8, 4 ISO-8859-1, 1013 UTF-16BE ...). Characters the target charset cannot\n"
    "hold become '?', input that does not decode becomes U+FFFD.\n"
    "\n"
    "Some names select the converter of a neighbouring charset (the windows-125x\n"
    "names an ISO-8859 part, GB2312 GBK, US-ASCII ISO-8859-1, EUC-TW Big5); using\n"
    "one prints a warning, because the bytes will not mean what the name says.\n"
    "\n"
    "Options:\n"
    "  -f, --from NAME    the charset of the input\n"
    "  -t, --to NAME      the charset of the output\n"
    "  -c                 omit what cannot be converted (characters the target\n"
    "                     cannot hold, U+FFFD, and an incomplete last character)\n"
    "  -l, --list         list the names: name, converter number, the charset whose\n"
    "                     converter it selects\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0  converted\n"
    "  1  the input ended inside a character (the rest was converted), or standard\n"
    "     output could not be written\n"
    "  2  bad usage, an unknown name or one without a converter, an unreadable FILE\n";

}  // namespace

WAP_COMMAND("charset", "-f NAME -t NAME [-c] [FILE] | -l",
            "convert text between charsets, or list the names and their converters", kHelp, runCharset);
