// String-to-string map on the growable array: pairs in insertion order,
// keys matched ignoring case, the first match wins.
#include <strings.h>

#include "wapstack/common_alloc.h"
#include "wapstack/containers.h"

namespace {

// Serves as the array's destructor and also cleans up a pair that never got into the array.
void releasePair(void* element) {
  auto* pair = static_cast<CommonMapPair*>(element);
  SVC_common_freePtr(reinterpret_cast<void**>(&pair->key));
  SVC_common_freePtr(reinterpret_cast<void**>(&pair->value));
}

}  // namespace

extern "C" {

WAPSTACK_API CommonMap* SVC_common_constructMap(int32_t capacity) {
  // Grow mode 0 adds room for 4 pairs whenever the array is full.
  return commonArrayNew(capacity, static_cast<int32_t>(sizeof(CommonMapPair)), 0, releasePair);
}

// Does not look for an existing key: a second put of the same key adds another pair, and lookups
// still find the earlier value.
WAPSTACK_API int32_t SVC_common_mapPutValue(CommonMap* map, const char* key, const char* value) {
  if (!map || !key || !value) return 0;
  CommonMapPair pair = {SVC_common_strDup(key), SVC_common_strDup(value)};
  // The array copies the two pointers, so on success the strings belong to the map and must not be
  // released here.
  if (pair.key && pair.value && commonArrayAddElement(map, &pair) >= 0) return 1;
  releasePair(&pair);
  return 0;
}

// The returned string still belongs to the map and goes away with it.
WAPSTACK_API const char* SVC_common_mapGetValue(CommonMap* map, const char* key) {
  if (!map || !key) return nullptr;
  for (int32_t i = 0; i < map->count; ++i) {
    auto* pair = static_cast<CommonMapPair*>(commonArrayElementAt(map, i));
    if (strcasecmp(pair->key, key) == 0) return pair->value;
  }
  return nullptr;
}

WAPSTACK_API CommonMap* SVC_common_cloneMap(CommonMap* map) {
  if (!map) return nullptr;
  // Room for all pairs is reserved at once, so the puts below need no growth.
  CommonMap* copy = SVC_common_constructMap(map->count);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < map->count; ++i) {
    auto* pair = static_cast<CommonMapPair*>(commonArrayElementAt(map, i));
    if (!SVC_common_mapPutValue(copy, pair->key, pair->value)) {
      SVC_common_destroyMap(copy);
      return nullptr;
    }
  }
  return copy;
}

// Only this function's own copy of the pointer is nulled; the caller's still holds the old
// address.
WAPSTACK_API void SVC_common_destroyMap(CommonMap* map) { commonArrayDestroy(&map); }

}  // extern "C"
