// wap charset: converts text between any two charsets the name table knows,
// and lists the table.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "i18n/registry.h"
#include "wapstack/i18n.h"

namespace {

int listCharsets() {
  using namespace wapstack::i18n;
  for (int32_t i = 0; i < kCharsetNameCount; ++i) {
    const CharsetName& row = CharsetNameTable[i];
    std::printf("%-20s %5d%s\n", row.name, static_cast<int>(row.id),
                isSupportedCharset(row.id) ? "" : "  (no converter)");
  }
  return wap::kExitOk;
}

// The CharsetId for a name, or -1 after reporting why it cannot be used.
int32_t resolve(const char* option, const char* name) {
  if (!name) {
    wap::usageError(std::string(option) + " needs a charset name");
    return -1;
  }
  const int32_t id = SVC_common_getCharsetFromName(name);
  if (id < 0) {
    wap::usageError(std::string("unknown charset '") + name + "' (see wap charset --list)");
    return -1;
  }
  if (!wapstack::i18n::isSupportedCharset(id)) {
    wap::usageError(std::string("no converter for charset '") + name + "' (" + std::to_string(id) + ")");
    return -1;
  }
  return id;
}

int runCharset(int argc, char** argv) {
  const char* from = nullptr;
  const char* to = nullptr;
  const char* file = nullptr;
  bool list = false, haveFrom = false, haveTo = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--list") == 0) {
      list = true;
    } else if (std::strcmp(a, "--from") == 0 || std::strcmp(a, "--to") == 0) {
      const bool isFrom = a[2] == 'f';
      (isFrom ? haveFrom : haveTo) = true;
      (isFrom ? from : to) = i + 1 < argc ? argv[++i] : nullptr;
    } else if (std::strncmp(a, "--from=", 7) == 0) {
      haveFrom = true;
      from = a + 7;
    } else if (std::strncmp(a, "--to=", 5) == 0) {
      haveTo = true;
      to = a + 5;
    } else if (a[0] == '-' && a[1] != '\0') {
      return wap::usageError(std::string("charset: unknown option '") + a + "'");
    } else if (!file) {
      file = a;
    } else {
      return wap::usageError("charset: more than one input file");
    }
  }
  if (list) return listCharsets();
  if (!haveFrom || !haveTo) return wap::usageError("charset: give --from NAME and --to NAME, or --list");
  const int32_t fromId = resolve("--from", from);
  if (fromId < 0) return wap::kExitUsage;
  const int32_t toId = resolve("--to", to);
  if (toId < 0) return wap::kExitUsage;

  std::string input;
  if (!wap::readInput(file, input))
    return wap::usageError(std::string("cannot read '") + (file ? file : "-") + "'");
  if (input.size() > 0x7FFFFFFF) return wap::usageError("input too large");
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  const auto length = static_cast<int32_t>(input.size());

  const int32_t count = i18n_mbsToWcs(fromId, bytes, length, nullptr, 0, nullptr);
  std::vector<uint16_t> wide(count > 0 ? count : 1);
  int32_t consumed = 0;
  const int32_t chars = count > 0 ? i18n_mbsToWcs(fromId, bytes, length, wide.data(), count, &consumed) : 0;
  const int32_t need = i18n_wcsToMbs(toId, wide.data(), chars, nullptr, 0);
  std::vector<uint8_t> out(need > 0 ? need : 1);
  const int32_t written = need > 0 ? i18n_wcsToMbs(toId, wide.data(), chars, out.data(), need) : 0;
  if (written > 0 && std::fwrite(out.data(), 1, written, stdout) != static_cast<size_t>(written)) {
    std::fprintf(stderr, "wap: cannot write the output\n");
    return wap::kExitFailure;
  }
  std::fflush(stdout);
  if (consumed < length) {
    std::fprintf(stderr, "wap: the input ends inside a character: %d byte(s) not converted\n",
                 static_cast<int>(length - consumed));
    return wap::kExitFailure;
  }
  return wap::kExitOk;
}

}  // namespace

WAP_COMMAND("charset", "--from NAME --to NAME [FILE] | --list",
            "convert text between charsets (standard input to standard output), or list the names", runCharset);
