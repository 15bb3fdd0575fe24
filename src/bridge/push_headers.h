// The push header fields of a cache-operation push PDU that reach Java, read
// with the WSP field decoder. Plain logic over bytes: the CLI and the JNI
// natives both use it, so the two always agree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "push/push_puts.h"
#include "wapstack/wsp.h"

extern "C" {

// One kept field; the node owns its record.
struct PushHeaderNode {
  WspHeaderField* field;
  PushHeaderNode* next;
};

// The kept fields of one header block, the last field of the block at the
// head (new nodes go in front).
struct PushHeaderList {
  uint32_t count;
  PushHeaderNode* head;
};

// Walks the blockLength bytes at block and keeps Content-Location, Date,
// X-Wap-Content-URI, X-Wap-Initiator-URI and Push-Flag. A field that does not
// decode is skipped one byte at a time. The content type 0xB2 at the start of
// a cache-operation header block is taken by the decoder together with the
// byte after it; the walk steps back one byte after it so that the first
// header field is read. Returns a new list (release with
// pushutilbridge_freePushHeaders), or null when block is null or memory runs
// out (nothing is leaked then).
PushHeaderList* pushutilbridge_decodePushHeaders(const uint8_t* block, int32_t blockLength);

// Frees every record, every node and the list; null is ignored.
void pushutilbridge_freePushHeaders(PushHeaderList* list);

}  // extern "C"

namespace wapstack::bridge {

// Well-known field numbers (code byte without its high bit) that are kept.
constexpr unsigned kFieldContentLocation = 0x0E;
constexpr unsigned kFieldDate = 0x12;
constexpr unsigned kFieldContentUri = 0x30;
constexpr unsigned kFieldInitiatorUri = 0x31;
constexpr unsigned kFieldPushFlag = 0x34;

// At most five header fields reach Java.
constexpr size_t kMaxCoHeaderFields = 5;

// The first max fields of the list from its head (the block's last kept
// field first), as the CO put builder takes them. The value texts stay
// valid until the list is freed. A null list gives none.
size_t coHeaderFields(const PushHeaderList* list, push::CoHeaderField* out, size_t max);

// Allocates the list and its nodes: wapstack::memAlloc, replaced by tests that make
// an allocation fail.
extern void* (*gPushHeaderAlloc)(size_t);

}  // namespace wapstack::bridge
