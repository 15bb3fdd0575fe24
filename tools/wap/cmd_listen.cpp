// wap listen: receives WAP pushes, connectionless on a UDP port (2948) or
// in a WSP session with a gateway, and prints each as one JSON line: the
// puts `wap push` prints for its document (with --mms, the MMS PDU of an
// MMS push), then where and how it came; with --fetch it retrieves the
// message a notification names.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "command.h"
#include "bridge/push_dispatch.h"
#include "mms_json.h"
#include "mms_net.h"
#include "wapstack/log.h"
#include "wapstack/mms.h"
#include "wapstack/push_receive.h"

namespace {

using wap::kExitNoSession;  // as wap get: the session was not established
using wap::kExitTimedOut;   // as wap get
// A session the gateway ended is opened again after 1, 2, 4 ... seconds
// between attempts, never more than this apart.
constexpr uint32_t kMaxBackoffMs = 60000;

// A volatile sig_atomic_t is what a signal handler may portably write. The loops test it between
// polls, so a poll in progress can delay the stop.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// The monotonic clock keeps deadlines right when the wall clock is set during a wait. 2 s and
// 500000000 ns give 2500.
uint64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

struct Options {
  long port = WSP_PUSH_PORT;
  const char* bind = nullptr;
  bool portGiven = false;
  std::vector<const char*> allow;
  bool session = false;
  const char* gateway = wap::kDefaultGateway;
  bool gatewayGiven = false;
  long count = 0;    // 0: no limit
  long timeoutS = 0; // 0: none
  bool verbose = false;
  bool mms = false;     // MMS pushes as their PDU
  bool fetch = false;   // and the message of each notification retrieved
  const char* mmsc = nullptr;
};

// A notification's message to retrieve.
struct Notified {
  std::string url, transactionId;
  bool hasTransactionId = false;
};

struct Listener {
  long wanted = 0;
  long printed = 0;
  bool writeFailed = false;
  bool mms = false, fetch = false;
  std::deque<Notified> toFetch;

  // Writes one JSON line (with its newline) at once; a failed write is kept.
  void print(const std::string& line) {
    if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) writeFailed = true;
  }
};

const char* refusal(int32_t result) {
  switch (result) {
    case WSP_PUSH_UNREADABLE: return "the document does not decode";
    case WSP_PUSH_NO_MEMORY: return "no memory for the puts";
    default: return "the document was not parsed";
  }
}

using wapstack::push::appendJsonString;

// The push's own fields, as JSON members.
std::string pushFields(const WspPushInfo* push) {
  std::string extra = "\"tid\":" + std::to_string(push->tid) + ",\"pduType\":" + std::to_string(push->pduType);
  extra += ",\"applicationId\":";
  if (push->applicationId) appendJsonString(extra, push->applicationId);
  else extra += push->applicationIdCode >= 0 ? std::to_string(push->applicationIdCode) : "null";
  extra += ",\"contentType\":";
  appendJsonString(extra, push->contentType);
  extra += ",\"source\":";
  appendJsonString(extra, (std::string(push->sourceAddress) + ":" + std::to_string(push->sourcePort)).c_str());
  extra += push->allowed ? ",\"allowed\":true" : ",\"allowed\":false";
  extra += push->via == WSP_PUSH_SESSION ? ",\"via\":\"session\"" : ",\"via\":\"connectionless\"";
  return extra;
}

// One push as the JSON object of `wap push`, and the push's own fields.
std::string pushLine(const WspPushInfo* push) {
  WspPushPuts* parsed = nullptr;
  int32_t result = SVC_wsp_parsePush(push, &parsed);
  wapstack::push::PutList puts = wapstack::bridge::putsOf(parsed);
  std::string extra = pushFields(push);
  if (result != 1) {
    extra += ",\"error\":";
    appendJsonString(extra, result == 0 ? "a content type that names no SI, SL or CO document" : refusal(result));
  }
  std::string line = wapstack::push::putsToJson(puts, extra);  // borrows parsed's texts
  std::free(parsed);
  return line;
}

