// wap mms decode|encode|fetch|send: MMS PDUs from the command line. decode
// prints one JSON object per PDU (and writes the parts of its body); encode
// builds the PDUs a handset sends; fetch retrieves a message through a WAP
// gateway and answers the MMSC, send posts an M-Send.req to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "mms_json.h"
#include "mms_net.h"
#include "wapstack/log.h"
#include "wapstack/mms.h"
#include "wapstack/waptime.h"

namespace {

// ---- decode ----

// A file name for a part that stays inside the folder: the last component
// of its Content-Location (or name, or Content-ID), letters, digits and
// ". _ - +" kept, anything else '_', no leading dot; "" when nothing is left.
std::string safeName(const char* suggested) {
  // An empty result tells writeParts to try its next source for a name, so null is treated just
  // like a name with nothing usable in it.
  if (!suggested) return "";
  std::string s = suggested;
  // Both separators count, so "C:\pics\a.jpg" and "pics/a.jpg" both give "a.jpg"; a name that ends
  // in a separator gives "".
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  std::string out;
  // Works byte by byte on fixed ASCII ranges, so the locale plays no part and a UTF-8 letter of
  // two bytes becomes two underscores.
  for (unsigned char c : s) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-' || c == '+';
    out += keep ? static_cast<char>(c) : '_';
  }
  while (!out.empty() && out[0] == '.') out.erase(0, 1);
  // The front is cut rather than the end, so that the extension survives: of 130 characters the
  // first 30 go.
  if (out.size() > 100) out.erase(0, out.size() - 100);
  return out;
}

// Takes the angle brackets off a Content-ID, "<img1>" giving "img1"; left on, safeName would turn
// them into underscores. Null gives "", and the size test keeps a lone "<" from counting as both
// ends.
std::string trimBrackets(const char* id) {
  std::string s = id ? id : "";
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return s;
}

// Writes a part into the folder, never through a link planted there.
bool writePart(const std::string& dir, const std::string& name, const void* data, size_t size) {
  const std::string path = dir + "/" + name;
  // O_TRUNC means that a file left by an earlier run under the same name is replaced; only names
  // within one run are kept apart, by writeParts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  const auto* p = static_cast<const char*>(data);
  // write may take fewer bytes than offered, so the loop moves p on by what was taken until
  // nothing is left. A part of size 0 skips the loop and still leaves an empty file.
  while (ok && size) {
    const ssize_t n = ::write(fd, p, size);
    // A signal that interrupts the call before any byte is written is no failure; the same bytes
    // are offered again.
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure too, since going on without progress could loop for ever.
    ok = n > 0;
    if (ok) {
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  // Saved before close, which may change errno, so that the message gives the reason the open or
  // write failed.
  const int error = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) wap::complain("cannot write '" + path + "': " + std::strerror(error));
  return ok;
}

// The parts of a PDU into dir, one file each (texts as UTF-8); the names
// used, unique within the run.
bool writeParts(const MmsPdu& pdu, const std::string& dir, std::set<std::string>& used,
                std::vector<std::string>& names) {
  for (uint32_t i = 0; i < pdu.partCount; ++i) {
    const MmsPart& p = pdu.parts[i];
    // Each fallback is used only when the one before leaves no usable character; "part" ends the
    // chain, so a file name is never empty.
    std::string name = safeName(p.contentLocation);
    if (name.empty()) name = safeName(p.name);
    if (name.empty()) name = safeName(trimBrackets(p.contentId).c_str());
    if (name.empty()) name = "part";
    // The prefix is put before the name as it stands, so prefixes pile up: three parts called
    // a.jpg become a.jpg, 1-a.jpg and 2-1-a.jpg.
    for (int k = 1; used.count(name); ++k) name = std::to_string(k) + "-" + name;
    used.insert(name);
    // Kept in part order, names[i] for parts[i], because mmsJson gets this list together with the
    // PDU.
    names.push_back(name);
    // A part that has a UTF-8 text is written from that text and with its length; the others are
    // written from their raw data. Pointer and length must come from the same source, as the two
    // lengths can differ.
    const bool text = p.text.utf8 != nullptr;
    if (!writePart(dir, name, text ? static_cast<const void*>(p.text.utf8) : p.data, text ? p.text.length : p.length))
      return false;
  }
  return true;
}

// Handles the files in order with one JSON line each. A PDU that does not decode only sets the
// final status and the run goes on, while an unreadable file, a part that cannot be written or a
// failed output ends it at once.
int decode(const std::vector<const char*>& files, bool strict, const char* partsDir) {
  if (partsDir) {
    struct stat st {};
    // A folder that is already there is fine, but EEXIST is also what mkdir gives for a plain file
    // of that name, hence the stat.
    if (::mkdir(partsDir, 0755) != 0 && (errno != EEXIST || ::stat(partsDir, &st) != 0 || !S_ISDIR(st.st_mode)))
      return wap::usageError(std::string("cannot make the folder '") + partsDir + "': " + std::strerror(errno));
  }
  int status = wap::kExitOk;
  // Shared by all files of the run, so a part of the second PDU does not overwrite one of the same
  // name from the first.
  std::set<std::string> used;
  for (const char* file : files) {
    std::string in;
    if (!wap::readInput(file, in)) return wap::kExitUsage;
    MmsPdu* pdu = nullptr;
    MmsError error;
    const int32_t r = SVC_mms_decode(reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()),
                                     strict ? MMS_DECODE_STRICT : 0, &pdu, &error);
    if (r != MMS_OK) {
      wap::complain(std::string(file) + ": " + wap::mmsError(error));
      status = wap::kExitFailure;
      continue;
    }
    // Fresh for each PDU, unlike used: the list must match the parts of this PDU alone.
    std::vector<std::string> names;
    bool ok = !partsDir || writeParts(*pdu, partsDir, used, names);
    // Built while the PDU still exists, as the next step frees it. The checks of ok and of the
    // output come after the free, so neither early return leaks the PDU.
    const std::string line = wap::mmsJson(*pdu, partsDir ? &names : nullptr) + "\n";
    SVC_mms_free(pdu);
    if (!ok) return wap::kExitFailure;
    if (!wap::writeOutput("-", line.data(), line.size())) return wap::kExitFailure;
  }
  return status;
}

