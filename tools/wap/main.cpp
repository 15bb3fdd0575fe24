// wap: command-line front end to the wapstack library.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "command.h"
#include "wapstack/version.h"

namespace wap {

// Runs the command named by the first argument and turns its result into the exit status. Commands
// are registered by static objects before main starts, so the list is a local static that exists
// whichever source file registers first. dispatch answers help and version requests itself and
// otherwise calls the command with argv shifted by one. The shared input, output and option
// helpers print their own errors, and main flushes standard output last so that a failed write
// still shows in the status.
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

void complain(const std::string& message) { std::fprintf(stderr, "wap: %s\n", message.c_str()); }

int usageError(const std::string& message) {
  complain(message);
  return kExitUsage;
}

bool isStdio(const char* path) { return path && std::strcmp(path, "-") == 0; }

bool Input::open(const char* path) {
  stdio_ = !path || isStdio(path);
  name_ = stdio_ ? "-" : path;
  fd_ = stdio_ ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  return fd_ >= 0 || fail(errno);
}

Input::~Input() {
  if (fd_ >= 0 && !stdio_) ::close(fd_);
}

bool Input::fail(int error) {
  complain("cannot read '" + name_ + "': " + std::strerror(error));
  return false;
}

long Input::read(void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return fail(errno), -1;
  }
}

