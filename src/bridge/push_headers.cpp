#include "bridge/push_headers.h"

#include <cstdlib>

namespace wapstack::bridge {
namespace {

unsigned fieldNumber(const WspHeaderField* field) { return field->name[0] & 0x7Fu; }

bool isKept(unsigned number) {
  return number == kFieldContentLocation || number == kFieldDate || number == kFieldContentUri ||
         number == kFieldInitiatorUri || number == kFieldPushFlag;
}

}  // namespace

uint64_t hexValue(const char* text) {
  uint64_t value = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    char c = *p;
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    value = (value << 4) | digit;
  }
  return value;
}

size_t headerPuts(const PushHeaderList* list, HeaderPut out[kMaxHeaderPuts]) {
  if (list == nullptr) return 0;
  size_t n = 0;
  int emitted = 0;
  for (const PushHeaderNode* node = list->head; node != nullptr && emitted < 5; node = node->next) {
    const WspHeaderField* field = node->field;
    const char* text = reinterpret_cast<const char*>(field->value);
    switch (fieldNumber(field)) {
      case kFieldContentUri:
        out[n++] = {"ContentUri", HeaderPut::String, text, 0};
        break;
      case kFieldContentLocation:
        out[n++] = {"ContentLocation", HeaderPut::String, text, 0};
        break;
      case kFieldDate:
        out[n++] = {"Date", HeaderPut::Long, nullptr, static_cast<int64_t>(hexValue(text))};
        break;
      case kFieldInitiatorUri:
        out[n++] = {"InitiatorUri", HeaderPut::String, text, 0};
        break;
      case kFieldPushFlag: {
        uint64_t flag = hexValue(text);
        out[n++] = {"Authenticated", HeaderPut::Long, nullptr, static_cast<int64_t>(flag & 0x01)};
        out[n++] = {"Trusted", HeaderPut::Long, nullptr, (flag & 0x02) ? 1 : 0};
        break;
      }
      default:
        continue;  // only kept fields are in the list
    }
    ++emitted;
  }
  return n;
}

}  // namespace wapstack::bridge

extern "C" {

PushHeaderList* pushutilbridge_decodePushHeaders(const uint8_t* block, int32_t blockLength) {
  if (block == nullptr) return nullptr;
  auto* list = static_cast<PushHeaderList*>(std::malloc(sizeof(PushHeaderList)));
  if (list == nullptr) return nullptr;
  list->count = 0;
  list->head = nullptr;
  while (blockLength >= 1) {
    WspHeaderField* field = nullptr;
    if (SVC_wsp_decodeHttpHeader(block, blockLength, &field) == 0 || field == nullptr) {
      ++block;
      --blockLength;
      continue;
    }
    // The decoder never reports more than it was given; a zero step (the
    // 0xB2 correction over a one-byte report) would never end, so the walk
    // always moves by at least one byte.
    uint32_t step = field->consumed;
    if (field->name[0] == 0xB2 && step > 1) --step;
    if (step < 1) step = 1;
    if (step > static_cast<uint32_t>(blockLength)) step = static_cast<uint32_t>(blockLength);
    block += step;
    blockLength -= static_cast<int32_t>(step);
    if (!wapstack::bridge::isKept(wapstack::bridge::fieldNumber(field))) {
      SVC_wsp_freeHeader(field);
      continue;
    }
    auto* node = static_cast<PushHeaderNode*>(std::malloc(sizeof(PushHeaderNode)));
    if (node == nullptr) {
      SVC_wsp_freeHeader(field);
      pushutilbridge_freePushHeaders(list);
      return nullptr;
    }
    node->field = field;
    node->next = list->head;
    list->head = node;
    ++list->count;
  }
  return list;
}

void pushutilbridge_freePushHeaders(PushHeaderList* list) {
  if (list == nullptr) return;
  PushHeaderNode* node = list->head;
  while (node != nullptr) {
    PushHeaderNode* next = node->next;
    SVC_wsp_freeHeader(node->field);
    std::free(node);
    node = next;
  }
  std::free(list);
}

}  // extern "C"
