// Subcommands of the `wap` tool. Each tools/wap/cmd_*.cpp file registers its
// commands with WAP_COMMAND; main() dispatches on the first argument, answers
// `wap SUB --help` and `wap help SUB` from the registered help text, and
// reports a standard output that could not be written.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

// The WAP gateway of every subcommand that talks to one or takes pushes from
// one, unless told otherwise: a gateway on this machine, as a local Kannel
// is. A macro as well, for the help texts.
#define WAP_DEFAULT_GATEWAY "127.0.0.1"

namespace wap {

constexpr const char* kDefaultGateway = WAP_DEFAULT_GATEWAY;

// Exit statuses of every subcommand but `get` (which uses curl's numbers).
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a document or header block that did not decode, text that did not
                                 // convert, a write error
constexpr int kExitUsage = 2;    // bad arguments, bad input data, unknown names, unreadable files

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand name

struct Command {
  const char* name;
  const char* usage;    // one line: arguments after the name
  const char* summary;  // one line: what it does
  const char* help;     // the rest of `wap NAME --help`: options and exit statuses
  CommandFn run;
};

std::vector<Command>& commands();

struct Registrar {
  explicit Registrar(Command c) { commands().push_back(c); }
};

// Prints "wap: <message>" to standard error and returns kExitUsage.
int usageError(const std::string& message);

// Prints "wap: <message>" to standard error.
void complain(const std::string& message);

// Reads a whole file ("-" or null for standard input). On failure prints
// "wap: cannot read 'PATH': REASON" and returns false.
bool readInput(const char* path, std::string& out);

// A file ("-" or null for standard input) read piece by piece, for commands
// that stream. Failures print readInput's message.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();
  bool open(const char* path);
  // Up to `size` bytes into `buffer`: the count, 0 at the end of the file,
  // -1 after the message (a directory fails here, with EISDIR).
  long read(void* buffer, size_t size);

 private:
  bool fail(int error);
  int fd_ = -1;
  bool stdio_ = false;
  std::string name_;
};

// Writes bytes to a file ("-" for standard output, which is flushed). On
// failure prints "wap: cannot write 'PATH': REASON", removes a partly
// written regular file (a device stays) and returns false.
bool writeOutput(const char* path, const void* data, size_t size);

// True for "-", the name of standard input or output.
bool isStdio(const char* path);

// Options of one subcommand, read with getopt_long. Messages name the
// subcommand; a bad option prints its one-line message itself.
class Args {
 public:
  Args(int argc, char** argv, const char* shortOptions, const option* longOptions);
  // The next option's key, -1 once the options are done, or '?' after a
  // message about a bad option (unknown, or missing its value).
  int next();
  const char* value() const { return optarg; }
  // The operands (every argument that is not an option), in order.
  std::vector<const char*> operands() const;

 private:
  int argc_;
  char** argv_;
  const char* short_;
  const option* long_;
};

// Reads a whole decimal number in [low, high]; false otherwise.
bool parseNumber(const char* text, long low, long high, long& out);

// The dotted IPv4 text of a host given by name or address; empty when the
// name does not resolve.
std::string resolveIpv4(const std::string& name);

}  // namespace wap

#define WAP_CONCAT2(a, b) a##b
#define WAP_CONCAT(a, b) WAP_CONCAT2(a, b)
#define WAP_COMMAND(name, usage, summary, help, fn) \
  static ::wap::Registrar WAP_CONCAT(wapCommand_, __LINE__){::wap::Command{name, usage, summary, help, fn}}
