// wap get [--gateway IP] [--port 9200|9201] [--post FILE [--type TYPE]] [--user U --password P]
//         [--header 'Name: value']... [--sdu N] [--timeout S] [--verbose] URL
//
// Fetches one URL through a WAP gateway with the library's client: the status
// line and the response fields go to standard error, the body to standard
// output. It follows at most 20 redirects and sends a challenged request
// again once per set of credentials. Built only together with the client.
#if __has_include("wapstack/client.h")

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "command.h"
#include "wapstack/client.h"
#include "wapstack/log.h"

namespace {

// Limits set on the instance: a page that keeps redirecting, or a gateway
// that keeps refusing the credentials, ends the request instead of looping.
constexpr uint32_t kMaxRedirects = 20;
constexpr uint32_t kMaxAuthRetries = 1;  // per set of credentials

// Credentials handed to the connectionless challenge callback.
std::string gUser, gPassword;
int gChallenges = 0;

void answerChallenge(const char*, char** user, char** password) {
  ++gChallenges;
  *user = gUser.data();
  *password = gPassword.data();
}

void logToStderr(const char* text, void*) { std::fputs(text, stderr); }

// HTTP status of a WSP status byte: 0x20 -> 200, 0x44 -> 404, 0x50 -> 416, 0x62 -> 502.
int httpStatus(unsigned code) {
  const unsigned hi = code >> 4, lo = code & 0x0F;
  switch (hi) {
    case 1: case 2: case 3: return static_cast<int>(hi * 100 + lo);
    case 4: return static_cast<int>(400 + lo);
    case 5: return static_cast<int>(416 + lo);
    case 6: return static_cast<int>(500 + lo);
    default: return 0;
  }
}

struct Options {
  std::string gateway = "127.0.0.1";
  unsigned port = 9200;
  const char* postFile = nullptr;
  std::string contentType;
  std::string user, password;
  std::string headers;  // "Name: value" lines joined by CR LF
  unsigned sdu = 0;
  double timeout = 30;
  bool verbose = false;
  const char* url = nullptr;
};

const char* kUsage =
    "usage: wap get [--gateway IP] [--port 9200|9201] [--post FILE [--type TYPE]] "
    "[--user U --password P] [--header 'Name: value']... [--sdu N] [--timeout S] [--verbose] URL";

int parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--verbose" || a == "-v") {
      o.verbose = true;
    } else if (a == "--gateway" || a == "--port" || a == "--post" || a == "--type" || a == "--user" ||
               a == "--password" || a == "--header" || a == "--sdu" || a == "--timeout") {
      if (!value(v)) return wap::usageError(a + " needs a value (" + kUsage + ")");
      char* end = nullptr;
      if (a == "--gateway") {
        o.gateway = v;
      } else if (a == "--port") {
        o.port = static_cast<unsigned>(std::strtoul(v, &end, 10));
        if (*end || (o.port != 9200 && o.port != 9201))
          return wap::usageError(std::string("--port must be 9200 or 9201, not '") + v + "'");
      } else if (a == "--post") {
        o.postFile = v;
      } else if (a == "--type") {
        o.contentType = v;
      } else if (a == "--user") {
        o.user = v;
      } else if (a == "--password") {
        o.password = v;
      } else if (a == "--header") {
        if (!std::strchr(v, ':') || std::strpbrk(v, "\r\n"))
          return wap::usageError(std::string("--header takes one 'Name: value', not '") + v + "'");
        if (!o.headers.empty()) o.headers += "\r\n";
        o.headers += v;
      } else if (a == "--sdu") {
        const unsigned long n = std::strtoul(v, &end, 10);
        if (*end || n == 0 || n > 524288) return wap::usageError(std::string("--sdu takes 1 to 524288, not '") + v + "'");
        o.sdu = static_cast<unsigned>(n);
      } else {
        o.timeout = std::strtod(v, &end);
        if (*end || !(o.timeout > 0)) return wap::usageError(std::string("--timeout takes seconds, not '") + v + "'");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return wap::usageError("unknown option '" + a + "' (" + kUsage + ")");
    } else if (!o.url) {
      o.url = argv[i];
    } else {
      return wap::usageError(std::string("one URL only (") + kUsage + ")");
    }
  }
  if (!o.url) return wap::usageError(kUsage);
  if (o.user.empty() != o.password.empty()) return wap::usageError("--user and --password go together");
  return wap::kExitOk;
}

void printResponse(const WapResponse* r, int length) {
  std::fprintf(stderr, "status %d (0x%02x)\n", httpStatus(r->status), static_cast<unsigned>(r->status));
  const struct {
    const char* name;
    const char* value;
  } texts[] = {{"Content-Type", r->contentType}, {"Charset", r->charset},
               {"Content-Encoding", r->contentEncoding}, {"Content-Language", r->contentLanguage},
               {"Location", r->location}, {"Etag", r->etag}, {"Last-Modified", r->lastModified}};
  for (const auto& t : texts)
    if (t.value) std::fprintf(stderr, "%s: %s\n", t.name, t.value);
  if (r->contentLength) std::fprintf(stderr, "Content-Length: %lu\n", static_cast<unsigned long>(r->contentLength));
  std::fprintf(stderr, "Body-Length: %d\n", length);
}