// An MMS push as {"mms": the PDU as `wap mms decode` prints it, the push's
// fields}; "mms" is null, with an "error", when the PDU does not decode. A
// notification to fetch is noted.
std::string mmsLine(const WspPushInfo* push, MmsPdu* pdu, const MmsError& error, Listener& l) {
  std::string line = "{\"mms\":" + (pdu ? wap::mmsJson(*pdu) : std::string("null")) + "," + pushFields(push);
  if (!pdu) {
    line += ",\"error\":";
    appendJsonString(line, wap::mmsError(error).c_str());
  }
  const char* url = pdu ? SVC_mms_text(pdu, MMS_CONTENT_LOCATION) : nullptr;
  if (l.fetch && url && pdu->messageType == MMS_M_NOTIFICATION_IND) {
    const char* tid = SVC_mms_text(pdu, MMS_TRANSACTION_ID);
    l.toFetch.push_back({url, tid ? tid : "", tid != nullptr});
  }
  return line + "}";
}

void onPush(void* ctx, const WspPushInfo* push) {
  auto* l = static_cast<Listener*>(ctx);
  if (l->wanted && l->printed >= l->wanted) return;
  MmsPdu* pdu = nullptr;
  MmsError error{};
  const int32_t mms = l->mms ? SVC_mms_decodePush(push, 0, &pdu, &error) : MMS_NOT_MMS_PUSH;
  std::string line = (mms == MMS_NOT_MMS_PUSH ? pushLine(push) : mmsLine(push, pdu, error, *l)) + "\n";
  SVC_mms_free(pdu);
  l->print(line);
  l->printed++;
}

// Diagnostics go to standard error so that standard output stays pure JSON lines.
void logLine(const char* text, void*) { std::fputs(text, stderr); }

int parseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {{"port", required_argument, nullptr, 'p'},
                                 {"bind", required_argument, nullptr, 'b'},
                                 {"allow", required_argument, nullptr, 'a'},
                                 {"session", no_argument, nullptr, 's'},
                                 {"gateway", required_argument, nullptr, 'g'},
                                 {"count", required_argument, nullptr, 'n'},
                                 {"timeout", required_argument, nullptr, 't'},
                                 {"verbose", no_argument, nullptr, 'v'},
                                 {"mms", no_argument, nullptr, 'M'},
                                 {"fetch", no_argument, nullptr, 'F'},
                                 {"mmsc", required_argument, nullptr, 'U'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "v", kLong);
  for (int c; (c = args.next()) != -1;) {
    const char* v = args.value();
    switch (c) {
      case 'p':
        if (!wap::parseNumber(v, 0, 65535, o.port)) return wap::usageError(std::string("--port takes 0 to 65535, not '") + v + "'");
        o.portGiven = true;
        break;
      case 'b': o.bind = v; break;
      case 'a': o.allow.push_back(v); break;
      case 's': o.session = true; break;
      case 'g': o.gateway = v, o.gatewayGiven = true; break;
      case 'n':
        if (!wap::parseNumber(v, 1, 1000000000, o.count)) return wap::usageError(std::string("--count takes a number of pushes from 1, not '") + v + "'");
        break;
      case 't':
        if (!wap::parseNumber(v, 1, 86400, o.timeoutS)) return wap::usageError(std::string("--timeout takes 1 to 86400 seconds, not '") + v + "'");
        break;
      case 'v': o.verbose = true; break;
      case 'M': o.mms = true; break;
      case 'F': o.fetch = o.mms = true; break;
      case 'U': o.mmsc = v; break;
      default: return wap::kExitUsage;
    }
  }
  if (o.mmsc && !o.fetch) return wap::usageError("--mmsc goes with --fetch");
  if (!args.operands().empty()) return wap::usageError(std::string("listen takes no operands ('") + args.operands()[0] + "')");
  return wap::kExitOk;
}

