// Accounted allocation: every live block is recorded in one process-wide
// table so the total in use and a leak report can be read at any time.
#include "wapstack/common_alloc.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "common/log.h"
#include "common/mem.h"

namespace {

struct MemRecord {
  void* address;
  uint32_t size;
};

// The table is shared by every client instance; instances may run on
// separate threads, so all access goes through one mutex.
struct MemTable {
  std::mutex lock;
  MemRecord entries[WAPSTACK_MEM_TABLE_ENTRIES] = {};
  uint32_t total = 0;
  int32_t highest = -1;
};

MemTable& table() {
  static MemTable instance;
  return instance;
}

uint32_t roundUp4(size_t size) { return static_cast<uint32_t>((size + 3) & ~static_cast<size_t>(3)); }

void addLocked(MemTable& t, void* p, size_t size) {
  for (int32_t i = 0; i < WAPSTACK_MEM_TABLE_ENTRIES; ++i) {
    if (t.entries[i].address == nullptr) {
      t.entries[i] = {p, roundUp4(size)};
      t.total += t.entries[i].size;
      if (i > t.highest) t.highest = i;
      return;
    }
  }
}

int deleteLocked(MemTable& t, void* p) {
  for (int32_t i = 0; i <= t.highest; ++i) {
    if (t.entries[i].address == p) {
      t.total -= t.entries[i].size;
      t.entries[i] = {nullptr, 0};
      return 1;
    }
  }
  return 0;
}

constexpr int32_t kLeakReportLimit = 254;
char gLeakReport[256];

}  // namespace

extern "C" {

WAPSTACK_API void addmem(void* p, size_t size) {
  MemTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  addLocked(t, p, size);
}

WAPSTACK_API int deletemem(void* p) {
  MemTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return deleteLocked(t, p);
}

WAPSTACK_API uint32_t SVC_common_memoryUsedMemSize(void) {
  MemTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.total;
}

WAPSTACK_API void* SVC_common_malloc(size_t size) {
  void* p = wapstack::memAlloc(size);
  if (p) addmem(p, size);
  return p;
}

WAPSTACK_API void SVC_common_free(void* p) {
  if (!p) return;
  deletemem(p);
  wapstack::memFree(p);
}

WAPSTACK_API void SVC_common_freePtr(void** p) {
  if (!p || !*p) return;
  SVC_common_free(*p);
  *p = nullptr;
}

WAPSTACK_API void* wapmem_realloc(void* p, size_t size) {
  // realloc(p, 0) may release p and return null, which a caller would take
  // for a failure with p still live; keep a minimal block instead.
  void* q = wapstack::memRealloc(p, size ? size : 1);
  if (!q) {
    wapstack::wap_logf_error(" realloc error\n");
    return nullptr;
  }
  return q;
}

WAPSTACK_API void* SVC_common_realloc(void* p, size_t size) {
  // The lock spans the reallocation: once realloc has released p, another
  // thread may be handed the same address, and its record must not be the
  // one removed here in place of ours.
  MemTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  void* q = wapmem_realloc(p, size);
  if (!q) return nullptr;
  if (p) deleteLocked(t, p);
  addLocked(t, q, size);
  return q;
}

WAPSTACK_API char* SVC_common_strDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(SVC_common_malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

WAPSTACK_API char* SVC_common_strndup(const char* text, int32_t n) {
  if (!text || n < 0) return nullptr;
  auto* copy = static_cast<char*>(SVC_common_malloc(static_cast<size_t>(n) + 1));
  if (!copy) return nullptr;
  std::strncpy(copy, text, static_cast<size_t>(n));
  copy[n] = '\0';
  return copy;
}

WAPSTACK_API void* SVC_common_memDup(const void* p, size_t n) {
  if (!p) return nullptr;
  void* copy = SVC_common_malloc(n);
  if (copy && n) std::memcpy(copy, p, n);
  return copy;
}

WAPSTACK_API int addBuf(char* buffer, int32_t* length, const char* text) {
  int32_t textLength = static_cast<int32_t>(std::strlen(text));
  if (*length + textLength > kLeakReportLimit) return 0;
  std::memcpy(buffer + *length, text, static_cast<size_t>(textLength));
  *length += textLength;
  buffer[(*length)++] = ',';
  buffer[*length] = '\0';
  return 1;
}

WAPSTACK_API const char* SVC_common_findMemoryLeak(void) {
  MemTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  int32_t length = 0;
  gLeakReport[0] = '\0';
  char piece[24];
  for (int32_t i = 0; i <= t.highest; ++i) {
    const MemRecord& r = t.entries[i];
    if (!r.address) continue;
    std::snprintf(piece, sizeof piece, "%" PRIxPTR, reinterpret_cast<uintptr_t>(r.address));
    if (!addBuf(gLeakReport, &length, piece)) break;
    std::snprintf(piece, sizeof piece, "%d", static_cast<int>(r.size));
    if (!addBuf(gLeakReport, &length, piece)) break;
  }
  return gLeakReport;
}

WAPSTACK_API char* itoa(int value, char* buffer, int base) {
  if (!buffer) return buffer;
  if (base == 10) std::sprintf(buffer, "%d", value);
  else if (base == 16) std::sprintf(buffer, "%x", static_cast<unsigned>(value));
  return buffer;
}

WAPSTACK_API int stricmp(const char* a, const char* b) { return strcasecmp(a, b); }

WAPSTACK_API int strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

}