bool readInput(const char* path, std::string& out) {
  out.clear();
  Input in;
  if (!in.open(path)) return false;
  char buffer[65536];
  for (long n; (n = in.read(buffer, sizeof buffer)) != 0;) {
    if (n < 0) return false;
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool writeOutput(const char* path, const void* data, size_t size) {
  const bool stdio = isStdio(path);
  FILE* f = stdio ? stdout : std::fopen(path, "wb");
  struct stat st {};
  // Only a regular file is removed after a failed write, never a device
  // such as /dev/full.
  const bool regular = f && !stdio && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  // Zero bytes count as written without calling fwrite, which still creates an empty file.
  bool ok = f && (size == 0 || std::fwrite(data, 1, size, f) == size);
  // The flush or close comes before "&& ok" so that it runs even after a short write. It also
  // brings out errors in bytes that were only buffered until now.
  ok = f && (stdio ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) {
    // Saved before remove, which may set errno itself.
    const int error = errno;
    if (regular) std::remove(path);
    complain((stdio ? std::string("cannot write standard output") : std::string("cannot write '") + path + "'") +
             ": " + std::strerror(error));
  }
  return ok;
}

// getopt keeps its position in globals, so only one Args can be in use at a time: building another
// restarts the scan.
Args::Args(int argc, char** argv, const char* shortOptions, const option* longOptions)
    : argc_(argc), argv_(argv), short_(shortOptions), long_(longOptions) {
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;  // the messages below name the subcommand
}

int Args::next() {
  // A leading ':' makes a missing value ':' rather than '?'.
  const std::string optstring = std::string(":") + short_;
  const int c = getopt_long(argc_, argv_, optstring.c_str(), long_, nullptr);
  if (c != '?' && c != ':') return c;
  const char* arg = argv_[optind - 1];
  std::string shown = arg;
  if (optopt && arg[0] == '-' && arg[1] != '-') shown = std::string("-") + static_cast<char>(optopt);
  // Cuts off an attached value, so "--name=x" is reported as "--name"; without an '=' the whole
  // text stays.
  if (shown.rfind("--", 0) == 0) shown = shown.substr(0, shown.find('='));
  complain((c == ':' ? "option '" + shown + "' needs a value" : "unknown option '" + shown + "'") +
           " for " + argv_[0] + " (see wap " + argv_[0] + " --help)");
  return '?';
}

// Meaningful only after next() has returned -1, when getopt_long has moved the operands behind the
// options and optind points at the first. The pointers are those of argv, not copies.
std::vector<const char*> Args::operands() const { return std::vector<const char*>(argv_ + optind, argv_ + argc_); }

bool parseNumber(const char* text, long low, long high, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old value would look like a failure.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  // A character left over, as in "12x", fails the whole text, and out keeps its old value on any
  // failure.
  if (*end || errno || n < low || n > high) return false;
  out = n;
  return true;
}

std::string resolveIpv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

}  // namespace wap

namespace {

// The result points into the registry vector, so it holds only as long as no further command is
// registered.
const wap::Command* find(const char* name) {
  for (const auto& c : wap::commands())
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

void printOverview(FILE* to) {
  std::fprintf(to,
               "usage: wap COMMAND [ARGS...]\n"
               "       wap COMMAND --help | wap help COMMAND | wap --version\n"
               "\n"
               "wapstack's command-line tool: WAP push decoding, the WSP codec, fetching\n"
               "through a WAP gateway and the text services of the library. A FILE of '-'\n"
               "is standard input (or, where a file is written, standard output).\n"
               "\n"
               "commands:\n");
  auto list = wap::commands();
  std::sort(list.begin(), list.end(),
            [](const wap::Command& a, const wap::Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& c : list) std::fprintf(to, "  wap %s %s\n      %s\n", c.name, c.usage, c.summary);
  std::fprintf(to,
               "\nExit status: 0 success; 1 a document or header block that did not decode, text\n"
               "that wap charset could not convert, or output that could not be written; 2 bad\n"
               "usage, bad input, an unknown name or an unreadable file. `wap get` uses curl's\n"
               "numbers instead (see wap get --help).\n");
}

int printHelp(const wap::Command& c) {
  // Nothing is printed after the help text, so each command's help has to end with its own
  // newline.
  std::printf("usage: wap %s %s\n\n%s\n\n%s", c.name, c.usage, c.summary, c.help);
  return wap::kExitOk;
}

int printVersion() {
  std::printf("wap (wapstack) %s\n", SVC_common_getVersion());
  return wap::kExitOk;
}

// Looks before the command parses its options, so --help wins even next to a bad option. The
// search stops at "--", which lets a later "-h" through as an operand.
bool asksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

int dispatch(int argc, char** argv) {
  if (argc < 2) {
    printOverview(stderr);
    return wap::kExitUsage;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      (std::strcmp(name, "help") == 0 && argc == 2)) {
    printOverview(stdout);
    return wap::kExitOk;
  }
  if (std::strcmp(name, "--version") == 0) return printVersion();
  if (std::strcmp(name, "help") == 0) {
    // A bare "help" has returned above, so argv[2] exists here.
    const wap::Command* c = find(argv[2]);
    if (!c) return wap::usageError(std::string("unknown command '") + argv[2] + "' (see wap --help)");
    return printHelp(*c);
  }
  const wap::Command* c = find(name);
  if (!c) return wap::usageError(std::string("unknown command '") + name + "' (see wap --help)");
  if (asksForHelp(argc, argv)) return printHelp(*c);
  // The command sees its own name as argv[0], which the messages of Args rely on.
  return c->run(argc - 1, argv + 1);
}

}  // namespace

int main(int argc, char** argv) {
  int status;
  try {
    status = dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    wap::complain("out of memory");
    status = wap::kExitFailure;
  } catch (const std::exception& e) {
    wap::complain(std::string("internal error: ") + e.what());
    status = wap::kExitFailure;
  }
  // Whatever a command wrote, a standard output that could not take it fails
  // the run (a full disk, say). A command that failed has said why already.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // ferror catches a write that failed earlier, when the buffer filled up, even if this last flush
  // went well. errno may then be 0, and EIO is reported in its place.
  if ((!flushed || std::ferror(stdout)) && status == wap::kExitOk) {
    wap::complain(std::string("cannot write standard output: ") + std::strerror(error ? error : EIO));
    status = wap::kExitFailure;
  }
  return status;
}
