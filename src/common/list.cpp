// Doubly linked list of pointer-sized objects with a header block.
#include <cstring>

#include "wapstack/common_alloc.h"
#include "wapstack/containers.h"

namespace {

// The head node's prev holds the header; it is compared, never dereferenced
// as a node.
CommonListNode* headerMark(CommonList* list) { return reinterpret_cast<CommonListNode*>(list); }

// Counts from the head, so index 0 is the head node; null for a negative index or one past the
// end.
CommonListNode* nodeAt(CommonList* list, int32_t index) {
  if (!list || index < 0) return nullptr;
  CommonListNode* node = list->head;
  while (node && index-- > 0) node = node->next;
  return node;
}

// Repairs both neighbours, or the header's head and tail where a neighbour is lacking. The node
// itself is neither changed nor freed.
void unlinkNode(CommonList* list, CommonListNode* node) {
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    // For the only node, prev is the header mark, which must not end up in tail as if it were a
    // node.
    list->tail = node->prev == headerMark(list) ? nullptr : node->prev;
  }
  if (node->prev == headerMark(list)) {
    list->head = node->next;
  } else {
    node->prev->next = node->next;
  }
}

// Frees the node but hands the object back to the caller unreleased. A result of 0 means no node,
// or a node that stored 0.
uintptr_t take(CommonList* list, CommonListNode* node) {
  if (!node) return 0;
  uintptr_t object = node->object;
  unlinkNode(list, node);
  SVC_common_free(node);
  return object;
}

CommonListNode* newNode(uintptr_t object) {
  auto* node = static_cast<CommonListNode*>(SVC_common_malloc(sizeof(CommonListNode)));
  if (node) *node = {nullptr, nullptr, object};
  return node;
}

// Frees the nodes and the header but leaves the objects alone. next is read first because the node
// is gone after the free.
void releaseNodes(CommonList* list) {
  for (CommonListNode* node = list->head; node;) {
    CommonListNode* next = node->next;
    SVC_common_free(node);
    node = next;
  }
  SVC_common_free(list);
}

}  // namespace

extern "C" {

WAPSTACK_API CommonList* SVC_common_list_newList(void) {
  auto* list = static_cast<CommonList*>(SVC_common_malloc(sizeof(CommonList)));
  if (list) *list = {nullptr, nullptr, 0};
  return list;
}

// Inserts at the head, so the new object gets index 0 and the others move up by one.
WAPSTACK_API int32_t SVC_common_list_addObject(CommonList* list, uintptr_t object) {
  if (!list) return 0;
  CommonListNode* node = newNode(object);
  if (!node) return 0;
  node->prev = headerMark(list);
  node->next = list->head;
  if (list->head) {
    // The old head loses its header mark here; only the new head may carry it, since unlinkNode
    // recognises the head by it.
    list->head->prev = node;
  } else {
    list->tail = node;
  }
  list->head = node;
  return 1;
}

// Inserts at the tail, so existing indexes stay as they are.
WAPSTACK_API int32_t SVC_common_list_appendObject(CommonList* list, uintptr_t object) {
  if (!list) return 0;
  CommonListNode* node = newNode(object);
  if (!node) return 0;
  if (list->tail) {
    node->prev = list->tail;
    list->tail->next = node;
  } else {
    node->prev = headerMark(list);
    list->head = node;
  }
  list->tail = node;
  return 1;
}

// First means the tail, which is the oldest object when all were put in by addObject. After adding
// A, B and C this returns A, getLastObject returns C, and index 0 is C.
WAPSTACK_API uintptr_t SVC_common_list_getFirstObject(CommonList* list) {
  return list && list->tail ? list->tail->object : 0;
}

WAPSTACK_API uintptr_t SVC_common_list_getLastObject(CommonList* list) {
  return list && list->head ? list->head->object : 0;
}

// Walks the whole list, so the cost grows with its length.
WAPSTACK_API int32_t SVC_common_list_getElementCount(CommonList* list) {
  int32_t count = 0;
  for (CommonListNode* node = list ? list->head : nullptr; node; node = node->next) ++count;
  return count;
}

WAPSTACK_API int32_t SVC_common_list_getObjectIndex(CommonList* list, uintptr_t object) {
  int32_t index = 0;
  for (CommonListNode* node = list ? list->head : nullptr; node; node = node->next, ++index) {
    if (node->object == object) return index;
  }
  return -1;
}

// Compares node addresses, not the objects stored in them.
WAPSTACK_API int32_t SVC_common_list_getElementIndex(CommonList* list, const CommonListNode* node) {
  int32_t index = 0;
  for (CommonListNode* n = list ? list->head : nullptr; n; n = n->next, ++index) {
    if (n == node) return index;
  }
  return -1;
}

WAPSTACK_API uintptr_t SVC_common_list_getObjectByIndex(CommonList* list, int32_t index) {
  CommonListNode* node = nodeAt(list, index);
  return node ? node->object : 0;
}

WAPSTACK_API uintptr_t SVC_common_list_removeObjectByIndex(CommonList* list, int32_t index) {
  return take(list, nodeAt(list, index));
}

// Removes just the match nearest the head. The return must follow take at once, because the loop
// step would read the freed node.
WAPSTACK_API int32_t SVC_common_list_removeObject(CommonList* list, uintptr_t object) {
  for (CommonListNode* node = list ? list->head : nullptr; node; node = node->next) {
    if (node->object == object) {
      take(list, node);
      return 1;
    }
  }
  return 0;
}

// Returns 1 if anything was removed, not how many. next is saved before take frees the node.
WAPSTACK_API int32_t SVC_common_list_removeAllMatchedObject(CommonList* list, uintptr_t object) {
  int32_t removed = 0;
  for (CommonListNode* node = list ? list->head : nullptr; node;) {
    CommonListNode* next = node->next;
    if (node->object == object) {
      take(list, node);
      removed = 1;
    }
    node = next;
  }
  return removed;
}

WAPSTACK_API uintptr_t SVC_common_list_removeFirstObject(CommonList* list) {
  return list ? take(list, list->tail) : 0;
}

WAPSTACK_API uintptr_t SVC_common_list_removeLastObject(CommonList* list) {
  return list ? take(list, list->head) : 0;
}

// Calls release on each nonzero object, then frees the nodes and the header too, so the list
// pointer is invalid afterwards. Without a release function nothing is freed and the result is 0.
WAPSTACK_API int32_t SVC_common_list_removeAll(CommonList* list, void (*release)(void* object)) {
  if (!list || !release) return 0;
  for (CommonListNode* node = list->head; node; node = node->next) {
    if (node->object) release(reinterpret_cast<void*>(node->object));
  }
  releaseNodes(list);
  return 1;
}

// Unlike removeAll it does not touch the objects, which remain the caller's to release. The header
// is freed here as well.
WAPSTACK_API int32_t SVC_common_list_removeAllList(CommonList* list) {
  if (!list) return 0;
  releaseNodes(list);
  return 1;
}

WAPSTACK_API int32_t SVC_common_list_deleteList(CommonList* list) { return SVC_common_list_removeAllList(list); }

}  // extern "C"
