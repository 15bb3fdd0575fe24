// wap push: decodes SI, SL and CO push documents and prints, per file, the
// puts that the Java side receives, as one JSON object.
#include <cstring>
#include <string>

#include "bridge/push_headers.h"
#include "command.h"
#include "push/push_puts.h"
#include "wapstack/push.h"

namespace {

using wapstack::push::PushPdu;
using wapstack::push::PutList;

enum class Type { Auto, Si, Sl, Co };

// The parser a push PDU's content type names: the well-known codes or
// their text forms.
Type typeOfContent(const PushPdu& pdu) {
  if (pdu.headerLength < 1) return Type::Auto;
  switch (pdu.headers[0]) {
    case 0xAE: return Type::Si;
    case 0xB0: return Type::Sl;
    case 0xB2: return Type::Co;
    default: break;
  }
  const char* h = reinterpret_cast<const char*>(pdu.headers);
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
  if (length < 4 || (data[1] != 0x06 && data[1] != 0x07)) return false;
  if (!wapstack::push::splitPushPdu(data, length, pdu)) return false;
  type = typeOfContent(pdu);
  return type != Type::Auto;
}

// The parser a bare document's public identifier names.
Type typeOfDocument(const uint8_t* data, int32_t length) {
  if (length < 2) return Type::Auto;
  switch (data[1]) {
    case 0x05: return Type::Si;
    case 0x06: return Type::Sl;
    case 0x07: return Type::Co;
    default: return Type::Auto;
  }
}

int decodeOne(const char* path, Type type, bool pdu) {
  std::string bytes;
  if (!wap::readInput(path, bytes)) return wap::usageError(std::string("cannot read ") + path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  PushPdu frame{};
  Type found = Type::Auto;
  bool framed = pdu || type == Type::Co;
  if (type == Type::Auto && !pdu && looksLikePushPdu(bytes, frame, found)) {
    framed = true;
  } else if (framed && !wapstack::push::splitPushPdu(data, length, frame)) {
    std::fprintf(stderr, "wap: %s: not a push PDU (bad header length)\n", path);
    return wap::kExitFailure;
  } else if (framed) {
    found = typeOfContent(frame);
  }
  const uint8_t* doc = framed ? frame.body : data;
  int32_t docLength = framed ? frame.bodyLength : length;
  if (type == Type::Auto) type = found != Type::Auto ? found : typeOfDocument(doc, docLength);
  if (type == Type::Auto) {
    std::fprintf(stderr, "wap: %s: neither the content type nor the public identifier names SI, SL or CO\n", path);
    return wap::kExitFailure;
  }
  PutList puts;
  int32_t result = 0;
  const char* parser = "";
  if (type == Type::Sl) {
    SLNode* node = nullptr;
    parser = "PUSH_ParseSL";
    result = PUSH_ParseSL(doc, &docLength, &node);
    if (node) wapstack::push::buildSlPuts(*node, puts);
    if (result == 1) std::printf("%s\n", wapstack::push::putsToJson(puts).c_str());
    PUSH_FreeSLNode(node);
  } else if (type == Type::Si) {
    SINode* node = nullptr;
    parser = "PUSH_ParseSI";
    result = PUSH_ParseSI(doc, &docLength, &node);
    if (node) wapstack::push::buildSiPuts(*node, puts);
    if (result == 1) std::printf("%s\n", wapstack::push::putsToJson(puts).c_str());
    PUSH_FreeSINode(node);
  } else {
    CONode* node = nullptr;
    parser = "PUSH_ParseCO";
    result = PUSH_ParseCO(doc, &docLength, &node);
    // The header keys come from the same scan the natives use, so the line
    // printed here is what Java receives.
    PushHeaderList* headers = nullptr;
    if (result == 1 && framed) headers = pushutilbridge_decodePushHeaders(frame.headers, frame.headerLength);
    wapstack::push::CoHeaderField fields[wapstack::bridge::kMaxCoHeaderFields];
    size_t count = wapstack::bridge::coHeaderFields(headers, fields, wapstack::bridge::kMaxCoHeaderFields);
    if (node) wapstack::push::buildCoPuts(*node, headers ? fields : nullptr, count, puts);
    if (result == 1) std::printf("%s\n", wapstack::push::putsToJson(puts).c_str());
    pushutilbridge_freePushHeaders(headers);
    SVC_co_free(node);
  }
  if (result != 1) {
    std::fprintf(stderr, "wap: %s: %s returned %d\n", path, parser, result);
    return wap::kExitFailure;
  }
  return wap::kExitOk;
}

int runPush(int argc, char** argv) {
  Type type = Type::Auto;
  bool pdu = false;
  int first = 1;
  for (; first < argc; ++first) {
    const char* a = argv[first];
    if (std::strcmp(a, "--pdu") == 0) {
      pdu = true;
    } else if (std::strcmp(a, "--type") == 0 || std::strncmp(a, "--type=", 7) == 0) {
      const char* v = a[6] == '=' ? a + 7 : (++first < argc ? argv[first] : nullptr);
      if (!v) return wap::usageError("--type needs si, sl, co or auto");
      if (std::strcmp(v, "si") == 0) type = Type::Si;
      else if (std::strcmp(v, "sl") == 0) type = Type::Sl;
      else if (std::strcmp(v, "co") == 0) type = Type::Co;
      else if (std::strcmp(v, "auto") == 0) type = Type::Auto;
      else return wap::usageError(std::string("unknown push type '") + v + "' (si, sl, co or auto)");
    } else if (std::strcmp(a, "--") == 0) {
      ++first;
      break;
    } else if (a[0] == '-' && a[1] != 0) {
      return wap::usageError(std::string("unknown option '") + a + "' for push");
    } else {
      break;
    }
  }
  if (first >= argc) return wap::usageError("push needs at least one FILE");
  int status = wap::kExitOk;
  for (int i = first; i < argc; ++i) {
    std::fflush(stdout);
    int s = decodeOne(argv[i], type, pdu);
    if (s > status) status = s;
  }
  return status;
}

}  // namespace

WAP_COMMAND("push", "[--type si|sl|co|auto] [--pdu] FILE...",
            "decode WAP push documents (bare SI/SL WBXML, or whole push PDUs with --pdu; CO always as a push "
            "PDU) into one JSON line of puts per file",
            runPush);