void freeResponse(WapResponse* r) {
  if (!r) return;
  for (char* s : {r->contentType, r->contentEncoding, r->charset, r->location, r->etag, r->contentLanguage,
                  r->lastModified})
    std::free(s);
  std::free(r);
}

using Clock = std::chrono::steady_clock;

int runGet(int argc, char** argv) {
  Options o;
  if (int rc = parseOptions(argc, argv, o)) return rc;
  std::string body;
  if (o.postFile && !wap::readInput(o.postFile, body))
    return wap::usageError(std::string("cannot read '") + o.postFile + "'");
  if (o.gateway.size() > 15) return wap::usageError("--gateway takes a dotted IPv4 address");

  SVC_common_setLogSink(o.verbose ? logToStderr : SVC_common_logDiscard, nullptr);
  gUser = o.user;
  gPassword = o.password;
  WspInstance* inst = SVC_wsp_createInstance(1, o.user.empty() ? nullptr : answerChallenge, 0);
  if (!inst) {
    std::fprintf(stderr, "wap: out of memory\n");
    return wap::kExitFailure;
  }
  const unsigned sdu = o.sdu ? o.sdu : 8000;
  SVC_wsp_setParam(inst, o.gateway.c_str(), o.port, sdu, sdu);
  SVC_wsp_setMaxRedirects(inst, kMaxRedirects);
  SVC_wsp_setMaxAuthRetries(inst, kMaxAuthRetries);
  const auto deadline = Clock::now() + std::chrono::duration<double>(o.timeout);
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  WapRequest* req = nullptr;

  auto finish = [&](int code) {
    if (req) SVC_wsp_delRequest(inst, req);
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
    return code;
  };
  if (!SVC_wsp_begin(inst)) {
    std::fprintf(stderr, "wap: cannot begin a session with gateway '%s'\n", o.gateway.c_str());
    return finish(wap::kExitUsage);
  }
  for (;;) {
    const int ready = SVC_wsp_peekReady(inst);
    if (ready == 0) break;
    if (ready != -10) {
      std::fprintf(stderr, "wap: the gateway did not establish the session (error %d)\n", ready);
      return finish(wap::kExitFailure);
    }
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "wap: no answer from the gateway %s:%u\n", o.gateway.c_str(), o.port);
      return finish(wap::kExitFailure);
    }
    pause();
  }

  const char* headers = o.headers.empty() ? nullptr : o.headers.c_str();
  if (o.postFile) {
    req = SVC_wsp_post(inst, o.url, body.data(), static_cast<uint32_t>(body.size()), headers,
                       o.contentType.empty() ? nullptr : o.contentType.c_str());
  } else {
    req = SVC_wsp_get(inst, o.url, headers);
  }
  if (!req) {
    std::fprintf(stderr, "wap: the request for '%s' was refused\n", o.url);
    return finish(wap::kExitUsage);
  }

  uint8_t* data = nullptr;
  int length = -10;
  bool credentialsSent = false;
  for (;;) {
    length = SVC_wsp_peekGetData(inst, req, &data);
    // -12: a reply without a body; -2: a failure status without a body, or an abort.
    if (length >= 0 || length == -12 || length == -2) break;
    if (length == -19) {
      std::fprintf(stderr, "wap: the redirect limit (%u) ended the request\n", static_cast<unsigned>(kMaxRedirects));
      return finish(wap::kExitFailure);
    }
    if (length == -20) {
      std::fprintf(stderr, "wap: authentication required: the credentials were refused "
                           "(the retry limit ended the request)\n");
      return finish(wap::kExitFailure);
    }
    if (length == -18) {
      if (!o.user.empty() && !credentialsSent && gChallenges == 0) {
        // A challenge on a session: answer it once with the given credentials.
        credentialsSent = true;
        SVC_wsp_setAuth(inst, req, nullptr, o.user.c_str(), o.password.c_str());
        SVC_wsp_reopenRequest(inst, req);
        continue;
      }
      std::fprintf(stderr, "wap: authentication required%s\n",
                   credentialsSent || gChallenges ? ": the credentials were refused" : " (give --user and --password)");
      return finish(wap::kExitFailure);
    }
    if (length != -10) {
      std::fprintf(stderr, "wap: the request failed (error %d)\n", length);
      return finish(wap::kExitFailure);
    }
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "wap: no reply within %g s\n", o.timeout);
      return finish(wap::kExitFailure);
    }
    pause();
  }

  WapResponse* response = nullptr;
  SVC_wsp_getResHeader(inst, req, &response);
  const int bodyLength = length > 0 ? length : 0;
  int rc = wap::kExitOk;
  if (response && response->status) {
    printResponse(response, bodyLength);
  } else {
    std::fprintf(stderr, "wap: the request failed (error %d)\n", length);
    rc = wap::kExitFailure;
  }
  if (bodyLength > 0) std::fwrite(data, 1, static_cast<size_t>(bodyLength), stdout);
  std::free(data);
  freeResponse(response);
  std::fflush(stdout);
  return finish(rc);
}

}  // namespace

WAP_COMMAND("get", "[--gateway IP] [--port 9200|9201] [--post FILE] [--user U --password P] [--header H]... URL",
            "fetch a URL through a WAP gateway; status and response fields on stderr, body on stdout "
            "(--header replaces the default request headers)",
            runGet);

#endif  // __has_include("wapstack/client.h")
