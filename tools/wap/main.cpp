// wap: command-line front end to the wapstack library.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "command.h"

namespace wap {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "wap: %s\n", message.c_str());
  return kExitUsage;
}

bool readInput(const char* path, std::string& out) {
  if (!path || !*path || std::strcmp(path, "-") == 0) {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    out = buffer.str();
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace wap

namespace {

void printHelp(FILE* to) {
  std::fprintf(to,
               "usage: wap COMMAND [ARGS...]\n"
               "\n"
               "wapstack's command-line tool: WAP push decoding, the WSP codec, fetching\n"
               "through a WAP gateway and the text services of the library.\n"
               "\n"
               "commands:\n");
  auto list = wap::commands();
  std::sort(list.begin(), list.end(),
            [](const wap::Command& a, const wap::Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& c : list) std::fprintf(to, "  wap %s %s\n      %s\n", c.name, c.usage, c.summary);
  std::fprintf(to,
               "\nExit status: 0 success; 1 a push document or header block that did not decode, or a\n"
               "fetch that got no reply; 2 bad usage, bad input, an unknown name or an unreadable file.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printHelp(stderr);
    return wap::kExitUsage;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
    printHelp(stdout);
    return wap::kExitOk;
  }
  for (const auto& c : wap::commands())
    if (std::strcmp(c.name, name) == 0) return c.run(argc - 1, argv + 1);
  return wap::usageError(std::string("unknown command '") + name + "' (see wap --help)");
}
