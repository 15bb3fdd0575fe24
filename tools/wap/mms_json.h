// A decoded MMS PDU as one line of JSON, for every subcommand that shows
// one (wap mms decode, and those that fetch or receive MMS).
#pragma once

#include <string>
#include <vector>

#include "wapstack/mms.h"

namespace wap {

// {"type": ..., "version": ..., "fields": [...], "parts": [...], ...}: every
// field by name in the order sent, with its value in words and its
// number, token or text; the parts with type, Content-ID,
// Content-Location, charset, offset and length; the warnings of a
// tolerant decode. partFiles, when given, names the file each part was
// written to ("" for none).
std::string mmsJson(const MmsPdu& pdu, const std::vector<std::string>* partFiles = nullptr);

// Why a decode failed, in words: "truncated at offset 7 (X-Mms-Expiry): a
// value runs past the end of the PDU".
std::string mmsError(const MmsError& error);

}  // namespace wap
