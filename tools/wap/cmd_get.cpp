// wap get: fetches one URL through a WAP gateway with the library's client,
// with curl's options, output and exit statuses. Built only together with
// the client.
#if __has_include("wapstack/client.h")

#include <fcntl.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "common/url.h"
#include "header_text.h"
#include "pdu_summary.h"
#include "wapstack/client.h"
#include "wapstack/common_alloc.h"
#include "wapstack/log.h"
#include "wire_tap.h"

namespace {

// curl's exit statuses, where curl has one for the case.
enum Exit : int {
  // This has to stay 0: run and runGet treat any other return from start and parseOptions as a
  // reason to stop. It also covers error statuses from the server unless --fail is given.
  kOk = 0,
  kFailure = 1,
  kUsage = 2,
  kBadUrl = 3,
  kNotResolved = 6,
  kNoSession = 7,
  kPartial = 18,
  kHttpError = 22,
  kWriteError = 23,
  kTimedOut = 28,
  kTooManyRedirects = 47,
  kReceiveError = 56,
};

constexpr uint32_t kDefaultSduSize = 262144;
// Used only in the message for result -17. Changing it does not change the size of the client's
// buffer.
constexpr uint32_t kConnectionlessDatagram = 10240;  // the client's receive buffer

struct Options {
  std::string gateway = wap::kDefaultGateway;
  unsigned port = 9201;  // a session, as the library's default connection type
  uint32_t sduSize = kDefaultSduSize;
  const char* output = "-";
  bool include = false, silent = false, showError = false, fail = false, capture = false;
  int verbose = 0;  // 1: the exchange and the headers; 2: the stack's own lines too
  std::vector<std::string> headers;  // "Name: value", or "Name:" to remove a default
  bool post = false;
  std::string body, contentType;
  std::string user, password;
  bool hasUser = false, hasPassword = false;
  double maxTime = 60;
  long maxRedirects = 20;  // -1: no limit
  const char* url = nullptr;
};

// The colon must stand exactly where the name ends, so "Accept-Charset: x", with its colon at 14,
// does not match "Accept", whose length is 6. Case is ignored.
bool headerNamed(const std::string& line, const char* name) {
  const size_t colon = line.find(':');
  return colon == std::strlen(name) && strncasecmp(line.c_str(), name, colon) == 0;
}

// The default request headers with the -H lines applied: a line replaces the
// default of its name, "Name:" alone removes it, others are added. The
// library's default Accept names the WAP types, text/plain and text/html;
// the tool adds */*, so that a gateway hands on a page of any other type
// (Kannel answers 406 to one it was not asked for).
std::string headerText(const std::vector<std::string>& extra) {
  std::vector<std::string> lines;
  for (int i = 0; i < 8; i += 2) {
    bool replaced = false;
    for (const auto& e : extra) replaced = replaced || headerNamed(e, gppWAP_Header2[i]);
    const bool accept = std::strcmp(gppWAP_Header2[i], "Accept") == 0;
    if (!replaced)
      lines.push_back(std::string(gppWAP_Header2[i]) + ": " + gppWAP_Header2[i + 1] + (accept ? ",*/*" : ""));
  }
  for (const auto& e : extra)
    if (e.find_first_not_of(" \t", e.find(':') + 1) != std::string::npos) lines.push_back(e);
  std::string text;
  for (const auto& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  return text;
}

// -d @FILE (@- standard input) or the text itself; several join with '&'.
bool addData(Options& o, const char* value) {
  std::string piece;
  if (value[0] == '@') {
    if (!wap::readInput(value + 1, piece)) return false;
  } else {
    piece = value;
  }
  // "a=1" followed by "b=2" gives "a=1&b=2". An empty earlier piece adds no '&', so the body never
  // starts with a joining one.
  o.body += (o.post && !o.body.empty() ? "&" : "") + piece;
  // Set even for empty data, so -d '' still makes the request a POST.
  o.post = true;
  return true;
}

// These start at 1000 so that they cannot collide with the characters that stand for short options
// in the same switch.
enum Long { kConnectionless = 1000, kPort, kSdu, kPost, kType, kPassword, kMaxRedirs, kCapture, kDataBinary };

int parseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {
      {"gateway", required_argument, nullptr, 'g'},  {"connectionless", no_argument, nullptr, kConnectionless},
      {"port", required_argument, nullptr, kPort},   {"sdu-size", required_argument, nullptr, kSdu},
      {"sdu", required_argument, nullptr, kSdu},     {"output", required_argument, nullptr, 'o'},
      {"include", no_argument, nullptr, 'i'},        {"silent", no_argument, nullptr, 's'},
      {"show-error", no_argument, nullptr, 'S'},     {"verbose", no_argument, nullptr, 'v'},
      {"header", required_argument, nullptr, 'H'},   {"data", required_argument, nullptr, 'd'},
      {"data-binary", required_argument, nullptr, kDataBinary},
      {"post", required_argument, nullptr, kPost},   {"type", required_argument, nullptr, kType},
      {"user", required_argument, nullptr, 'u'},     {"password", required_argument, nullptr, kPassword},
      {"max-time", required_argument, nullptr, 'm'}, {"timeout", required_argument, nullptr, 'm'},
      {"max-redirs", required_argument, nullptr, kMaxRedirs},
      {"location", no_argument, nullptr, 'L'},       {"fail", no_argument, nullptr, 'f'},
      {"capture", no_argument, nullptr, kCapture},   {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "o:isSvH:d:u:m:Lf", kLong);
  for (int c; (c = args.next()) != -1;) {
    const char* v = args.value();
    long n = 0;
    switch (c) {
      case 'g': o.gateway = v; break;
      case kConnectionless: o.port = 9200; break;
      case kPort:
        if (!wap::parseNumber(v, 0, 65535, n) || (n != 9200 && n != 9201))
          return wap::usageError(std::string("--port must be 9200 or 9201, not '") + v + "'");
        o.port = static_cast<unsigned>(n);
        break;
      case kSdu:
        if (!wap::parseNumber(v, 1, 524288, n))
          return wap::usageError(std::string("--sdu-size takes 1 to 524288, not '") + v + "'");
        o.sduSize = static_cast<uint32_t>(n);
        break;
      case 'o': o.output = v; break;
      case 'i': o.include = true; break;
      case 's': o.silent = true; break;
      case 'S': o.showError = true; break;
      case 'v': ++o.verbose; break;
      case 'H':
        if (!std::strchr(v, ':') || v[0] == ':' || std::strpbrk(v, "\r\n"))
          return wap::usageError(std::string("--header takes one 'Name: value' (or 'Name:'), not '") + v + "'");
        o.headers.push_back(v);
        break;
      case 'd': case kDataBinary:
        if (!addData(o, v)) return kUsage;
        break;
      case kPost:
        if (!addData(o, (std::string("@") + v).c_str())) return kUsage;
        break;
      case kType: o.contentType = v; break;
      case 'u': {
        const char* colon = std::strchr(v, ':');
        o.user.assign(v, colon ? static_cast<size_t>(colon - v) : std::strlen(v));
        if (colon) o.password = colon + 1;
        o.hasUser = true;
        o.hasPassword = o.hasPassword || colon;
        break;
      }
      case kPassword: o.password = v, o.hasPassword = true; break;
      case 'm': {
        char* end = nullptr;
        o.maxTime = std::strtod(v, &end);
        if (*end || !(o.maxTime > 0) || o.maxTime > 1e6)
          return wap::usageError(std::string("--max-time takes seconds, not '") + v + "'");
        break;
      }
      case kMaxRedirs:
        if (!wap::parseNumber(v, -1, 1000000, o.maxRedirects))
          return wap::usageError(std::string("--max-redirs takes a count (-1: no limit), not '") + v + "'");
        break;
      case 'L': break;  // redirects are always followed
      case 'f': o.fail = true; break;
      case kCapture: o.capture = true; break;
      default: return kUsage;
    }
  }
  const auto operands = args.operands();
  if (operands.empty()) return wap::usageError("usage: wap get [OPTIONS] URL (see wap get --help)");
  if (operands.size() > 1) return wap::usageError("one URL only (see wap get --help)");
  o.url = operands[0];
  if (o.hasPassword && !o.hasUser) return wap::usageError("--password goes with -u/--user USER");
  if (!o.contentType.empty() && !o.post) return wap::usageError("--type goes with -d/--data");
  return kOk;
}

// Reads the password from the terminal with echo off, never from the
// environment or the arguments. False when there is no terminal.
bool askPassword(const std::string& user, std::string& password) {
  // Opening the terminal itself, not standard input, lets the password be typed while -d @- reads
  // the body from a pipe.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  const bool isTerminal = tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    // Only the copy is changed, so the terminal can be put back exactly as it was found.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards anything typed before the prompt, which would otherwise end up in
    // the password.
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  const std::string prompt = "Enter host password for user '" + user + "':";
  ssize_t ignored = ::write(tty, prompt.data(), prompt.size());
  password.clear();
  char c;
  while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') password += c;
  if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
  // The user's own Enter was not echoed, so the line is ended here.
  ignored = ::write(tty, "\n", 1);
  (void)ignored;
  ::close(tty);
  return isTerminal;
}

// The header lines of a Get or Post PDU as the gateway reads them (a Post's
// content type first, as a Content-Type line), credentials hidden. Empty for
// any other PDU or one cut short.
std::vector<std::string> requestHeaderLines(const uint8_t* pdu, size_t length) {
  if (length < 2 || (pdu[0] != 0x40 && pdu[0] != 0x60)) return {};
  const bool post = pdu[0] == 0x60;
  const uint8_t* cursor = pdu + 1;
  uint32_t uriLength = 0, headersLength = 0;
  auto limit = [&] { return static_cast<int32_t>(std::min<size_t>(5, length - static_cast<size_t>(cursor - pdu))); };
  int32_t room = limit();
  if (wsp_expandUintVar(&cursor, &room, &uriLength) < 0) return {};
  room = limit();
  if (post && (room <= 0 || wsp_expandUintVar(&cursor, &room, &headersLength) < 0)) return {};
  const size_t start = static_cast<size_t>(cursor - pdu);
  if (uriLength > length - start) return {};
  const size_t headers = start + uriLength;
  if (post && headersLength > length - headers) return {};
  std::string block;
  if (post) block += '\x91';  // the content type read as a Content-Type header
  block.append(reinterpret_cast<const char*>(pdu + headers), post ? headersLength : length - headers);
  std::vector<std::string> lines;
  size_t bad = 0;
  wap::headerFieldLines(reinterpret_cast<const uint8_t*>(block.data()), block.size(), lines, bad);
  for (auto& line : lines)
    if (headerNamed(line, "Authorization") || headerNamed(line, "Proxy-Authorization"))
      line = line.substr(0, line.find(':')) + ": (credentials hidden)";
  return lines;
}

using Clock = std::chrono::steady_clock;

// What the tool reads from the datagrams as they pass: each reply's status
// and header block, the redirects a session followed, the realm of a
// challenge, and whether a reply came in more than one datagram.
class Watch : public wap::DatagramObserver {
 public:
  // The mode must match the connection, because it decides whether datagram expects a bare TID
  // byte or a WTP header before the WSP PDU.
  Watch(bool connectionless, bool verbose) : connectionless_(connectionless), verbose_(verbose) {}

  void datagram(bool sent, const uint8_t* data, size_t length) override {
    if (verbose_)
      std::fprintf(stderr, "%c %s\n", sent ? '>' : '<', wap::describeDatagram(data, length, connectionless_).c_str());
    if (length < 1) return;
    const uint8_t* pdu = data + 1;
    size_t pduLength = length - 1;
    uint16_t tid = data[0];
    if (!connectionless_) {
      wap::WtpView wtp;
      if (!wap::readWtp(data, length, wtp)) return;
      if (!sent && wtp.type == 6 && wtp.psn > 0) segmented_ = true;
      // Requests are Invokes, replies Results; a segmented one's headers are in its first segment.
      if (!startsMessage(wtp) || wtp.type != (sent ? 1 : 2)) return;
      pdu = wtp.payload, pduLength = wtp.payloadLength, tid = wtp.tid;
    }
    if (sent) {
      if (verbose_)
        for (const auto& line : requestHeaderLines(pdu, pduLength)) std::fprintf(stderr, ">   %s\n", line.c_str());
      return;
    }
    wap::ReplyView reply;
    if (!wap::readReply(pdu, pduLength, reply)) return;
    noteReply(tid, reply);
  }

  size_t redirects() const { return redirectTids_.size(); }
  // Whether the last reply carries headers of an origin server: the
  // gateway fetched the page (a gateway's own reply, such as Kannel's 502
  // for a page it could not fetch, has only Content-Type, Content-Length and
  // Encoding-Version).
  bool fromOrigin() const { return fromOrigin_; }
  const std::string& realm() const { return realm_; }
  uint32_t expectedLength() const { return expected_; }
  bool segmented() const { return segmented_; }

 private:
  void noteReply(uint16_t tid, const wap::ReplyView& reply) {
    const std::string block = wap::replyHeaderBlock(reply);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    WapResponse fields{};
    WspHeaderItem* list = fnWSP_DecodeHttpHeader(bytes, static_cast<int32_t>(block.size()), &fields, nullptr);
    if (WspHeaderItem* challenge = fnWSP_QueryHeader(list, "WWW-Authenticate", 1)) {
      realm_ = reinterpret_cast<const char*>(challenge->value);
      fnWSP_DestroyHeader(challenge);
    }
    fnWSP_DestroyHeader(list);
    expected_ = fields.contentLength;
    wap::freeResponseStrings(fields);
    const auto lines = wap::headerBlockLines(bytes, static_cast<int32_t>(block.size()));
    fromOrigin_ = false;
    for (const auto& line : lines) {
      const std::string name = line.substr(0, line.find(':'));
      fromOrigin_ = fromOrigin_ || (name != "Content-Type" && name != "Content-Length" && name != "Encoding-Version");
    }
    // The statuses the session follows by itself; a resent Result is one redirect.
    if (!connectionless_ && (reply.status == 0x31 || reply.status == 0x32 || reply.status == 0x37))
      redirectTids_.insert(tid);
    if (verbose_)
      for (const auto& line : lines) std::fprintf(stderr, "<   %s\n", line.c_str());
  }

  bool connectionless_, verbose_;
  bool fromOrigin_ = false;
  // Keyed by transaction, so a reply that arrives twice under one TID counts once toward
  // --max-redirs.
  std::set<uint16_t> redirectTids_;
  std::string realm_;
  uint32_t expected_ = 0;
  bool segmented_ = false;
};

// The progress meter: bytes so far of the Content-Length, on a terminal's
// standard error, for replies of more than one datagram.
class Meter {
 public:
  explicit Meter(bool on) : on_(on) {}
  void update(uint32_t received, uint32_t total) {
    // Capping at the total keeps the percentage from passing 100.
    if (total && received > total) received = total;
    // Polls that brought no new bytes do not redraw the line.
    if (!on_ || (drawn_ && received == shown_)) return;
    shown_ = received;
    // 65536 of 262144 shows as 25%. The factor 100.0 makes this floating point; in 32-bit integers
    // the product would overflow above about 42.9 million bytes. The leading \r redraws over the
    // previous count.
    if (total)
      std::fprintf(stderr, "\r%10u of %u bytes %3u%%", received, total,
                   static_cast<unsigned>(100.0 * received / total));
    else
      std::fprintf(stderr, "\r%10u bytes", received);
    drawn_ = true;
  }
  // The last count, then the line ends.
  void finish(uint32_t received, uint32_t total) {
    // If nothing was drawn there is no line to end, so short replies leave standard error
    // untouched. Clearing drawn_ lets a following attempt start a new line.
    if (!drawn_) return;
    update(received, total);
    std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  bool on_, drawn_ = false;
  uint32_t shown_ = 0;
};

void logLine(const char* text, void*) {
  // Trailing line ends are stripped so that each library line gets exactly one, whether or not it
  // came with its own.
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::fprintf(stderr, "* %s\n", line.c_str());
}

// Credentials for a connectionless challenge. The client asks again for as
// long as the gateway challenges; the second question means a refusal.
struct Credentials {
  std::string user, password;
  // Global because the callback below has no parameter for passing a context. Fetch::start fills
  // in the strings before it creates the instance.
  int asked = 0;
} gCredentials;

void answerChallenge(const char*, char** user, char** password) {
  // The count is how Fetch::run notices a refusal. The pointers handed out refer to the global
  // strings themselves, so those must not be changed while the request is running.
  ++gCredentials.asked;
  *user = gCredentials.user.data();
  *password = gCredentials.password.data();
}

// The one place that turns the library's results into messages and exit
// statuses. A challenge (WSP_ERR_AUTH, and WSP_ERR_AUTH_RETRIES for too
// many retries) ends in
// Fetch::authOutcome instead: a 401 is a reply, as curl sees it.
struct Failure {
  int exit;
  std::string message;
};

Failure failureOf(int32_t code, const Options& o) {
  switch (code) {
    case WSP_ERR_ABORTED: return {kReceiveError, "the gateway aborted the transaction"};
    case WSP_ERR_URL: return {kBadUrl, "the URL was refused (a byte above 0x7F), or a redirect did not resolve"};
    case WSP_ERR_INVALID: return {kFailure, "the client ran out of memory or lost its session"};
    case WSP_ERR_DISCONNECT: return {kReceiveError, "the gateway ended the transaction, or the network failed"};
    case WSP_ERR_NETWORK: return {kNoSession, "network failure: cannot send to the gateway " + o.gateway};
    case WSP_ERR_BEARER: return {kNoSession, "the gateway redirected the session to a bearer other than IP"};
    case WSP_ERR_SESSION:
      return {kNoSession, "the session with the gateway " + o.gateway +
                              " was not established (the Connect went unanswered or was refused)"};
    case WSP_ERR_TOO_LARGE:
      return {kReceiveError, "the reply came in a datagram larger than the client's receive buffer (" +
                                 std::to_string(kConnectionlessDatagram) + " bytes) and was dropped" +
                                 (o.port == 9200 ? "; a session (the default) carries larger replies in segments"
                                                 : "")};
    case WSP_ERR_REDIRECTS: return {kTooManyRedirects, "too many redirects (" + std::to_string(o.maxRedirects) + ")"};
    default: return {kFailure, "the request failed (error " + std::to_string(code) + ")"};
  }
}

class Fetch {
 public:
  // The meter stays off with -v, whose lines it would cut.
  Fetch(Options& o, Watch& watch)
      : o_(o), watch_(watch), meter_(!o.silent && !o.verbose && isatty(STDERR_FILENO)) {}
  // The request goes before the instance it belongs to, and the instance is shut down before it is
  // destroyed. Both checks are needed because start can fail before either exists.
  ~Fetch() {
    if (req_) SVC_wsp_delRequest(inst_, req_);
    if (inst_) {
      SVC_wsp_exit(inst_);
      SVC_wsp_destroyInstance(inst_);
    }
  }
  int run();

 private:
  // Lies outside the library results handled here, which reach down to -20, so a timeout cannot be
  // taken for one of them.
  static constexpr int32_t kTimeout = -1000;

  bool connectionless() const { return o_.port == 9200; }
  void say(const std::string& message) const {
    if (!o_.silent || o_.showError) wap::complain(message);
  }
  // The exit status is returned even when -s suppresses the message.
  int fail(const Failure& f) const {
    say(f.message);
    return f.exit;
  }
  int timedOut(const char* what) const {
    char seconds[32];
    // %g prints the limit as the user would write it: 60 and 0.5, without trailing zeros.
    std::snprintf(seconds, sizeof seconds, "%g", o_.maxTime);
    return fail({kTimedOut, std::string("no ") + what + " from the gateway " + o_.gateway + ":" +
                                std::to_string(o_.port) + " within " + seconds + " s"});
  }

  // Polls until `poll` gives something other than WSP_PENDING or
  // the time limit passes (kTimeout). Each poll reads at most one datagram;
  // between polls the library waits for the next datagram or timer tick,
  // never past the time limit.
  template <typename Poll>
  int32_t waitFor(Poll poll) {
    for (;;) {
      const int32_t r = poll();
      if (r != WSP_PENDING) return r;
      if (req_ && watch_.segmented())
        meter_.update(SVC_wsp_getReqBytesReceived(inst_, req_), watch_.expectedLength());
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left < 0) return kTimeout;
      SVC_wsp_wait(inst_, static_cast<uint32_t>(left) + 1);
    }
  }

  int start();
  bool open(const std::string& url);
  int finish(WapResponse* response, const uint8_t* data, int32_t length);
  int authOutcome(bool refused);
  bool writeResult(int status, const WapResponse* response, const uint8_t* data, size_t length);

  Options& o_;
  // Registered with the instance as its datagram observer, so it must outlive this object. runGet
  // ensures that by declaring it first.
  Watch& watch_;
  Meter meter_;
  WspInstance* inst_ = nullptr;
  WapRequest* req_ = nullptr;
  // Set once in start and never extended: the Connect, redirects and a retry with credentials all
  // share the one --max-time.
  Clock::time_point deadline_;
  std::string headers_;
  std::string url_;        // the URL of the current attempt
  // Also tells open to use GET and finish to report the final URL, so it must be raised before the
  // next open.
  long redirected_ = 0;    // redirects followed by the tool (connectionless)
};

int Fetch::start() {
  deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.maxTime));
  headers_ = headerText(o_.headers);
  // The stack's own diagnostic lines only with -vv; the level is set here,
  // whatever the environment asks of the library.
  const bool stackLines = o_.verbose >= 2;
  SVC_common_setLogLevel(stackLines ? WAPSTACK_LOG_ALL : WAPSTACK_LOG_OFF);
  SVC_common_setLogSink(stackLines ? logLine : SVC_common_logDiscard, nullptr);
  if (o_.capture) fnWAP_SetCapture(1);
  gCredentials.user = o_.user;
  gCredentials.password = o_.password;
  inst_ = SVC_wsp_createInstance(1, o_.hasUser && connectionless() ? answerChallenge : nullptr, 0);
  if (!inst_) return fail({kFailure, "out of memory"});
  SVC_wsp_setParam(inst_, o_.gateway.c_str(), o_.port, o_.sduSize, o_.sduSize);
  // The library counts redirects on a session (0 means no limit to it, so
  // --max-redirs 0 stays the tool's own check) and one retry per set of
  // credentials in both modes.
  if (o_.maxRedirects > 0) SVC_wsp_setMaxRedirects(inst_, static_cast<uint32_t>(o_.maxRedirects));
  SVC_wsp_setMaxAuthRetries(inst_, 1);
  wap::tapDatagrams(inst_, &watch_);
  if (!SVC_wsp_begin(inst_)) return fail({kNoSession, "cannot begin a session with the gateway " + o_.gateway});
  const int32_t ready = waitFor([&] { return SVC_wsp_peekReady(inst_); });
  if (ready == kTimeout) return timedOut("answer to the Connect");
  if (ready != 0)
    return fail(failureOf(ready == WSP_ERR_NETWORK || ready == WSP_ERR_BEARER ? ready : WSP_ERR_SESSION, o_));
  return kOk;
}