// Sets the instance up: gateway, allowed sources, callback, listener,
// session. A status other than kExitOk ends the command.
int start(WspInstance* inst, const Options& o, Listener& l) {
  // Without --gateway and --allow the instance takes pushes from its gateway.
  // A session that fetches messages takes them as large as the client can.
  const uint32_t sdu = o.mms ? wap::kMmsSduSize : 8000;
  SVC_wsp_setParam(inst, o.gateway, o.session ? 9201 : 2948, sdu, sdu);
  if (o.gatewayGiven && SVC_wsp_allowPushSource(inst, o.gateway) == 0)
    return wap::usageError(std::string("--gateway takes a dotted IPv4 address, not '") + o.gateway + "'");
  for (const char* a : o.allow)
    if (SVC_wsp_allowPushSource(inst, a) == 0)
      return wap::usageError(std::string("--allow takes a dotted IPv4 address or *, not '") + a + "'");
  SVC_wsp_setPushCallback(inst, onPush, &l);
  // In a session the port is opened only when asked for.
  if (!o.session || o.portGiven || o.bind) {
    int32_t r = SVC_wsp_listenPush(inst, o.bind, static_cast<uint32_t>(o.port));
    if (r == 0) return wap::usageError(std::string("--bind takes a dotted IPv4 address, not '") + o.bind + "'");
    if (r != 1) {
      wap::complain(std::string("cannot listen on ") + (o.bind ? o.bind : "0.0.0.0") + ":" + std::to_string(o.port) +
                    " (the address is not this machine's, or the port is taken)");
      return wap::kExitFailure;
    }
  }
  if (SVC_wsp_begin(inst) != 1) {
    wap::complain("cannot start: the gateway address is not dotted IPv4");
    return wap::kExitUsage;
  }
  return wap::kExitOk;
}

uint64_t sessionLimitMs(const Options& o) { return static_cast<uint64_t>(o.timeoutS ? o.timeoutS : 60) * 1000u; }

// Polls until the session is usable (0), an error comes, or the time
// passes or a signal comes (WSP_PENDING); pushes on the listener are taken meanwhile.
int32_t openSession(WspInstance* inst, uint64_t limitMs) {
  const uint64_t limit = nowMs() + limitMs;
  for (;;) {
    int32_t r = SVC_wsp_peekReady(inst);
    if (r != WSP_PENDING || nowMs() >= limit || gStop) return r;
    SVC_wsp_pollPush(inst, 100);
  }
}

std::string noSession(const Options& o, int32_t r) {
  return std::string("no session with the gateway ") + o.gateway +
         (r == WSP_PENDING ? ": no answer in time" : " (error " + std::to_string(r) + ")");
}

// Waits for the session: 0, or the exit status.
int awaitSession(WspInstance* inst, const Options& o) {
  int32_t r = openSession(inst, sessionLimitMs(o));
  if (r == 0) return wap::kExitOk;
  wap::complain(noSession(o, r));
  return kExitNoSession;
}

// The gateway ended the session (a Disconnect, or a restart that aborted
// it): a new one on the same instance, tried again with a growing pause
// until it comes, a signal comes, or stopAt (ms) has passed. The listener
// keeps its port. kExitOk, or kExitFailure when the port cannot be opened
// again.
int reconnect(WspInstance* inst, const Options& o, uint64_t stopAt) {
  wap::complain(std::string("the gateway ") + o.gateway + " ended the session; connecting again");
  const uint32_t port = SVC_wsp_getPushPort(inst);  // SVC_wsp_exit closes the listener
  for (uint32_t pauseMs = 1000; !gStop && nowMs() < stopAt; pauseMs = std::min(2 * pauseMs, kMaxBackoffMs)) {
    SVC_wsp_exit(inst);
    if (port && SVC_wsp_listenPush(inst, o.bind, port) != 1) {
      wap::complain("cannot listen on port " + std::to_string(port) + " again");
      return wap::kExitFailure;
    }
    int32_t r = SVC_wsp_begin(inst) == 1 ? openSession(inst, sessionLimitMs(o)) : WSP_ERR_SESSION;
    if (r == 0) {
      wap::complain(std::string("session with the gateway ") + o.gateway + " open again");
      return wap::kExitOk;
    }
    if (gStop) break;
    wap::complain(noSession(o, r) + "; trying again in " + std::to_string(pauseMs / 1000) + " s");
    for (const uint64_t until = nowMs() + pauseMs; !gStop && nowMs() < until && nowMs() < stopAt;)
      SVC_wsp_pollPush(inst, 100);
  }
  return wap::kExitOk;
}

