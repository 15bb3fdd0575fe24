// WSP and MMS header blocks as "Name: value" lines, for `wap headers` and
// the replies `wap get --verbose` shows. The lines come from the codec's
// header grammar (src/wsp/codec/grammar.h): the walker reads the fields,
// formatValue writes their values, encodeText reads such lines back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"

namespace wap {

// The name of a well-known WSP header code (the top bit ignored), or "?".
const char* headerName(uint8_t code);

// "Name: value" of one field of a walk: its value as the grammar's text, or
// "(not decoded: hex)" when it does not follow its grammar or has no text.
std::string fieldLine(const wapstack::wsp::Field& f, bool& decoded);

// The lines of a run of header fields from the first byte.
struct FieldLines {
  std::vector<std::string> lines;
  size_t left = 0;          // tolerant: fields not decoded, left out
  size_t firstLeft = 0;     // the offset of the first of them
  bool complete = true;     // false: the walk stopped at `stop`
  size_t stop = 0;
  bool body = false;        // an MMS Content-Type ended the headers: the body follows
  size_t bodyOffset = 0;
};
// strict: every field is shown, those that do not decode as "(not
// decoded: ...)", and the walk stops at a field that runs past the end or
// whose text is not clean. Tolerant: only the fields that decode are shown.
FieldLines fieldLines(const uint8_t* data, size_t length, const wapstack::wsp::CodePage& page, bool strict);

// A block that starts with X-Mms-Message-Type (0x8C): MMS's code page.
bool isMmsBlock(const uint8_t* data, size_t length);

// The strict lines of a WSP block; false, with the offset, where they stop.
bool headerFieldLines(const uint8_t* data, size_t length, std::vector<std::string>& lines, size_t& badOffset);

// The lines of a reply header block (what fnWSP_DecodeHttpHeader makes of
// it: the summary fields first, then the other kept headers in order).
std::vector<std::string> headerBlockLines(const uint8_t* data, int32_t length);

// Releases the strings of a response record filled by the block decoder.
void freeResponseStrings(WapResponse& r);

// True when text is valid UTF-8 without control characters (a tab allowed):
// what a decoded header value must look like to be shown.
bool isCleanText(const std::string& text);

}  // namespace wap
