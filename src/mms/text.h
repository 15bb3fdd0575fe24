// Texts of MMS PDUs to UTF-8: Encoded-string-values, Text-strings and text
// parts, by the charset they were sent with, through the converters of
// src/i18n. One function measures and writes, so a decode can size its one
// block by a first pass and fill it in a second without a guess.
#pragma once

#include <cstdint>

namespace wapstack::mms {

// How a text's charset was given.
struct Charset {
  int32_t mib = -1;              // MIBenum; -1 none (a plain Text-string), 0 Any-charset
  const char* name = nullptr;    // a charset given by name (NUL-terminated), or null
};

// The UTF-8 form of n bytes at p in the charset: its length, written to out
// when out is not null and room holds it all (the room a null-out call measured).
// status receives MMS_TEXT_* flags; with MMS_TEXT_UNKNOWN_CHARSET nothing
// is converted and the result is 0.
uint32_t toUtf8(const uint8_t* p, uint32_t n, Charset charset, uint8_t* out, uint32_t room, uint32_t& status);

}  // namespace wapstack::mms
