// JSON of a decoded MMS PDU.
#include "mms_json.h"

#include "header_text.h"
#include "push/push_puts.h"

namespace wap {

namespace {

using wapstack::push::appendJsonString;

void key(std::string& out, const char* name) {
  appendJsonString(out, name);
  out += ':';
}

void member(std::string& out, const char* name, const char* text) {
  key(out, name);
  if (text)
    appendJsonString(out, text);
  else
    out += "null";
}

void member(std::string& out, const char* name, uint64_t number) {
  key(out, name);
  out += std::to_string(number);
}

std::string versionText(uint8_t v) {
  if (!v) return "";
  std::string text = std::to_string(v >> 4);
  if ((v & 0x0F) != 0x0F) {
    text += '.';
    text += std::to_string(v & 0x0F);
  }
  return text;
}

// A text: its UTF-8, or its raw octets in hex when its charset has no
// converter, and the charset it came with.
void text(std::string& out, const MmsText& t) {
  if (t.utf8) {
    member(out, "value", t.utf8);
  } else {
    member(out, "value", nullptr);
    out += ',';
    member(out, "raw", hex(t.raw, t.rawLength).c_str());
  }
  if (t.charsetName) {
    out += ',';
    member(out, "charset", t.charsetName);
  } else if (t.charset != MMS_CHARSET_NONE) {
    out += ',';
    key(out, "charset");
    out += t.charset == MMS_CHARSET_ANY ? "\"*\"" : std::to_string(t.charset);
  }
}

void field(std::string& out, const MmsField& f) {
  out += '{';
  member(out, "name", f.name);
  if (f.code) {
    out += ',';
    member(out, "code", f.code);
  }
  out += ',';
  member(out, "offset", f.offset);
  const bool hasText = f.text.raw || f.text.utf8;
  switch (f.kind) {
    case MMS_VALUE_TOKEN:
    case MMS_VALUE_FLAG:
    case MMS_VALUE_COUNT:
    case MMS_VALUE_TIME:
    case MMS_VALUE_FROM:
      out += ',';
      member(out, "token", f.token);
      break;
    default:
      break;
  }
  if (f.kind == MMS_VALUE_INDEXED) {
    out += ',';
    member(out, "index", f.index);
    if (f.token) {
      out += ',';
      member(out, "token", f.token);
    }
  }
  if (f.tokenName) {
    out += ',';
    member(out, "tokenName", f.tokenName);
  }
  if (f.kind == MMS_VALUE_TIME) {
    out += ',';
    key(out, "relative");
    out += f.token == MMS_TOKEN_RELATIVE ? "true" : "false";
  }
  if (f.kind == MMS_VALUE_INTEGER || f.kind == MMS_VALUE_DATE || f.kind == MMS_VALUE_TIME ||
      f.kind == MMS_VALUE_COUNT || (f.kind == MMS_VALUE_MEDIA && !hasText) ||
      (f.kind == MMS_VALUE_INDEXED && !hasText && !f.token)) {
    out += ',';
    member(out, "number", f.number);
  }
  if (hasText) {
    out += ',';
    text(out, f.text);
  }
  if (f.address) {
    out += ',';
    member(out, "address", f.address);
    out += ',';
    member(out, "addressType", f.addressType);
  }
  if (f.kind == MMS_VALUE_FROM && f.token == MMS_TOKEN_INSERT_ADDRESS) {
    out += ',';
    member(out, "value", "insert-address");
  }
  if (f.mediaType) {
    out += ',';
    member(out, "mediaType", f.mediaType);
  }
  if (f.paramsLength) {
    out += ',';
    member(out, "params", hex(f.params, f.paramsLength).c_str());
  }
  if (f.kind == MMS_VALUE_RAW) {
    out += ',';
    member(out, "raw", hex(f.raw, f.rawLength).c_str());
  }
  out += '}';
}

void part(std::string& out, const MmsPart& p, const std::string* file) {
  out += '{';
  member(out, "contentType", p.contentType);
  out += ',';
  member(out, "contentId", p.contentId);
  out += ',';
  member(out, "contentLocation", p.contentLocation);
  if (p.name) {
    out += ',';
    member(out, "name", p.name);
  }
  out += ',';
  key(out, "charset");
  out += p.charset == MMS_CHARSET_NONE ? "null" : std::to_string(p.charset);
  out += ',';
  member(out, "offset", p.offset);
  out += ',';
  member(out, "length", p.length);
  if (p.text.utf8) {
    out += ',';
    member(out, "text", p.text.utf8);
  }
  if (file && !file->empty()) {
    out += ',';
    member(out, "file", file->c_str());
  }
  out += '}';
}

}  // namespace

std::string mmsJson(const MmsPdu& pdu, const std::vector<std::string>* partFiles) {
  std::string out = "{";
  member(out, "type", pdu.typeName);
  out += ',';
  member(out, "messageType", pdu.messageType);
  out += ',';
  const std::string version = versionText(pdu.version);
  member(out, "version", pdu.version ? version.c_str() : nullptr);
  out += ",\"fields\":[";
  for (uint32_t i = 0; i < pdu.fieldCount; ++i) {
    if (i) out += ',';
    field(out, pdu.fields[i]);
  }
  out += ']';
  if (pdu.body) {
    out += ',';
    member(out, "contentType", pdu.contentType);
    if (pdu.start) {
      out += ',';
      member(out, "start", pdu.start);
    }
    out += ',';
    member(out, "bodyOffset", pdu.bodyOffset);
    out += ',';
    member(out, "bodyLength", pdu.bodyLength);
    if (pdu.bodyText.utf8) {
      out += ',';
      member(out, "bodyText", pdu.bodyText.utf8);
    }
    out += ",\"parts\":[";
    for (uint32_t i = 0; i < pdu.partCount; ++i) {
      if (i) out += ',';
      part(out, pdu.parts[i], partFiles && i < partFiles->size() ? &(*partFiles)[i] : nullptr);
    }
    out += ']';
  }
  if (pdu.warningCount) {
    out += ",\"warnings\":[";
    for (uint32_t i = 0; i < pdu.warningCount; ++i) {
      const MmsWarning& w = pdu.warnings[i];
      if (i) out += ',';
      out += '{';
      member(out, "offset", w.offset);
      out += ',';
      member(out, "field", w.field ? SVC_mms_fieldName(w.field) : nullptr);
      out += ',';
      member(out, "message", w.message);
      out += '}';
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::string mmsError(const MmsError& e) {
  std::string s = std::string(SVC_mms_resultName(e.code)) + " at offset " + std::to_string(e.offset);
  if (e.fieldName) s += std::string(" (") + e.fieldName + ")";
  if (e.message) s += std::string(": ") + e.message;
  return s;
}

}  // namespace wap
