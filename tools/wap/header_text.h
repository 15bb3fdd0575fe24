// WSP header blocks as "Name: value" lines, for `wap headers decode` and the
// replies `wap get --verbose` shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wapstack/wsp.h"

namespace wap {

// The name of a well-known header code (the top bit ignored), or "?".
const char* headerName(uint8_t code);

// The lines of a run of header fields from the first byte, as a request or
// a push carries them: each field decoded with its parameters, or, when the
// decoder does not read it, its raw value. False, with the offset, at a
// field that runs past the end or decodes to text no header holds.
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