// Retrieves the messages the notifications name, each printed as
// `wap mms fetch` prints it: on the session's own instance, or on a
// session of its own with the gateway (opened at the first). False when
// one failed.
class Fetcher {
 public:
  Fetcher(const Options& o, WspInstance* session) : o_(o), session_(session) {}
  ~Fetcher() { wap::closeMmsSession(own_); }
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  bool run(Listener& l) {
    bool ok = true;
    while (!l.toFetch.empty() && !gStop) {
      const Notified n = l.toFetch.front();
      l.toFetch.pop_front();
      ok = one(n, l) && ok;
    }
    return ok;
  }

 private:
  uint32_t limitMs() const { return static_cast<uint32_t>(sessionLimitMs(o_)); }  // at most 86400000

  WspInstance* instance() {
    if (session_) return session_;
    int ignored = 0;
    if (!own_) own_ = wap::openMmsSession(o_.gateway, wap::kMmsSduSize, limitMs(), ignored);
    return own_;
  }

  bool one(const Notified& n, Listener& l) {
    WspInstance* inst = instance();
    if (!inst) return false;
    MmsRetrieve r{};
    r.url = n.url.c_str();
    r.mmscUrl = o_.mmsc;
    r.transactionId = n.hasTransactionId ? n.transactionId.c_str() : nullptr;
    MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
    if (!t) {
      wap::complain("no memory for the retrieval of " + n.url);
      return false;
    }
    const int32_t result = SVC_mms_run(t, limitMs());
    const std::string what = "the GET of " + n.url;
    const std::string line = wap::transactionJson(t, result, n.url, what) + "\n";
    l.print(line);
    if (result != MMS_OK) wap::complain(wap::transactionError(t, result, what));
    SVC_mms_endTransaction(t);
    // The session's own instance may have lost its session meanwhile; one of
    // our own is opened again at the next notification.
    if (own_ && SVC_wsp_getSessionState(own_) != 2) {
      wap::closeMmsSession(own_);
      own_ = nullptr;
    }
    return result == MMS_OK;
  }

  const Options& o_;
  WspInstance* session_;
  WspInstance* own_ = nullptr;
};

