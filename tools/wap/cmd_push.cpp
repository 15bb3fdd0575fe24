// wap push: decodes SI, SL and CO push documents and prints, per file, the
// puts that the Java side receives, as one JSON object.
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/push_headers.h"
#include "command.h"
#include "push/push_puts.h"
#include "wapstack/push.h"

namespace {

using wapstack::push::PushPdu;
using wapstack::push::PutList;

// Reads each file whole, settles whether it is a push PDU or a bare document and which of the
// three types it holds, then parses it and prints its puts as one JSON line. Auto serves both as
// the request to detect the type and as the answer that nothing was recognised. Detection asks the
// PDU's content type first and the document's public identifier second, and an explicit --type
// overrides both. Within decodeOne the puts borrow from the parsed node, so the order is build,
// convert to JSON, free. Files are independent, and the highest status among them becomes the exit
// status.
enum class Type { Auto, Si, Sl, Co };

// The parser a push PDU's content type names: the well-known codes or
// their text forms.
Type typeOfContent(const PushPdu& pdu) {
  if (pdu.headerLength < 1) return Type::Auto;
  // WSP sends a well-known content type as one byte with the high bit set, so code 0x2E arrives as
  // 0xAE.
  switch (pdu.headers[0]) {
    case 0xAE: return Type::Si;
    case 0xB0: return Type::Sl;
    case 0xB2: return Type::Co;
    default: break;
  }
  const char* h = reinterpret_cast<const char*>(pdu.headers);
  // The search is bounded by the header length, so a name without a terminating zero gives Auto
  // instead of a read past the headers.
  const void* end = std::memchr(h, 0, static_cast<size_t>(pdu.headerLength));
  if (!end) return Type::Auto;
  std::string name(h, static_cast<const char*>(end));
  if (name == "application/vnd.wap.sic") return Type::Si;
  if (name == "application/vnd.wap.slc") return Type::Sl;
  if (name == "application/vnd.wap.coc") return Type::Co;
  return Type::Auto;
}

// A whole push PDU whose content type names one of our documents.
bool looksLikePushPdu(const std::string& bytes, PushPdu& pdu, Type& type) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  // The length test comes first, as it makes data[1] readable. The second byte alone proves
  // little: a bare SL document has 0x06 there and a bare CO document 0x07, the same values as the
  // two push PDU types. That is why the split and a known content type must both confirm the
  // guess.
  if (length < 4 || (data[1] != 0x06 && data[1] != 0x07)) return false;
  if (!wapstack::push::splitPushPdu(data, length, pdu)) return false;
  type = typeOfContent(pdu);
  return type != Type::Auto;
}

// The parser a bare document's public identifier names.
Type typeOfDocument(const uint8_t* data, int32_t length) {
  if (length < 2) return Type::Auto;
  // In WBXML the version comes first and the public identifier next; these identifiers fit in one
  // byte.
  switch (data[1]) {
    case 0x05: return Type::Si;
    case 0x06: return Type::Sl;
    case 0x07: return Type::Co;
    default: return Type::Auto;
  }
}

// Why a parser refused a document, in words, with its result code.
std::string refusal(Type type, int32_t code) {
  static const struct {
    Type type;
    int32_t code;
    const char* words;
  } kWords[] = {
      {Type::Si, PUSH_ERR_ARGUMENT, "empty SI document"},
      {Type::Si, PUSH_ERR_NODE, "SI content text that cannot be read"},
      {Type::Si, PUSH_ERR_SI_MALFORMED, "malformed SI document"},
      {Type::Sl, PUSH_ERR_ARGUMENT, "empty SL document"},
      {Type::Sl, PUSH_ERR_NODE, "no memory for the SL document"},
      {Type::Sl, PUSH_ERR_SL_MALFORMED, "malformed SL document"},
      {Type::Co, PUSH_ERR_ARGUMENT, "empty CO document"},
      {Type::Co, PUSH_ERR_NODE, "CO document without a public identifier, or with content text that cannot be read"},
      {Type::Co, PUSH_ERR_CO_CHARSET, "CO document without a charset"},
      {Type::Co, PUSH_ERR_CO_STRING_TABLE, "CO document without a string-table length"},
      {Type::Co, PUSH_ERR_CO_MALFORMED, "malformed CO document body"},
  };
  for (const auto& w : kWords)
    if (w.type == type && w.code == code) return std::string(w.words) + " (" + std::to_string(code) + ")";
  const char* name = type == Type::Si ? "SI" : type == Type::Sl ? "SL" : "CO";
  return std::string(name) + " document that does not decode (" + std::to_string(code) + ")";
}