bool Fetch::open(const std::string& url) {
  url_ = url;
  if (connectionless()) {
    // -m is the request's deadline: within what is left of it a GET is sent
    // again (the library's resends), and without a reply it ends with
    // WSP_ERR_TIMEOUT.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    SVC_wsp_setConnectionlessDeadline(inst_, static_cast<uint32_t>(left > 1 ? left : 1));
  }
  if (o_.post && redirected_ == 0)  // a redirect is followed with a GET
    req_ = SVC_wsp_post(inst_, url.c_str(), o_.body.data(), static_cast<uint32_t>(o_.body.size()), headers_.c_str(),
                        o_.contentType.empty() ? nullptr : o_.contentType.c_str());
  else
    req_ = SVC_wsp_get(inst_, url.c_str(), headers_.c_str());
  return req_ != nullptr;
}

int Fetch::run() {
  if (int rc = start()) return rc;
  if (!open(o_.url)) return fail({kBadUrl, std::string("the request for '") + o_.url + "' was refused"});
  bool retried = false;  // a session challenge answered with the given credentials
  for (;;) {
    uint8_t* data = nullptr;
    const int32_t length = waitFor([&]() -> int32_t {
      const int32_t n = SVC_wsp_peekGetData(inst_, req_, &data);
      // The session follows redirects by itself; the limit is watched here
      // until the client takes it (SVC_wsp_setMaxRedirects, WSP_ERR_REDIRECTS).
      if (n == WSP_PENDING && o_.maxRedirects >= 0 && watch_.redirects() > static_cast<size_t>(o_.maxRedirects))
        return WSP_ERR_REDIRECTS;
      if (n == WSP_PENDING && gCredentials.asked > 1) return WSP_ERR_AUTH_RETRIES;
      return n;
    });
    meter_.finish(SVC_wsp_getReqBytesReceived(inst_, req_), watch_.expectedLength());
    if (length == kTimeout || length == WSP_ERR_TIMEOUT) return timedOut("reply");
    if (length == WSP_ERR_AUTH && o_.hasUser && !retried) {
      retried = true;
      SVC_wsp_setAuth(inst_, req_, nullptr, o_.user.c_str(), o_.password.c_str());
      SVC_wsp_reopenRequest(inst_, req_);
      continue;
    }
    if (length == WSP_ERR_AUTH || length == WSP_ERR_AUTH_RETRIES)
      return authOutcome(length == WSP_ERR_AUTH_RETRIES || retried);
    // The session was open (start() saw it): the gateway has ended it since.
    if (length == WSP_ERR_SESSION) return fail({kReceiveError, "the gateway " + o_.gateway + " ended the session"});
    WapResponse* response = nullptr;
    SVC_wsp_getResHeader(inst_, req_, &response);
    // WSP_ERR_ABORTED with a status: a failure status without a body;
    // WSP_DATA_READY: a reply without data.
    if (length < 0 && !(response && response->status && (length == WSP_ERR_ABORTED || length == WSP_DATA_READY))) {
      SVC_wsp_freeResponse(response);
      return fail(failureOf(length, o_));
    }
    const uint8_t status = static_cast<uint8_t>(response->status);
    const bool redirect = status == 0x31 || status == 0x32 || status == 0x37;
    if (connectionless() && redirect && response->location) {
      // Followed as the session follows them: a GET of the target resolved
      // against the URL of the attempt.
      if (o_.maxRedirects >= 0 && redirected_ >= o_.maxRedirects) {
        std::free(data);
        SVC_wsp_freeResponse(response);
        return fail(failureOf(WSP_ERR_REDIRECTS, o_));
      }
      char* absolute = wapstack::absoluteUrlDup(url_.c_str());
      char* target = absolute ? wapstack::resolveUrlDup(absolute, response->location) : nullptr;
      SVC_common_free(absolute);
      std::free(data);
      SVC_wsp_freeResponse(response);
      if (!target) return fail(failureOf(WSP_ERR_URL, o_));
      const std::string next = target;
      SVC_common_free(target);
      if (o_.verbose) std::fprintf(stderr, "* redirect %ld to %s\n", redirected_ + 1, next.c_str());
      SVC_wsp_delRequest(inst_, req_);
      req_ = nullptr;
      ++redirected_;
      if (!open(next)) return fail({kBadUrl, "the request for '" + next + "' was refused"});
      continue;
    }
    const int rc = finish(response, data, length > 0 ? length : 0);
    std::free(data);
    SVC_wsp_freeResponse(response);
    return rc;
  }
}

