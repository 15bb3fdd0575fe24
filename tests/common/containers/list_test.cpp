// Linked list: end naming, index order, unlinking at both ends.
#include <gtest/gtest.h>

#include <vector>

#include "wapstack/common_alloc.h"
#include "wapstack/containers.h"

namespace {

// Plain numbers stand in for objects. They are non-zero because the list's getters return 0 for
// "nothing there".
constexpr uintptr_t A = 0xA, B = 0xB, C = 0xC;

// Objects from head to tail, after checking every link both ways.
std::vector<uintptr_t> contents(CommonList* list) {
  std::vector<uintptr_t> out;
  // The header doubles as the node before the head: the first node's prev points at the list
  // itself, not at null. Code that walks backwards must stop there.
  auto* mark = reinterpret_cast<CommonListNode*>(list);
  CommonListNode* previous = mark;
  for (CommonListNode* n = list->head; n; n = n->next) {
    EXPECT_EQ(n->prev, previous) << "prev link at index " << out.size();
    out.push_back(n->object);
    previous = n;
  }
  // If the loop never ran, previous is still the header, and an empty list must have a null tail.
  EXPECT_EQ(list->tail, previous == mark ? nullptr : previous) << "tail";
  // The header can be read as a node, so its own object field has to stay 0.
  EXPECT_EQ(list->object, 0u);
  return out;
}

using Objects = std::vector<uintptr_t>;

// Index 0 is the head. addObject inserts at the head and appendObject at the tail, while "first"
// means the tail and "last" the head. Adding A, then B, then appending C therefore gives B, A, C,
// with C as the first object.
TEST(List, EndsAndIndexOrder) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  CommonList* list = SVC_common_list_newList();
  ASSERT_EQ(SVC_common_list_addObject(list, A), 1);
  ASSERT_EQ(SVC_common_list_addObject(list, B), 1);
  EXPECT_EQ(SVC_common_list_getObjectByIndex(list, 0), B);
  EXPECT_EQ(SVC_common_list_getLastObject(list), B);
  EXPECT_EQ(SVC_common_list_getFirstObject(list), A);
  ASSERT_EQ(SVC_common_list_appendObject(list, C), 1);
  EXPECT_EQ(SVC_common_list_getFirstObject(list), C);
  EXPECT_EQ(SVC_common_list_getElementCount(list), 3);
  EXPECT_EQ(contents(list), (Objects{B, A, C}));
  EXPECT_EQ(SVC_common_list_getObjectIndex(list, C), 2);
  EXPECT_EQ(SVC_common_list_getObjectIndex(list, 0x99), -1);
  EXPECT_EQ(SVC_common_list_getElementIndex(list, list->head->next), 1);
  // The header is not an element, although the first node's prev leads to it.
  EXPECT_EQ(SVC_common_list_getElementIndex(list, reinterpret_cast<CommonListNode*>(list)), -1);
  // 3 equals the element count, so it is one past the last valid index.
  for (int32_t index : {-1, 3}) EXPECT_EQ(SVC_common_list_getObjectByIndex(list, index), 0u) << index;

  EXPECT_EQ(SVC_common_list_removeObjectByIndex(list, 1), A);
  EXPECT_EQ(contents(list), (Objects{B, C}));
  // Two nodes are left after the removal, so index 2 is now out of range.
  EXPECT_EQ(SVC_common_list_removeObjectByIndex(list, 2), 0u);
  // B and C are still linked here. Deleting the list has to give back their nodes along with the
  // header for the total to return to its starting value.
  EXPECT_EQ(SVC_common_list_deleteList(list), 1);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before) << "nodes and header are accounted";
}

// Each case starts from B, A, C and takes out one end, by name or by index. contents() then checks
// that the new end node was relinked and not just that the right value came back.
TEST(List, RemovingFromEitherEnd) {
  struct Case {
    const char* name;
    uintptr_t (*remove)(CommonList*);
    Objects after;
    uintptr_t removed;
  } cases[] = {
      {"first (tail end)", SVC_common_list_removeFirstObject, {B, A}, C},
      {"last (head end)", SVC_common_list_removeLastObject, {A, C}, B},
      {"index 0", [](CommonList* l) { return SVC_common_list_removeObjectByIndex(l, 0); }, {A, C}, B},
      {"index 2", [](CommonList* l) { return SVC_common_list_removeObjectByIndex(l, 2); }, {B, A}, C},
  };
  for (const Case& c : cases) {
    CommonList* list = SVC_common_list_newList();
    SVC_common_list_appendObject(list, B);
    SVC_common_list_appendObject(list, A);
    SVC_common_list_appendObject(list, C);
    EXPECT_EQ(c.remove(list), c.removed) << c.name;
    EXPECT_EQ(contents(list), c.after) << c.name;
    SVC_common_list_deleteList(list);
  }
}

