// wap headers decode|encode: the WSP header codec from the command line.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "wapstack/waptime.h"
#include "wapstack/wsp.h"

namespace {

const char* headerName(uint8_t code) {
  const char* name = SVC_wsp_decodeHeader(code & 0x7F);
  return name ? name : "?";
}

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

const char* cacheDirective(uint8_t d) {
  static const char* const kNames[12] = {"no-cache",     "no-store",       "max-age",     "max-stale",
                                         "min-fresh",    "only-if-cached", "public",      "private",
                                         "no-transform", "must-revalidate", "proxy-revalidate", "s-maxage"};
  return d >= 0x80 && d <= 0x8B ? kNames[d - 0x80] : "?";
}

// One field record as "Name: value; Param=value". field points at the
// field's bytes in the input (for the length of a raw digest).
std::string fieldLine(const uint8_t* field, const WspHeaderField* f) {
  uint8_t code = field[0];
  size_t nameSize = static_cast<size_t>(f->value - f->name);
  std::string line = headerName(code);
  line += ": ";
  const char* value = reinterpret_cast<const char*>(f->value);
  uint8_t c = code & 0x7F;
  bool cache = c == 0x08 || c == 0x3D || c == 0x47;
  if (c == 0x0F) {  // Content-MD5: the raw digest, as long as its value length says
    const uint8_t* p = field + 1;
    uint32_t length = 0;
    SVC_wsp_decodeValueLength(&p, &length);
    line += hex(f->value, length);
  } else if (c == 0x37 || c == 0x44) {  // Profile-Warning: the warn code, one raw byte
    char b[8];
    std::snprintf(b, sizeof b, "%x", f->value[0]);
    line += b;
  } else if (cache && nameSize > 1) {
    line.append(reinterpret_cast<const char*>(f->name)).append("=").append(value);  // an extension
  } else if (cache && f->name[0] != code) {
    line.append(cacheDirective(f->name[0])).append("=").append(value);
  } else {
    line += value;
  }
  for (const WspParameter* p = f->params; p; p = p->next) line.append("; ").append(p->name).append("=").append(p->value);
  return line;
}

int decodeFields(const std::string& in) {
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  const int32_t len = static_cast<int32_t>(in.size());
  int decoded = 0;
  for (int32_t at = 0; at < len;) {
    WspHeaderField* f = nullptr;
    if (SVC_wsp_decodeHttpHeader(data + at, len - at, &f) != 1) {
      ++at;  // not decodable here: try the next byte
      continue;
    }
    std::printf("%s\n", fieldLine(data + at, f).c_str());
    ++decoded;
    at += static_cast<int32_t>(f->consumed);
    SVC_wsp_freeHeader(f);
  }
  return decoded ? wap::kExitOk : wap::kExitFailure;
}

void printHttpDate(const char* name, uint32_t seconds) {
  int32_t t = static_cast<int32_t>(seconds);
  std::printf("%s: %s\n", name, waptime_getGMTTimeStr(&t));
}

int decodeBlock(const std::string& in) {
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  WapResponse r{};
  int32_t challenge = 0;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(data, static_cast<int32_t>(in.size()), &r, &challenge);
  int lines = 0;
  auto text = [&](const char* name, const char* value) {
    if (!value) return;
    std::printf("%s: %s\n", name, value);
    ++lines;
  };
  if (r.contentType) {
    std::printf("Content-Type: %s%s%s\n", r.contentType, r.charset ? "; Charset=" : "", r.charset ? r.charset : "");
    ++lines;
  } else {
    text("Accept-Charset", r.charset);
  }
  text("Content-Encoding", r.contentEncoding);
  text("Content-Language", r.contentLanguage);
  text("Content-Location", r.location);
  text("Etag", r.etag);
  text("Last-Modified", r.lastModified);
  if (r.contentLength) {
    std::printf("Content-Length: %u\n", r.contentLength);
    ++lines;
  }
  if (r.expires) {
    printHttpDate("Expires", r.expires);
    ++lines;
  }
  std::string cache;
  auto directive = [&cache](const std::string& d) {
    if (!cache.empty()) cache.append(", ");
    cache.append(d);
  };
  if (r.noCache) directive("no-cache");
  if (r.mustRevalidate) directive("must-revalidate");
  if (r.maxAge) directive("max-age=" + std::to_string(r.maxAge));
  if (!cache.empty()) text("Cache-Control", cache.c_str());
  if (r.status) {
    std::printf("Profile-Warning: %u\n", r.status);
    ++lines;
  }
  for (const WspHeaderItem* i = list; i; i = i->next) {
    const char* value = reinterpret_cast<const char*>(i->value);
    if (i->name[0] == 0xAD)
      std::printf("WWW-Authenticate: Basic realm=\"%s\"\n", value);
    else
      std::printf("%s: %s\n", headerName(i->name[0]), value);
    ++lines;
  }
  fnWSP_DestroyHeader(list);
  for (char* s : {r.contentType, r.contentEncoding, r.charset, r.location, r.etag, r.contentLanguage, r.lastModified})
    std::free(s);
  return lines ? wap::kExitOk : wap::kExitFailure;
}

int encode(bool asHex) {
  std::string input;
  if (!wap::readInput(nullptr, input)) return wap::usageError("cannot read standard input");
  std::vector<std::string> strings;
  std::istringstream lines(input);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      return wap::usageError("line " + std::to_string(number) + " is not 'Name: value'");
    strings.push_back(line.substr(0, colon));
    strings.push_back(line.substr(colon + 1));  // the encoder drops one leading space
  }
  std::vector<const char*> pairs;
  for (const auto& s : strings) pairs.push_back(s.c_str());
  WspHeaderItem* list = fnWSP_EncodeHttpHeader(pairs.data(), static_cast<int32_t>(pairs.size()), 0);
  std::string out;
  for (const WspHeaderItem* i = list; i; i = i->next) out.append(reinterpret_cast<const char*>(i->name), i->size);
  fnWSP_DestroyHeader(list);
  if (asHex) {
    for (size_t k = 0; k < out.size(); ++k)
      std::printf("%02x%c", static_cast<uint8_t>(out[k]), (k % 16 == 15 || k + 1 == out.size()) ? '\n' : ' ');
  } else {
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return wap::kExitOk;
}

int headersCommand(int argc, char** argv) {
  if (argc < 2) return wap::usageError("usage: wap headers decode [--block|--field] FILE | encode [--hex]");
  std::string action = argv[1];
  if (action == "encode") {
    bool asHex = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--hex") == 0)
        asHex = true;
      else
        return wap::usageError(std::string("unknown option '") + argv[i] + "' for headers encode");
    }
    return encode(asHex);
  }
  if (action != "decode") return wap::usageError("unknown headers action '" + action + "' (decode or encode)");
  bool fields = false;
  const char* file = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--field") == 0)
      fields = true;
    else if (std::strcmp(argv[i], "--block") == 0)
      fields = false;
    else if (argv[i][0] == '-' && argv[i][1] != 0)
      return wap::usageError(std::string("unknown option '") + argv[i] + "' for headers decode");
    else if (!file)
      file = argv[i];
    else
      return wap::usageError("headers decode takes one FILE");
  }
  if (!file) return wap::usageError("headers decode needs a FILE ('-' for standard input)");
  std::string in;
  if (!wap::readInput(file, in)) return wap::usageError(std::string("cannot read '") + file + "'");
  return fields ? decodeFields(in) : decodeBlock(in);
}

WAP_COMMAND("headers", "decode [--block|--field] FILE | encode [--hex]",
            "decode WSP header bytes to 'Name: value' lines, or encode such lines (stdin) to WSP",
            headersCommand);

}  // namespace