// The 401 is treated as a reply with an empty body: without --fail the output is still written, a
// status line under -i, and the exit status is 0. A refusal and missing credentials differ only in
// the message.
int Fetch::authOutcome(bool refused) {
  const std::string realm = watch_.realm().empty() ? "" : " for realm \"" + watch_.realm() + "\"";
  say(refused ? "the gateway refused the credentials" + realm + " (401 Unauthorized)"
              : "authentication required" + realm + " (401 Unauthorized): give -u USER[:PASSWORD]");
  if (o_.fail) return kHttpError;
  WapResponse none{};
  return writeResult(401, &none, nullptr, 0) ? kOk : kWriteError;
}

int Fetch::finish(WapResponse* response, const uint8_t* data, int32_t length) {
  const int status = fnWSP_WapStatus2HTTP(static_cast<int32_t>(response->status));
  if (redirected_ && !response->location) {
    response->location = static_cast<char*>(std::malloc(url_.size() + 1));
    if (response->location) std::memcpy(response->location, url_.c_str(), url_.size() + 1);
  }
  const auto bodyLength = static_cast<uint32_t>(length);
  // A page that came short. Gateways drop the bodies of error replies and
  // keep their Content-Length, so only a success with a body counts. (A
  // datagram too long for the client's buffer never arrives cut: the
  // library drops it and the request fails with WSP_ERR_TOO_LARGE.)
  const bool success = status >= 200 && status < 300 && status != 204;
  if (success && response->contentLength && bodyLength < response->contentLength)
    return fail({kPartial, "the reply was cut short: " + std::to_string(bodyLength) + " of " +
                               std::to_string(response->contentLength) + " bytes arrived"});
  bool explained = true;
  if (status == 406) {
    say("the gateway refused the content type (406 Not Acceptable): ask for any type with -H 'Accept: */*'");
  } else if (status == 502 && bodyLength == 0 && !connectionless() && watch_.fromOrigin()) {
    // Kannel's answer to a page larger than the session's Client-SDU-Size:
    // the origin's headers, without the body.
    say("the gateway answered 502 Bad Gateway for a page it fetched: in a session it does so for a reply "
        "larger than the Client-SDU-Size (" + std::to_string(o_.sduSize) + " bytes); raise it with --sdu-size");
  } else if (status == 502 && bodyLength == 0) {
    say("the gateway could not fetch the page (502 Bad Gateway): the origin server refused the connection or "
        "did not answer, or the gateway does not fetch URLs of this kind");
  } else if (status == 401) {
    say(std::string("authentication required") +
        (watch_.realm().empty() ? "" : " for realm \"" + watch_.realm() + "\"") +
        " (401 Unauthorized): give -u USER[:PASSWORD]");
  } else {
    explained = false;
  }
  if (o_.fail && status >= 400) {
    if (!explained) say("the gateway answered " + wap::statusText(status));
    return kHttpError;
  }
  return writeResult(status, response, data, bodyLength) ? kOk : kWriteError;
}

