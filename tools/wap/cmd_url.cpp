// wap url resolve BASE REF | wap url parse URL
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "common/url.h"
#include "wapstack/common_alloc.h"

namespace {

// Splits or resolves URLs given on the command line and prints the outcome. runUrl rejects
// options, checks the operand count, then hands the plain strings to resolve or parse, whose
// return value becomes the exit status. Both helpers must give back what the library allocated:
// the resolved string through SVC_common_free, the component record through
// SVC_common_freeUriComp. Results go to standard output, and failures to standard error with
// kExitUsage.
int resolve(const char* base, const char* reference) {
  char* resolved = wapstack::resolveUrlDup(base, reference);
  if (!resolved) {
    std::fprintf(stderr, "wap: cannot resolve '%s' against '%s'\n", reference, base);
    return wap::kExitUsage;
  }
  std::printf("%s\n", resolved);
  SVC_common_free(resolved);
  return wap::kExitOk;
}

int parse(const char* url) {
  UriComp record{};
  const int32_t ok = SVC_common_parseUrlComponents(url, &record, 0x1FF);
  if (!ok) {
    // The record is released on failure as well, in case the parser stored some components before
    // it gave up.
    SVC_common_freeUriComp(&record);
    std::fprintf(stderr, "wap: cannot split '%s'\n", url);
    return wap::kExitUsage;
  }
  // The rows borrow the record's pointers, so they have to be printed before the record is freed.
  const struct {
    const char* name;
    const char* value;
  } rows[] = {{"scheme", record.scheme}, {"authority", record.authority}, {"user", record.user},
              {"password", record.password}, {"host", record.host},   {"port", record.port},
              {"path", record.path},         {"query", record.query}, {"fragment", record.fragment}};
  // A null component prints as (none), while an empty one leaves nothing after the colon, so the
  // two can be told apart.
  for (const auto& row : rows) std::printf("%s: %s\n", row.name, row.value ? row.value : "(none)");
  SVC_common_freeUriComp(&record);
  return wap::kExitOk;
}

int runUrl(int argc, char** argv) {
  static const option kNone[] = {{nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kNone);
  // With an empty option table the scan either ends at once or stops at a bad option; --help is
  // answered in main before this runs.
  for (int c; (c = args.next()) != -1;)
    if (c == '?') return wap::kExitUsage;
  const auto operands = args.operands();  // "--" before a reference that starts with '-'
  const char* usage = "usage: wap url resolve BASE REF | wap url parse URL";
  if (operands.empty()) return wap::usageError(usage);
  const std::string action = operands[0];
  if (action == "resolve") {
    // The count includes the action word itself: "resolve", BASE and REF make three.
    if (operands.size() != 3) return wap::usageError("url resolve takes BASE and REF (" + std::string(usage) + ")");
    return resolve(operands[1], operands[2]);
  }
  if (action == "parse") {
    if (operands.size() != 2) return wap::usageError("url parse takes one URL (" + std::string(usage) + ")");
    return parse(operands[1]);
  }
  return wap::usageError("unknown url action '" + action + "' (" + usage + ")");
}

const char* const kHelp =
    "resolve prints REF resolved against the absolute URL BASE, as a browser\n"
    "follows a link; parse prints the nine components of URL, one a line, an\n"
    "absent one as (none). A scheme is recognised only when '//' follows it.\n"
    "\n"
    "Options:\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0  resolved or split\n"
    "  1  standard output could not be written\n"
    "  2  bad usage, a reference that does not resolve, a URL that does not split\n";

}  // namespace

WAP_COMMAND("url", "resolve BASE REF | parse URL",
            "resolve a reference against a base URL, or print the nine components of a URL", kHelp, runUrl);