// ---- encode ----

struct Token {
  // The text as the user types it, compared without regard to case by tokenOf; octet is the code
  // handed to the encoder.
  const char* name;
  uint8_t octet;
};

// Looks text up in a small table, ignoring case. On false, out keeps its old value, so the callers
// must treat false as an error and not go on with the default that is still there.
bool tokenOf(const char* text, const std::vector<Token>& names, uint8_t& out) {
  for (const Token& t : names)
    if (strcasecmp(text, t.name) == 0) {
      out = t.octet;
      return true;
    }
  return false;
}

// Accepts exactly the four listed spellings; "1" or "1.4" gives false and leaves out as it was.
bool versionOf(const char* text, uint8_t& out) {
  return tokenOf(text, {{"1.0", MMS_VERSION_1_0}, {"1.1", MMS_VERSION_1_1}, {"1.2", MMS_VERSION_1_2},
                        {"1.3", MMS_VERSION_1_3}},
                 out);
}

// A part operand: TYPE=FILE, or FILE with the type its extension names.
struct PartFile {
  // The strings of a PartFile own what an MmsPartSpec only points at, so the PartFile must outlive
  // the encoding.
  std::string type;
  std::string path;
  std::string data;
  std::string location;
};

// Gives the content type for a path's last extension, ignoring case, or "" when the path has none
// or an unlisted one; readPart then asks the user for TYPE=FILE. "trip.old.JPG" gives image/jpeg.
std::string typeByExtension(const std::string& path) {
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {{".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
                {".png", "image/png"},    {".wbmp", "image/vnd.wap.wbmp"}, {".txt", "text/plain"},
                {".smil", "application/smil"}, {".amr", "audio/amr"},    {".3gp", "video/3gpp"},
                {".mp4", "video/mp4"},    {".vcf", "text/x-vCard"},      {".vcs", "text/x-vCalendar"}};
  const size_t dot = path.find_last_of('.');
  // A slash after the last dot means that the dot belongs to a folder, as in "v1.2/photo", and the
  // file itself has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  const std::string ext = path.substr(dot);
  for (const auto& t : kTypes)
    if (strcasecmp(ext.c_str(), t.ext) == 0) return t.type;
  return "";
}

// Splits an operand into type and path, derives the location and reads the file. False means that
// the part is unusable, and buildSendReq then gives up with a usage status.
bool readPart(const char* operand, PartFile& part) {
  const std::string s = operand;
  const size_t eq = s.find('=');
  // The text before the first '=' is a type only if it holds a slash: "image/png=x.bin" is split,
  // while "a=b.png" stays a file name. Splitting at the first '=' leaves any later one in the
  // path.
  if (eq != std::string::npos && s.substr(0, eq).find('/') != std::string::npos) {
    part.type = s.substr(0, eq);
    part.path = s.substr(eq + 1);
  } else {
    part.path = s;
    part.type = typeByExtension(s);
    if (part.type.empty()) {
      wap::complain("no content type for '" + s + "': give it as TYPE=FILE (image/jpeg=" + s + ")");
      return false;
    }
  }
  const size_t slash = part.path.find_last_of('/');
  // Only the last component is sent as Content-Location, so the sender's folder names stay out of
  // the message.
  part.location = slash == std::string::npos ? part.path : part.path.substr(slash + 1);
  return wap::readInput(part.path.c_str(), part.data);
}

// Turns the result of writeOutput into an exit status, for an output of "-" as well as for a file
// name.
int writePdu(const char* output, const std::vector<uint8_t>& pdu) {
  return wap::writeOutput(output, pdu.data(), pdu.size()) ? wap::kExitOk : wap::kExitFailure;
}

// The PDU encode writes into a buffer of the size it measured; an exit
// status other than kExitOk after a message.
template <class F>
int encodePdu(F encode, std::vector<uint8_t>& pdu) {
  // The encoder is called twice: with no buffer it only returns the size, or a negative result
  // code when the PDU cannot be encoded. What it captures must not change between the calls, or
  // the second would not fit the size measured by the first.
  const int32_t size = encode(nullptr, 0);
  if (size < 0) return wap::usageError(std::string("cannot encode the PDU: ") + SVC_mms_resultName(size));
  pdu.resize(static_cast<size_t>(size));
  encode(pdu.data(), static_cast<uint32_t>(size));
  return wap::kExitOk;
}

// Encodes and then writes; when encoding fails nothing is written and an existing output file is
// not touched.
template <class F>
int emit(const char* output, F encode) {
  std::vector<uint8_t> pdu;
  const int status = encodePdu(encode, pdu);
  return status == wap::kExitOk ? writePdu(output, pdu) : status;
}

// Makes an id such as wap-1700000000-4242 from the time in seconds and the process id, so two runs
// started in the same second on one machine still differ.
std::string defaultTransactionId() {
  std::string id = "wap-";
  id += std::to_string(static_cast<long long>(std::time(nullptr)));
  id += '-';
  id += std::to_string(getpid());
  return id;
}

// Holds the options of all four actions together. The has... flags record that an option was
// given, even with its default value or an empty text, which lets each action reject what it does
// not take and tell "not given" from "given empty".
struct Options {
  std::string tid, subject, from, smil;
  bool hasTid = false, hasSubject = false, hasFrom = false, strict = false;
  uint8_t status = MMS_STATUS_RETRIEVED, reportAllowed = 0, version = MMS_VERSION_1_2;
  bool hasStatus = false, hasReport = false, hasVersion = false;
  std::vector<std::string> to, cc, bcc;
  const char* output = nullptr;
  const char* parts = nullptr;
  // fetch and send
  std::string gateway = wap::kDefaultGateway, mmsc;
  bool hasGateway = false, hasMmsc = false, deferred = false, hasMaxTime = false, hasSdu = false;
  // In seconds, fractions allowed; the option parser keeps it above 0 and at most 86400, and
  // transact turns it into milliseconds.
  double maxTime = 60;
  uint32_t sduSize = wap::kMmsSduSize;
  // True when an option for the network was given; mmsCommand uses it to refuse them for decode
  // and encode.
  bool netOptions() const { return hasGateway || hasMmsc || deferred || hasMaxTime || hasSdu; }
  // True when an option that describes a message to send was given. A new option read by
  // buildSendReq belongs here too, or the other actions would silently ignore it.
  bool sendOptions() const {
    return !to.empty() || !cc.empty() || !bcc.empty() || hasFrom || hasSubject || !smil.empty();
  }
};

// Builds the two short answers to an MMSC. The operands counted here include the PDU's own name,
// so 1 means none besides it and 2 or more means that a FILE was given.
int encodeReply(const std::string& what, const Options& o, size_t operands) {
  if (!o.hasTid) return wap::usageError("mms encode " + what + " needs --transaction-id");
  // An acknowledge carries no status, so --status is refused for it, while notifyresp takes one
  // and otherwise uses the Retrieved default.
  if (operands > 1 || o.sendOptions() || (what == "acknowledge" && o.hasStatus))
    return wap::usageError("mms encode " + what + " takes no " + (operands > 1 ? "FILE" : "such option") +
                           " (see wap mms --help)");
  const char* output = o.output ? o.output : "-";
  if (what == "acknowledge")
    return emit(output, [&](uint8_t* out, uint32_t n) {
      return SVC_mms_encodeAcknowledge(o.tid.c_str(), o.version, o.reportAllowed, out, n);
    });
  return emit(output, [&](uint8_t* out, uint32_t n) {
    return SVC_mms_encodeNotifyResp(o.tid.c_str(), o.version, o.status, o.reportAllowed, out, n);
  });
}

// The M-Send.req of the options and the part files operands[1...]; an exit
// status other than kExitOk after a message.
int buildSendReq(const std::string& what, const Options& o, const std::vector<const char*>& operands,
                 std::vector<uint8_t>& pdu) {
  if (o.hasStatus || o.hasReport) return wap::usageError("--status and --report-allowed are not for " + what);
  if (o.to.empty() && o.cc.empty() && o.bcc.empty())
    return wap::usageError("mms " + what + " needs --to, --cc or --bcc");
  std::vector<PartFile> files;
  // The SMIL file is read first so that it becomes part 0, which the content id and r.smilPart
  // below rely on. The type is put in front of the path so that readPart does not go by the
  // extension.
  if (!o.smil.empty()) {
    files.emplace_back();
    if (!readPart(("application/smil=" + o.smil).c_str(), files.back())) return wap::kExitUsage;
  }
  // operands[0] is the action or PDU name ("send" or "send-req"), so the part files begin at 1.
  for (size_t i = 1; i < operands.size(); ++i) {
    files.emplace_back();
    if (!readPart(operands[i], files.back())) return wap::kExitUsage;
  }
  if (files.empty()) return wap::usageError("mms " + what + " needs at least one part FILE");
  // Filled only once files is complete: each spec points into strings that files owns, and a
  // further emplace_back could move them and leave the pointers dangling.
  std::vector<MmsPartSpec> parts;
  for (const auto& f : files) {
    MmsPartSpec p{};
    p.contentType = f.type.c_str();
    // 106 is the registered number of UTF-8. It is declared for text/ types and SMIL without a
    // look at the content, so such files must already be UTF-8; a JPEG gets MMS_CHARSET_NONE.
    p.charset = f.type.rfind("text/", 0) == 0 || f.type == "application/smil" ? 106 : MMS_CHARSET_NONE;
    p.contentLocation = f.location.c_str();
    p.data = reinterpret_cast<const uint8_t*>(f.data.data());
    p.length = static_cast<uint32_t>(f.data.size());
    parts.push_back(p);
  }
  if (!o.smil.empty()) parts[0].contentId = "<smil>";
  // Makes the array of C strings that the request takes. The pointers borrow from the strings in
  // o, so the list handed in must be one that lives on, not a temporary.
  auto list = [](const std::vector<std::string>& v) {
    std::vector<const char*> out;
    for (const auto& s : v) out.push_back(s.c_str());
    return out;
  };
  const std::vector<const char*> toList = list(o.to), ccList = list(o.cc), bccList = list(o.bcc);
  // A named local and not a temporary, because r.transactionId points into it until the PDU is
  // encoded.
  const std::string tid = o.hasTid ? o.tid : defaultTransactionId();
  MmsSendReq r{};
  r.transactionId = tid.c_str();
  r.version = o.version;
  // Null stands for no --from at all, in which case the MMSC fills in the sender; the same
  // distinction is made for the subject, so --subject '' is still passed on as an empty text.
  r.from = o.hasFrom ? o.from.c_str() : nullptr;
  r.to = toList.data();
  r.toCount = static_cast<uint32_t>(toList.size());
  r.cc = ccList.data();
  r.ccCount = static_cast<uint32_t>(ccList.size());
  r.bcc = bccList.data();
  r.bccCount = static_cast<uint32_t>(bccList.size());
  r.subject = o.hasSubject ? o.subject.c_str() : nullptr;
  // Read once here and not inside the encoding lambda, so that both passes of encodePdu see the
  // same date.
  r.date = static_cast<uint64_t>(std::time(nullptr));
  r.parts = parts.data();
  r.partCount = static_cast<uint32_t>(parts.size());
  // An index into parts: 0 is the SMIL file read first, -1 means that there is no root part.
  r.smilPart = o.smil.empty() ? -1 : 0;
  // Everything r points at is local to this function or held by o, so the encoding has to happen
  // before the return; pdu then owns its bytes and stands on its own.
  return encodePdu([&](uint8_t* out, uint32_t n) { return SVC_mms_encodeSendReq(&r, out, n); }, pdu);
}

// The encode side of buildSendReq: the same PDU that send would post goes to a file or standard
// output, and nothing is written when building it fails.
int encodeSendReq(const Options& o, const std::vector<const char*>& operands) {
  std::vector<uint8_t> pdu;
  const int status = buildSendReq("encode send-req", o, operands, pdu);
  return status == wap::kExitOk ? writePdu(o.output ? o.output : "-", pdu) : status;
}

// ---- fetch and send ----

// Runs a transaction of the tool to its end on a session with the
// gateway: the outcome as one JSON line, words on standard error when it
// failed. write sees the transaction once it has succeeded (false: the
// output failed).
template <class Start, class Write>
int transact(const Options& o, const std::string& url, const std::string& what, Start start, Write write) {
  // Resolved before anything is opened, so that an unknown name gets an exit status of its own,
  // apart from a session that fails.
  const std::string gateway = wap::resolveIpv4(o.gateway);
  if (gateway.empty()) return wap::complain("cannot resolve the gateway '" + o.gateway + "'"), wap::kExitNotResolved;
  // The library's log is switched off, so that standard error carries just the tool's own
  // messages.
  SVC_common_setLogLevel(WAPSTACK_LOG_OFF);
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  // At most 86400 s, that is 86400000 ms, which fits in 32 bits; 1.5 s gives 1500.
  const auto limitMs = static_cast<uint32_t>(o.maxTime * 1000);
  const uint32_t begun = waptime_getElapsedMs();
  int status = wap::kExitOk;
  // On null, status holds the exit status to return.
  WspInstance* inst = wap::openMmsSession(gateway, o.sduSize, limitMs, status);
  if (!inst) return status;
  MmsTransaction* t = start(inst);
  if (!t) {
    wap::closeMmsSession(inst);
    wap::complain("no memory");
    return wap::kExitFailure;
  }
  // --max-time covers opening and transaction together: with 60 s and 4 s spent on the session,
  // SVC_mms_run gets 56000 ms. The unsigned difference stays right if the 32-bit time wraps in
  // between.
  const uint32_t spent = waptime_getElapsedMs() - begun;
  // Once the time is used up the limit is 0; subtracting regardless would wrap round to a wait of
  // weeks.
  const int32_t r = SVC_mms_run(t, spent < limitMs ? limitMs - spent : 0);
  // Built before write runs, as fetch's write takes the reply out of the transaction, and before
  // the transaction is ended. It is printed on failure too, so a script finds one JSON line
  // whenever a transaction was run.
  const std::string line = wap::transactionJson(t, r, url, what) + "\n";
  bool written = wap::writeOutput("-", line.data(), line.size());
  // write comes first in the condition so that it runs even when the JSON line could not be
  // printed: the fetched message still reaches its file.
  if (r == MMS_OK) written = write(t) && written;
  else wap::complain(wap::transactionError(t, r, what));
  // The transaction runs on the session, so it is ended before the session is closed.
  SVC_mms_endTransaction(t);
  wap::closeMmsSession(inst);
  // Still pending after SVC_mms_run means that the time ran out, which has its own exit status and
  // is tested before the general failure.
  if (r == MMS_PENDING) return wap::kExitTimedOut;
  return r == MMS_OK && written ? wap::kExitOk : wap::kExitFailure;
}

// Checks the options, then has transact run the GET. The request r borrows url and strings of o;
// that holds because transact finishes the transaction before this function returns.
int fetch(const Options& o, const std::vector<const char*>& operands) {
  // Two operands: the word fetch and the URL.
  if (operands.size() != 2) return wap::usageError("mms fetch takes one URL (see wap mms --help)");
  if (o.sendOptions() || o.hasStatus || o.parts)
    return wap::usageError("mms fetch takes no --to, --cc, --bcc, --from, --subject, --smil, --status or --parts");
  // These options only shape the answer to the MMSC, and without --mmsc there is no answer.
  if (!o.hasMmsc && (o.hasTid || o.deferred || o.hasReport || o.hasVersion))
    return wap::usageError("--transaction-id, --deferred, --report-allowed and --mms-version go with --mmsc");
  if (o.hasTid && o.deferred)
    return wap::usageError("--deferred answers with the M-Retrieve.conf's transaction id: no --transaction-id");
  const std::string url = operands[1];
  MmsRetrieve r{};
  r.url = url.c_str();
  r.mmscUrl = o.hasMmsc ? o.mmsc.c_str() : nullptr;
  r.transactionId = o.hasTid ? o.tid.c_str() : nullptr;
  r.deferred = o.deferred;
  // o.version starts at 1.2 for the encoders, so it is passed only when given; 0 leaves the answer
  // in the version of the message.
  r.version = o.hasVersion ? o.version : 0;
  r.reportAllowed = o.reportAllowed;
  r.decodeFlags = o.strict ? MMS_DECODE_STRICT : 0;
  return transact(
      o, url, "the GET of " + url, [&](WspInstance* inst) { return SVC_mms_startRetrieve(inst, &r); },
      [&](MmsTransaction* t) {
        // Without --output the JSON line that transact has printed is the whole result.
        if (!o.output) return true;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        // The reply passes to the caller here: the decoded PDU goes back through SVC_mms_free and
        // the raw bytes through free, after the bytes have been written. The file gets the PDU as
        // received, not a new encoding.
        MmsPdu* pdu = SVC_mms_takeReply(t, &bytes, &length);
        const bool ok = wap::writeOutput(o.output, bytes, length);
        SVC_mms_free(pdu);
        std::free(bytes);
        return ok;
      });
}

// Builds the M-Send.req first and connects afterwards, so a missing file or a bad address is
// reported without a session being opened.
int send(const Options& o, const std::vector<const char*>& operands) {
  if (!o.hasMmsc) return wap::usageError("mms send needs --mmsc URL");
  if (o.deferred || o.strict || o.parts || o.output)
    return wap::usageError("mms send takes no --deferred, --strict, --parts or --output");
  std::vector<uint8_t> pdu;
  const int status = buildSendReq("send", o, operands, pdu);
  if (status != wap::kExitOk) return status;
  // pdu is captured by reference and outlives the transaction, as transact returns only after
  // ending it. The last callback has nothing to write, since the M-Send.conf is already part of
  // the JSON line.
  return transact(
      o, o.mmsc, "the M-Send.req to " + o.mmsc,
      [&](WspInstance* inst) {
        return SVC_mms_startPost(inst, o.mmsc.c_str(), pdu.data(), static_cast<uint32_t>(pdu.size()), nullptr);
      },
      [](MmsTransaction*) { return true; });
}

// Parses one option set for all four actions, then picks the action from the first operand.
// Because options are read before the action is known, each action must itself refuse those it has
// no use for.
int mmsCommand(int argc, char** argv) {
  // The letters are codes for the switch below. Only o and m are also in the short option string,
  // so the others cannot be typed as -X or -P.
  static const option kLong[] = {{"strict", no_argument, nullptr, 'X'},
                                 {"parts", required_argument, nullptr, 'P'},
                                 {"transaction-id", required_argument, nullptr, 'T'},
                                 {"status", required_argument, nullptr, 'S'},
                                 {"report-allowed", required_argument, nullptr, 'R'},
                                 {"mms-version", required_argument, nullptr, 'V'},
                                 {"to", required_argument, nullptr, 't'},
                                 {"cc", required_argument, nullptr, 'c'},
                                 {"bcc", required_argument, nullptr, 'b'},
                                 {"from", required_argument, nullptr, 'f'},
                                 {"subject", required_argument, nullptr, 's'},
                                 {"smil", required_argument, nullptr, 'M'},
                                 {"output", required_argument, nullptr, 'o'},
                                 {"gateway", required_argument, nullptr, 'g'},
                                 {"mmsc", required_argument, nullptr, 'U'},
                                 {"deferred", no_argument, nullptr, 'D'},
                                 {"max-time", required_argument, nullptr, 'm'},
                                 {"sdu-size", required_argument, nullptr, 'Z'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "o:m:", kLong);
  Options o;
  for (int c; (c = args.next()) != -1;) {
    const char* v = args.value();
    switch (c) {
      case 'X': o.strict = true; break;
      // The pointer is kept without a copy, as with --output; the texts that go into a PDU or a
      // session are copied into strings.
      case 'P': o.parts = v; break;
      case 'T': o.tid = v, o.hasTid = true; break;
      case 'S':
        o.hasStatus = true;
        if (!tokenOf(v, {{"retrieved", MMS_STATUS_RETRIEVED}, {"rejected", MMS_STATUS_REJECTED},
                         {"deferred", MMS_STATUS_DEFERRED}, {"unrecognised", MMS_STATUS_UNRECOGNISED}},
                     o.status))
          return wap::usageError(std::string("unknown status '") + v +
                                 "' (retrieved, rejected, deferred or unrecognised)");
        break;
      case 'R':
        o.hasReport = true;
        if (!tokenOf(v, {{"yes", MMS_YES}, {"no", MMS_NO}}, o.reportAllowed))
          return wap::usageError(std::string("--report-allowed takes yes or no, not '") + v + "'");
        break;
      case 'V':
        o.hasVersion = true;
        if (!versionOf(v, o.version))
          return wap::usageError(std::string("unknown MMS version '") + v + "' (1.0 to 1.3)");
        break;
      case 't': o.to.push_back(v); break;
      case 'c': o.cc.push_back(v); break;
      case 'b': o.bcc.push_back(v); break;
      case 'f': o.from = v, o.hasFrom = true; break;
      case 's': o.subject = v, o.hasSubject = true; break;
      case 'M': o.smil = v; break;
      case 'o': o.output = v; break;
      case 'g': o.gateway = v, o.hasGateway = true; break;
      case 'U': o.mmsc = v, o.hasMmsc = true; break;
      case 'D': o.deferred = true; break;
      case 'm': {
        char* end = nullptr;
        o.maxTime = std::strtod(v, &end);
        o.hasMaxTime = true;
        // *end refuses trailing text such as "10s". An empty value parses as 0 and fails the test
        // for more than 0, and the negated form refuses NaN as well, for which every comparison is
        // false.
        if (*end || !(o.maxTime > 0) || o.maxTime > 86400)
          return wap::usageError(std::string("--max-time takes seconds, not '") + v + "'");
        break;
      }
      case 'Z': {
        long n = 0;
        if (!wap::parseNumber(v, 1, 524288, n))
          return wap::usageError(std::string("--sdu-size takes 1 to 524288, not '") + v + "'");
        o.sduSize = static_cast<uint32_t>(n);
        o.hasSdu = true;
        break;
      }
      default: return wap::kExitUsage;
    }
  }
  const auto operands = args.operands();
  const char* usage =
      "usage: wap mms decode|encode|fetch|send ... (see wap mms --help)";
  if (operands.empty()) return wap::usageError(usage);
  const std::string action = operands[0];
  // fetch and send are dispatched before the netOptions check, as they are the two actions that
  // take those options.
  if (action == "fetch") return fetch(o, operands);
  if (action == "send") return send(o, operands);
  if (o.netOptions())
    return wap::usageError("--gateway, --mmsc, --deferred, --max-time and --sdu-size are for mms fetch and send");
  // --output counts as an encode option here, so decode refuses it; its JSON always goes to
  // standard output.
  const bool encodeOptions = o.hasTid || o.hasStatus || o.hasReport || o.hasVersion || o.sendOptions() || o.output;
  if (action == "decode") {
    if (encodeOptions) return wap::usageError("mms decode takes only --strict and --parts");
    std::vector<const char*> files(operands.begin() + 1, operands.end());
    // Without a FILE, decode reads standard input, as it does for an explicit "-".
    if (files.empty()) files.push_back("-");
    return decode(files, o.strict, o.parts);
  }
  if (action != "encode")
    return wap::usageError("unknown mms action '" + action + "' (decode, encode, fetch or send)");
  if (o.strict || o.parts) return wap::usageError("--strict and --parts are for mms decode");
  if (operands.size() < 2) return wap::usageError("mms encode needs a PDU: send-req, notifyresp or acknowledge");
  const std::string what = operands[1];
  // Starts at the PDU name and not after it, so that rest[0] is "send-req" just as operands[0] is
  // "send" in the other caller of buildSendReq, and both find their part files from index 1.
  const std::vector<const char*> rest(operands.begin() + 1, operands.end());
  if (what == "notifyresp" || what == "acknowledge") return encodeReply(what, o, rest.size());
  if (what == "send-req") return encodeSendReq(o, rest);
  return wap::usageError("unknown PDU '" + what + "' for mms encode (send-req, notifyresp or acknowledge)");
}

// The text repeats values set in the code: the extensions of typeByExtension, the 60 s and version
// defaults in Options and the exit statuses. A change there has to be made here as well.
const char* const kHelp =
    "decode reads MMS PDUs (the body of a WAP push of type\n"
    "application/vnd.wap.mms-message, an HTTP or WSP reply from an MMSC) from\n"
    "each FILE (standard input without one, or for '-') and prints one JSON\n"
    "object per PDU on a line: type, version, every field by name in the order\n"
    "sent (texts converted to UTF-8, addresses with their /TYPE= split off,\n"
    "expiry absolute or relative), and for a body its parts with content type,\n"
    "Content-ID, Content-Location, charset, offset and length. A tolerant\n"
    "decode keeps what it could not read and lists warnings.\n"
    "\n"
    "encode writes a PDU a handset sends:\n"
    "  send-req --to ADDR [--to ADDR...] [--cc ADDR] [--bcc ADDR] [--from ADDR]\n"
    "           [--subject TEXT] [--smil FILE] [--transaction-id ID] PART...\n"
    "      PART is FILE, its type named by its extension (.jpg .gif .png .wbmp\n"
    "      .txt .smil .amr .3gp .mp4 .vcf .vcs), or TYPE=FILE; text parts go\n"
    "      out as utf-8. With --smil the message is multipart/related with the\n"
    "      SMIL file as its root, else multipart/mixed. Without --from the MMSC\n"
    "      inserts the sender's address.\n"
    "  notifyresp --transaction-id ID [--status retrieved|rejected|deferred|\n"
    "             unrecognised] [--report-allowed yes|no]\n"
    "  acknowledge --transaction-id ID [--report-allowed yes|no]\n"
    "\n"
    "fetch URL retrieves a message through a WAP gateway, over a WSP session\n"
    "(UDP 9201): a GET of URL (a notification's X-Mms-Content-Location, sent\n"
    "exactly as given) whose reply must be an M-Retrieve.conf. With --mmsc the\n"
    "MMSC is answered by POST: M-NotifyResp.ind, status Retrieved, with the\n"
    "--transaction-id of the notification (without one the M-Retrieve.conf's\n"
    "own), or with --deferred (the notification was answered Deferred)\n"
    "M-Acknowledge.ind with the M-Retrieve.conf's transaction id.\n"
    "\n"
    "send posts an M-Send.req, built from the same options and PARTs as encode\n"
    "send-req, to the MMSC given with --mmsc, and reads its M-Send.conf back.\n"
    "\n"
    "fetch and send print one JSON object: \"url\", \"result\" (\"ok\" or what\n"
    "failed), \"replyStatus\" (HTTP number), \"bytesReceived\", \"mmsStatus\"\n"
    "(Retrieve-Status or Response-Status), \"answer\" (the PDU that answered the\n"
    "MMSC: type, transaction id, whether it was taken; or null) and \"message\"\n"
    "(the M-Retrieve.conf or M-Send.conf as decode prints it, or null); a\n"
    "failure also has \"error\", and says it on standard error.\n"
    "\n"
    "Options:\n"
    "  --strict           decode: the first deviation from the encapsulation (a\n"
    "                     missing or misplaced field, an unknown code or token, a\n"
    "                     value outside its grammar) fails the PDU\n"
    "  --parts DIR        decode: write each part's body into DIR (made if need\n"
    "                     be), texts as UTF-8, named after its Content-Location\n"
    "                     with only letters, digits and . _ - + kept, so that no\n"
    "                     name leaves DIR\n"
    "  --mms-version V    encode, fetch, send: 1.0, 1.1, 1.2 (the default for\n"
    "                     encode and send; fetch answers in the message's) or 1.3\n"
    "  -o, --output FILE  encode: write the PDU to FILE instead of standard\n"
    "                     output; fetch: write the M-Retrieve.conf's bytes there\n"
    "  --gateway HOST     fetch, send: the WAP gateway (" WAP_DEFAULT_GATEWAY ")\n"
    "  --mmsc URL         fetch: where the answer goes (none without it); send:\n"
    "                     the MMSC's URL\n"
    "  --deferred         fetch: answer with M-Acknowledge.ind\n"
    "  --transaction-id ID, --report-allowed yes|no\n"
    "                     also for fetch's answer\n"
    "  --sdu-size N       fetch, send: the Client-SDU-Size proposed at Connect\n"
    "                     (524288), the largest message the session carries\n"
    "  -m, --max-time S   fetch, send: give up after S seconds in all (60)\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0   every PDU decoded, or the PDU encoded; the message fetched (and the\n"
    "      MMSC answered), the M-Send.conf read back with status Ok\n"
    "  1   a PDU that did not decode (the others are still printed), output\n"
    "      that could not be written; a reply that is not the message, a\n"
    "      failure status, the MMSC's refusal, an answer not taken\n"
    "  2   bad usage, an unreadable FILE, an address or text no PDU can hold\n"
    "  6   the gateway's name did not resolve\n"
    "  7   the session was not established\n"
    "  28  no reply within --max-time\n";

}  // namespace

// Ties the word "mms" to its synopsis, one-line summary, help text and mmsCommand. The synopsis is
// shorter than kHelp, so a new action or required option needs an entry in both.
WAP_COMMAND("mms",
            "decode [--strict] [--parts DIR] [FILE...] | encode PDU ... | fetch [--gateway IP] [--mmsc URL] URL | "
            "send [--gateway IP] --mmsc URL --to ADDR [--subject S] FILE...",
            "decode and encode MMS PDUs, fetch and send MMS through a WAP gateway", kHelp, mmsCommand);