// Header text and body are gathered in one string and written with a single call, so they reach
// the output together and in order. Fields that are null or zero in the response are left out.
bool Fetch::writeResult(int status, const WapResponse* r, const uint8_t* data, size_t length) {
  std::string out;
  if (o_.include) {
    out = "WSP " + wap::statusText(status) + "\n";
    auto field = [&out](const char* name, const std::string& value) { out += std::string(name) + ": " + value + "\n"; };
    if (r->contentType)
      field("Content-Type", std::string(r->contentType) + (r->charset ? std::string("; charset=") + r->charset : ""));
    const struct {
      const char* name;
      const char* value;
    } texts[] = {{"Content-Encoding", r->contentEncoding}, {"Content-Language", r->contentLanguage},
                 {"Location", r->location}, {"Etag", r->etag}, {"Last-Modified", r->lastModified}};
    for (const auto& t : texts)
      if (t.value) field(t.name, t.value);
    if (r->contentLength) field("Content-Length", std::to_string(r->contentLength));
    // The blank line separates the headers from the body, as in HTTP.
    out += "\n";
  }
  if (length) out.append(reinterpret_cast<const char*>(data), length);
  return wap::writeOutput(o_.output, out.data(), out.size());
}

int runGet(int argc, char** argv) {
  Options o;
  if (int rc = parseOptions(argc, argv, o)) return rc;
  const std::string address = wap::resolveIpv4(o.gateway);
  if (address.empty()) return wap::complain("cannot resolve the gateway '" + o.gateway + "'"), kNotResolved;
  if (o.hasUser && !o.hasPassword && !askPassword(o.user, o.password))
    return wap::usageError("-u " + o.user + ": no terminal to ask for the password on; give -u USER:PASSWORD");
  o.gateway = address;
  Watch watch(o.port == 9200, o.verbose > 0);
  Fetch fetch(o, watch);
  return fetch.run();
}