int decodeOne(const char* path, Type type, bool pdu) {
  std::string bytes;
  if (!wap::readInput(path, bytes)) return wap::kExitUsage;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  PushPdu frame{};
  Type found = Type::Auto;
  // --type co implies a PDU, while --type si or sl without --pdu takes the file as a bare document
  // and does not probe for a frame.
  bool framed = pdu || type == Type::Co;
  // Only full auto-detection may fall back: if the probe fails, the file is read as a bare
  // document. Where a frame was demanded, a failed split is an error.
  if (type == Type::Auto && !pdu && looksLikePushPdu(bytes, frame, found)) {
    framed = true;
  } else if (framed && !wapstack::push::splitPushPdu(data, length, frame)) {
    wap::complain(std::string(path) + ": not a push PDU (bad header length)");
    return wap::kExitFailure;
  } else if (framed) {
    found = typeOfContent(frame);
  }
  const uint8_t* doc = framed ? frame.body : data;
  int32_t docLength = framed ? frame.bodyLength : length;
  // A PDU with an unlisted content type can still be decoded: if the second byte of its body is
  // 0x05, it is taken as SI.
  if (type == Type::Auto) type = found != Type::Auto ? found : typeOfDocument(doc, docLength);
  if (type == Type::Auto) {
    wap::complain(std::string(path) + ": neither the content type nor the public identifier names SI, SL or CO");
    return wap::kExitFailure;
  }
  PutList puts;  // borrows the node's texts: made into JSON before the node goes
  std::string json;
  int32_t result = 0;
  if (type == Type::Sl) {
    SLNode* node = nullptr;
    result = PUSH_ParseSL(doc, &docLength, &node);
    if (node) wapstack::push::buildSlPuts(*node, puts);
    // Puts may have been built from a node even though the parser refused the document; JSON is
    // made only for result 1, so they are discarded.
    if (result == 1) json = wapstack::push::putsToJson(puts);
    PUSH_FreeSLNode(node);
  } else if (type == Type::Si) {
    SINode* node = nullptr;
    result = PUSH_ParseSI(doc, &docLength, &node);
    if (node) wapstack::push::buildSiPuts(*node, puts);
    if (result == 1) json = wapstack::push::putsToJson(puts);
    PUSH_FreeSINode(node);
  } else {
    CONode* node = nullptr;
    result = PUSH_ParseCO(doc, &docLength, &node);
    // The header keys come from the same scan the natives use, so the line
    // printed here is what Java receives.
    PushHeaderList* headers = nullptr;
    // A CO document recognised by its public identifier alone has no frame, so headers stays null
    // and buildCoPuts is given no fields.
    if (result == 1 && framed) headers = pushutilbridge_decodePushHeaders(frame.headers, frame.headerLength);
    wapstack::push::CoHeaderField fields[wapstack::bridge::kMaxCoHeaderFields];
    size_t count = wapstack::bridge::coHeaderFields(headers, fields, wapstack::bridge::kMaxCoHeaderFields);
    if (node) wapstack::push::buildCoPuts(*node, headers ? fields : nullptr, count, puts);
    if (result == 1) json = wapstack::push::putsToJson(puts);
    // Released only after the JSON exists, so the header list outlives the fields and puts made
    // from it.
    pushutilbridge_freePushHeaders(headers);
    SVC_co_free(node);
  }
  if (result != 1) {
    wap::complain(std::string(path) + ": " + refusal(type, result));
    return wap::kExitFailure;
  }
  // A refused file leaves no line on standard output, so with several files the lines need not
  // match the arguments by position.
  std::printf("%s\n", json.c_str());
  return wap::kExitOk;
}

int runPush(int argc, char** argv) {
  static const option kLong[] = {{"pdu", no_argument, nullptr, 'p'},
                                 {"type", required_argument, nullptr, 't'},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kLong);
  Type type = Type::Auto;
  bool pdu = false;
  for (int c; (c = args.next()) != -1;) {
    if (c == 'p') {
      pdu = true;
    } else if (c == 't') {
      const std::string v = args.value();
      // A repeated --type replaces the earlier one, and auto returns to detection.
      if (v == "si") type = Type::Si;
      else if (v == "sl") type = Type::Sl;
      else if (v == "co") type = Type::Co;
      else if (v == "auto") type = Type::Auto;
      else return wap::usageError("unknown push type '" + v + "' (si, sl, co or auto)");
    } else {
      return wap::kExitUsage;
    }
  }
  const auto files = args.operands();
  if (files.empty()) return wap::usageError("push needs at least one FILE (see wap push --help)");
  int status = wap::kExitOk;
  for (const char* file : files) {
    // The type is passed by value, so what is detected for one file does not carry over to the
    // next.
    const int s = decodeOne(file, type, pdu);
    // A failure does not stop the run. Files giving 0, 1 and 0 end with 1, and one unreadable file
    // among them raises that to 2.
    if (s > status) status = s;
  }
  return status;
}

// The statuses listed here rise with precedence, which the maximum taken in runPush depends on; a
// new code needs a number that fits this order.
const char* const kHelp =
    "Decodes each FILE ('-' for standard input) and prints one JSON object per\n"
    "file: the puts the Java natives make into ContentValues, in their order.\n"
    "SI and SL are read as bare WBXML documents or as whole push PDUs; CO always\n"
    "as a push PDU (its header fields give the Authenticated and Trusted keys).\n"
    "\n"
    "Options:\n"
    "  --type si|sl|co|auto  the document type; auto (the default) takes it from\n"
    "                        the PDU's content type or the document's public id\n"
    "  --pdu                 the files are whole push PDUs\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status:\n"
    "  0  every file decoded\n"
    "  1  a document that did not decode (its reason and the parser's code are\n"
    "     printed), or standard output could not be written\n"
    "  2  bad usage, an unreadable FILE\n";

}  // namespace

WAP_COMMAND("push", "[--type si|sl|co|auto] [--pdu] FILE...",
            "decode WAP push documents (SI, SL, CO) into one JSON line of puts per file", kHelp, runPush);
