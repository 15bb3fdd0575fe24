// Subcommands of the `wap` tool. Each tools/wap/cmd_*.cpp file registers its
// commands with WAP_COMMAND; main() dispatches on the first argument.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace wap {

// Exit statuses shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a push document or header block that did not decode, a failed fetch
constexpr int kExitUsage = 2;    // bad arguments, bad input data, unknown names, unreadable files

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand name

struct Command {
  const char* name;
  const char* usage;    // one line: arguments after the name
  const char* summary;  // one line: what it does
  CommandFn run;
};

std::vector<Command>& commands();

struct Registrar {
  explicit Registrar(Command c) { commands().push_back(c); }
};

// Prints "wap: <message>" to standard error and returns kExitUsage.
int usageError(const std::string& message);

// Reads a whole file ("-" or empty for standard input). False when unreadable.
bool readInput(const char* path, std::string& out);

}  // namespace wap

#define WAP_CONCAT2(a, b) a##b
#define WAP_CONCAT(a, b) WAP_CONCAT2(a, b)
#define WAP_COMMAND(name, usage, summary, fn) \
  static ::wap::Registrar WAP_CONCAT(wapCommand_, __LINE__){::wap::Command{name, usage, summary, fn}}