TEST(List, OnlyNodeLeavesBothEndsEmpty) {
  CommonList* list = SVC_common_list_newList();
  // Both removers run on the same list, so the second pass also shows that the first left it
  // reusable.
  for (auto remove : {SVC_common_list_removeFirstObject, SVC_common_list_removeLastObject}) {
    SVC_common_list_appendObject(list, A);
    EXPECT_EQ(remove(list), A);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    // Removing from an empty list gives 0 and must leave it fit for the add that follows.
    EXPECT_EQ(remove(list), 0u);
    SVC_common_list_addObject(list, B);
    // A single node is both ends. A stale head or tail from the earlier removal would show here.
    EXPECT_EQ(list->head, list->tail);
    EXPECT_EQ(contents(list), (Objects{B}));
    EXPECT_EQ(SVC_common_list_removeObject(list, B), 1);
    EXPECT_EQ(contents(list), Objects{});
  }
  SVC_common_list_deleteList(list);
}

TEST(List, RemoveByValue) {
  CommonList* list = SVC_common_list_newList();
  for (uintptr_t o : {A, B, A, C, A}) SVC_common_list_appendObject(list, o);
  // Only the match nearest the head goes: A, B, A, C, A becomes B, A, C, A.
  EXPECT_EQ(SVC_common_list_removeObject(list, A), 1);
  EXPECT_EQ(contents(list), (Objects{B, A, C, A}));
  // The result is a flag, not a count: two nodes are removed here and it is still 1.
  EXPECT_EQ(SVC_common_list_removeAllMatchedObject(list, A), 1);
  EXPECT_EQ(contents(list), (Objects{B, C}));
  EXPECT_EQ(SVC_common_list_removeAllMatchedObject(list, A), 0);
  EXPECT_EQ(SVC_common_list_removeObject(list, A), 0);
  // A stored 0 reads the same as "nothing there".
  SVC_common_list_addObject(list, 0);
  EXPECT_EQ(SVC_common_list_getLastObject(list), 0u);
  // The index tells a stored 0 from a missing one: it gives 0 here, where an absent object would
  // give -1.
  EXPECT_EQ(SVC_common_list_getObjectIndex(list, 0), 0);
  SVC_common_list_removeAllList(list);
}

int gReleased;
// Frees through the accounted allocator, because the strings come from SVC_common_strDup and the
// test compares its byte total.
void countRelease(void* object) {
  ++gReleased;
  SVC_common_free(object);
}

TEST(List, RemoveAllReleasesNonZeroObjects) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  CommonList* list = SVC_common_list_newList();
  SVC_common_list_addObject(list, reinterpret_cast<uintptr_t>(SVC_common_strDup("one")));
  SVC_common_list_addObject(list, 0);
  SVC_common_list_addObject(list, reinterpret_cast<uintptr_t>(SVC_common_strDup("two")));
  // The refusal must keep the nodes, since the strings can be reached only through them and the
  // next call still has to release both.
  EXPECT_EQ(SVC_common_list_removeAll(list, nullptr), 0) << "nothing done without a release";
  gReleased = 0;
  EXPECT_EQ(SVC_common_list_removeAll(list, countRelease), 1);
  // Three objects were stored, but the 0 is never passed to the release function.
  EXPECT_EQ(gReleased, 2);
  // No deleteList comes before this check: removeAll has given back the header as well, so the
  // list pointer must not be used again.
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

TEST(List, NullList) {
  EXPECT_EQ(SVC_common_list_addObject(nullptr, A), 0);
  EXPECT_EQ(SVC_common_list_appendObject(nullptr, A), 0);
  EXPECT_EQ(SVC_common_list_getFirstObject(nullptr), 0u);
  EXPECT_EQ(SVC_common_list_getLastObject(nullptr), 0u);
  EXPECT_EQ(SVC_common_list_getElementCount(nullptr), 0);
  // -1 rather than 0, because 0 is a valid index.
  EXPECT_EQ(SVC_common_list_getObjectIndex(nullptr, A), -1);
  EXPECT_EQ(SVC_common_list_getObjectByIndex(nullptr, 0), 0u);
  EXPECT_EQ(SVC_common_list_removeObjectByIndex(nullptr, 0), 0u);
  EXPECT_EQ(SVC_common_list_removeFirstObject(nullptr), 0u);
  EXPECT_EQ(SVC_common_list_removeLastObject(nullptr), 0u);
  EXPECT_EQ(SVC_common_list_removeAll(nullptr, countRelease), 0);
  EXPECT_EQ(SVC_common_list_deleteList(nullptr), 0);
}

}  // namespace