int runListen(int argc, char** argv) {
  Options o;
  int status = parseOptions(argc, argv, o);
  if (status != wap::kExitOk) return status;
  // The level is set here, whatever the environment asks of the library.
  SVC_common_setLogLevel(o.verbose ? WAPSTACK_LOG_ALL : WAPSTACK_LOG_OFF);
  SVC_common_setLogSink(o.verbose ? logLine : SVC_common_logDiscard, nullptr);
  Listener l;
  l.wanted = o.count;
  l.mms = o.mms;
  l.fetch = o.fetch;
  bool fetchFailed = false;
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (!inst) {
    wap::complain("no memory");
    return wap::kExitFailure;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  status = start(inst, o, l);
  if (status == wap::kExitOk && o.session) status = awaitSession(inst, o);
  Fetcher fetcher(o, o.session ? inst : nullptr);
  uint64_t lastPush = nowMs();
  while (status == wap::kExitOk && !gStop && !l.writeFailed && !(o.count && l.printed >= o.count)) {
    long before = l.printed;
    SVC_wsp_pollPush(inst, 500);
    fetchFailed = !fetcher.run(l) || fetchFailed;
    if (o.session && SVC_wsp_getSessionState(inst) != 2 && !gStop)
      status = reconnect(inst, o, o.timeoutS ? lastPush + static_cast<uint64_t>(o.timeoutS) * 1000u : UINT64_MAX);
    uint64_t now = nowMs();
    if (l.printed != before) lastPush = now;
    if (o.timeoutS && now - lastPush >= static_cast<uint64_t>(o.timeoutS) * 1000u) {
      if (o.count) {
        wap::complain("timed out: " + std::to_string(l.printed) + " of " + std::to_string(o.count) +
                      " pushes arrived");
        status = kExitTimedOut;
      }
      break;
    }
  }
  if (status == wap::kExitOk && l.writeFailed) {
    wap::complain("cannot write standard output");
    status = wap::kExitFailure;
  }
  if (status == wap::kExitOk && fetchFailed) status = wap::kExitFailure;
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return status;
}

const char* const kHelp =
    "Receives WAP pushes and prints each as one JSON line, as soon as it arrives:\n"
    "the puts `wap push` prints for its SI, SL or CO document, then \"tid\",\n"
    "\"pduType\" (6 Push, 7 ConfirmedPush), \"applicationId\" (X-Wap-Application-Id,\n"
    "null without one), \"contentType\", \"source\" (ADDRESS:PORT), \"allowed\" and\n"
    "\"via\" (connectionless or session); a push whose document does not decode\n"
    "has an \"error\" member instead of the puts.\n"
    "\n"
    "Connectionless pushes come as UDP datagrams to the port and are taken only\n"
    "from allowed sources: the --gateway address and those given with --allow\n"
    "(with neither, the default gateway " WAP_DEFAULT_GATEWAY "); others are dropped.\n"
    "A source address is easily forged: \"allowed\" is an address check, no proof.\n"
    "With --session the tool holds a WSP session with the gateway and takes the\n"
    "pushes it sends there, confirmed ones acknowledged. When the gateway ends the\n"
    "session (a Disconnect, or a restarted gateway aborting it) the tool says so on\n"
    "standard error and opens a new one, trying again 1, 2, 4 ... seconds apart\n"
    "(at most 60).\n"
    "\n"
    "Options:\n"
    "  --port N          the UDP port to listen on (2948; 0: any free one)\n"
    "  --bind ADDR       the local address to listen on (every one by default)\n"
    "  --allow ADDR      take pushes from this source as well (repeatable; * takes\n"
    "                    every source, marked \"allowed\":false unless listed)\n"
    "  --session         open a WSP session with the gateway (UDP 9201) and take\n"
    "                    its pushes; the port is then opened only with --port or\n"
    "                    --bind\n"
    "  --gateway IP      the gateway: the default allowed source, and the session's\n"
    "                    peer (" WAP_DEFAULT_GATEWAY ", as for wap get)\n"
    "  --count N         stop after N pushes\n"
    "  --timeout S       stop after S seconds without a push (also the time the\n"
    "                    session may take to open)\n"
    "  --mms             print an MMS push (application/vnd.wap.mms-message for\n"
    "                    x-wap-application:mms.ua) as {\"mms\": its PDU as wap mms\n"
    "                    decode prints it, then the push's fields}\n"
    "  --fetch           also retrieve the message of each M-Notification.ind at\n"
    "                    once (implies --mms): in the session with --session, else\n"
    "                    in a session of its own with the --gateway; printed as\n"
    "                    wap mms fetch prints it, on the line after the push\n"
    "  --mmsc URL        with --fetch: answer each message retrieved with an\n"
    "                    M-NotifyResp.ind (Retrieved) POSTed to the MMSC's URL\n"
    "  -v, --verbose     the library's diagnostic lines on standard error (dropped\n"
    "                    datagrams among them)\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status:\n"
    "  0   N pushes arrived, or no --count was given (ended by --timeout or a\n"
    "      signal)\n"
    "  1   the port cannot be opened, standard output cannot be written, or a\n"
    "      retrieval (--fetch) failed\n"
    "  2   bad usage\n"
    "  7   the session was not established\n"
    "  28  --timeout passed before --count pushes arrived\n";

}  // namespace

WAP_COMMAND("listen",
            "[--port N] [--bind ADDR] [--allow ADDR]... [--session] [--gateway IP] [--count N] [--timeout S] "
            "[--mms [--fetch [--mmsc URL]]]",
            "receive WAP pushes (connectionless on 2948, or in a session) as JSON lines", kHelp, runListen);