const char* const kHelp =
    "Fetches URL through a WAP gateway and writes the body to standard output.\n"
    "By default it opens a WSP session over WTP (UDP 9201), as the library does;\n"
    "redirects are followed in both modes (the session's stack follows them, the\n"
    "tool reissues a connectionless request the same way).\n"
    "\n"
    "Options:\n"
    "      --gateway HOST    the gateway's host name or IPv4 address (" WAP_DEFAULT_GATEWAY ")\n"
    "      --connectionless  connectionless WSP on UDP 9200: a reply is one datagram\n"
    "                        of at most 10240 bytes here\n"
    "      --port 9200|9201  the same by port: 9200 connectionless, 9201 a session\n"
    "      --sdu-size N      the Client-SDU-Size proposed at Connect, the largest\n"
    "                        reply a session may carry (262144; Kannel's own default\n"
    "                        of 8000 refuses larger replies with 502); alias --sdu\n"
    "  -o, --output FILE     write to FILE instead of standard output ('-')\n"
    "  -i, --include         the status line and the response headers first\n"
    "  -s, --silent          no progress meter and no messages (-S still shows them)\n"
    "  -S, --show-error      with -s, the messages all the same\n"
    "  -v, --verbose         on standard error: each PDU sent (>) and received (<)\n"
    "                        with its WTP type, TID, PSN and the WSP method or status,\n"
    "                        the request and the reply headers (credentials hidden);\n"
    "                        -vv adds the stack's own diagnostic lines (*)\n"
    "  -H, --header 'N: V'   add a request header, replacing a default one of that\n"
    "                        name; 'N:' removes the default (repeatable). Defaults:\n"
    "                        Accept (WAP types, text/plain, text/html, */*),\n"
    "                        User-Agent, Accept-Charset utf-8, Accept-Language en\n"
    "  -d, --data @FILE|TEXT POST the text, or FILE's bytes as they are (@- standard\n"
    "                        input); several join with '&'; alias --post FILE\n"
    "      --type TYPE       the content type of the POST body\n"
    "                        (application/x-www-form-urlencoded)\n"
    "  -u, --user USER[:PASSWORD]\n"
    "                        Basic credentials; without :PASSWORD the password is\n"
    "                        asked for on the terminal. A password given here is\n"
    "                        visible in the process list (alias --password P)\n"
    "  -m, --max-time S      give up after S seconds in all (60); alias --timeout.\n"
    "                        Connectionless, a GET is sent again within it (3\n"
    "                        times, evenly spaced) while no reply comes\n"
    "      --max-redirs N    follow at most N redirects (20; -1: no limit)\n"
    "  -L, --location        accepted for curl users: redirects are always followed\n"
    "  -f, --fail            no output for a status of 400 or above, exit 22\n"
    "      --capture         append every datagram to WapSim1.bin in the working\n"
    "                        directory (see wap capture2pcap); the file holds\n"
    "                        credentials in the clear\n"
    "  -h, --help            this text\n"
    "\n"
    "A progress meter (bytes of the Content-Length) appears on standard error when\n"
    "it is a terminal and the reply takes more than one datagram.\n"
    "\n"
    "Exit status (curl's numbers):\n"
    "  0   a reply arrived (whatever its status, unless --fail)\n"
    "  1   out of memory, or another failure of the client\n"
    "  2   bad usage, an unreadable -d @FILE, no terminal for the password\n"
    "  3   the URL was refused (a byte above 0x7F) or a redirect did not resolve\n"
    "  6   the gateway's name did not resolve\n"
    "  7   the session was not established, or sending failed\n"
    "  18  the reply was cut short (less than its Content-Length arrived)\n"
    "  22  --fail and a status of 400 or above\n"
    "  23  the output could not be written\n"
    "  28  no answer within the time limit\n"
    "  47  too many redirects\n"
    "  56  the gateway aborted or ended the transaction, or a reply came in a\n"
    "      datagram larger than the client's 10240-byte receive buffer\n";

}  // namespace

WAP_COMMAND("get", "[OPTIONS] URL", "fetch a URL through a WAP gateway (a WSP session by default), as curl does",
            kHelp, runGet);

#endif  // __has_include("wapstack/client.h")
