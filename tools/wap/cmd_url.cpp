// wap url resolve BASE REF | wap url parse URL
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "common/url.h"
#include "wapstack/common_alloc.h"

namespace {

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
    SVC_common_freeUriComp(&record);
    std::fprintf(stderr, "wap: cannot split '%s'\n", url);
    return wap::kExitUsage;
  }
  const struct {
    const char* name;
    const char* value;
  } rows[] = {{"scheme", record.scheme}, {"authority", record.authority}, {"user", record.user},
              {"password", record.password}, {"host", record.host},   {"port", record.port},
              {"path", record.path},         {"query", record.query}, {"fragment", record.fragment}};
  for (const auto& row : rows) std::printf("%s: %s\n", row.name, row.value ? row.value : "(none)");
  SVC_common_freeUriComp(&record);
  return wap::kExitOk;
}

int runUrl(int argc, char** argv) {
  const char* usage = "usage: wap url resolve BASE REF | wap url parse URL";
  if (argc < 2) return wap::usageError(usage);
  const std::string action = argv[1];
  if (action == "resolve") {
    if (argc != 4) return wap::usageError("url resolve takes BASE and REF (" + std::string(usage) + ")");
    return resolve(argv[2], argv[3]);
  }
  if (action == "parse") {
    if (argc != 3) return wap::usageError("url parse takes one URL (" + std::string(usage) + ")");
    return parse(argv[2]);
  }
  return wap::usageError("unknown url action '" + action + "' (" + usage + ")");
}

}  // namespace

WAP_COMMAND("url", "resolve BASE REF | parse URL",
            "resolve a reference against a base URL, or print the nine components of a URL "
            "(absent ones as (none))",
            runUrl);
