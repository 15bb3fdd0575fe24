// The ordered puts that hand a parsed push record to Java (ContentValues),
// built as plain data so that the JNI bridge and the `wap push` command use
// the same sequence. Text pointers borrow from the record (and from the header
// values given); the list is valid while they live. No allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wapstack/push.h"

namespace wapstack::push {

enum class PutKind : uint8_t {
  TextBytes,  // a byte array of the UTF-8 text without its terminator; a null text is an empty array
  String,     // a Java String; a null text puts a null reference
  Long,       // a boxed 64-bit number
};

struct Put {
  const char* key;
  PutKind kind;
  const char* text;  // TextBytes, String
  int64_t number;    // Long
};

struct PutList {
  static constexpr size_t kCapacity = 16;
  Put items[kCapacity];
  size_t count = 0;

  void text(const char* key, const char* value) { add({key, PutKind::TextBytes, value, 0}); }
  void string(const char* key, const char* value) { add({key, PutKind::String, value, 0}); }
  void number(const char* key, int64_t value) { add({key, PutKind::Long, nullptr, value}); }

 private:
  void add(const Put& put) {
    if (count < kCapacity) items[count++] = put;
  }
};

// A 32-bit record field becomes a long by zero extension.
inline int64_t asLong(int32_t v) { return static_cast<int64_t>(static_cast<uint32_t>(v)); }
inline int64_t asLong(uint32_t v) { return static_cast<int64_t>(v); }

void buildSlPuts(const SLNode& node, PutList& out);
void buildSiPuts(const SINode& node, PutList& out);

// One decoded push header field of a CO push: its well-known field number
// (code byte with the high bit cleared) and its value text as the WSP header
// decoder renders it (integers as lowercase hexadecimal).
struct CoHeaderField {
  uint32_t fieldNumber;
  const char* value;
};

// Puts for the header fields, given in header-list order: the list is built
// by inserting at the head, so fields[0] is the last kept field of the block.
// Only X-Wap-Content-URI, Content-Location, Date, X-Wap-Initiator-URI and
// Push-Flag emit, five fields at most.
void appendCoHeaderPuts(const CoHeaderField* fields, size_t count, PutList& out);

// The CO puts: the header puts (none when fields is null) then the two
// Invalidate URIs.
void buildCoPuts(const CONode& node, const CoHeaderField* fields, size_t count, PutList& out);

// A WSP push PDU as the CO native receives it: transaction id, PDU type,
// header length (uintvar, at most five bytes), headers, body.
struct PushPdu {
  const uint8_t* headers;
  int32_t headerLength;
  const uint8_t* body;
  int32_t bodyLength;
};

// False when the header-length field has more than five bytes, runs past
// the data, or announces more header bytes than the data holds.
bool splitPushPdu(const uint8_t* data, int32_t length, PushPdu& out);

// The puts as one JSON object: text values as strings, longs as numbers, a
// null String as null. Each maximal ill-formed UTF-8 subpart is written as one
// U+FFFD, as the natives hand it to Java. extraMembers, when not empty, are
// more members ("key":value pairs separated by commas) after the puts.
std::string putsToJson(const PutList& puts, const std::string& extraMembers = {});

// Appends text as a JSON string, with the U+FFFD rule above.
void appendJsonString(std::string& out, const char* text);

}  // namespace wapstack::push
