// Growable array, vector and stack: the growth rules and the boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wapstack/containers.h"

namespace {

// The destructor is a plain function pointer with no context argument, so the record has to be
// global. Tests clear it before the calls they want to observe.
std::vector<int32_t> gDestroyed;
void recordDestroy(void* element) {
  int32_t v;
  std::memcpy(&v, element, sizeof v);
  gDestroyed.push_back(v);
}

std::vector<int32_t> values(CommonArray* a) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < a->count; ++i) out.push_back(*static_cast<int32_t*>(commonArrayElementAt(a, i)));
  return out;
}

TEST(Array, GrowthRules) {
  // Mode 1 doubles, starting at 1 from nothing: 0, 1, 2, 4, 8. Mode 0 adds 4 when full. A starting
  // capacity is used up first, so 3 becomes 6 only at the fourth addition.
  struct Case {
    int32_t capacity, growMode;
    std::vector<int32_t> capacities;  // after each addition
  } cases[] = {
      {0, 1, {1, 2, 4, 4, 8}},
      {4, 0, {4, 4, 4, 4, 8, 8}},
      {0, 0, {4, 4, 4, 4, 8}},
      {3, 1, {3, 3, 3, 6}},
      {0, 7, {4, 4, 4, 4, 8}},  // any other mode grows by 4
  };
  for (const Case& c : cases) {
    CommonArray* a = commonArrayNew(c.capacity, 4, c.growMode, nullptr);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      int32_t v = static_cast<int32_t>(i);
      // An addition returns the index of the new element, which here equals the value stored.
      EXPECT_EQ(commonArrayAddElement(a, &v), v);
      EXPECT_EQ(a->capacity, c.capacities[i]) << "mode " << c.growMode << " add " << i;
    }
    EXPECT_EQ(values(a).size(), c.capacities.size());
    commonArrayDestroy(&a);
    EXPECT_EQ(a, nullptr);
  }
}

TEST(Array, CreationAndElementSize) {
  CommonArray* a = commonArrayNew(0, 6, 1, nullptr);
  ASSERT_NE(a, nullptr);
  // Element sizes round up to a multiple of 4, so 6 becomes 8. With capacity 0 there is no block
  // until the first addition.
  EXPECT_EQ(a->elementSize, 8u);
  EXPECT_EQ(a->data, nullptr);
  // Eight bytes, not six, so that copying a whole rounded element stays inside the source.
  char six[8] = "abcdef";
  EXPECT_EQ(commonArrayAddElement(a, six), 0);
  EXPECT_EQ(std::memcmp(commonArrayElementAt(a, 0), six, 6), 0);
  EXPECT_EQ(commonArrayAddElement(a, nullptr), -1);
  EXPECT_EQ(commonArrayAddElement(nullptr, six), -1);
  commonArrayDestroy(&a);
  EXPECT_EQ(commonArrayNew(0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(commonArrayNew(-1, 4, 0, nullptr), nullptr);
}

TEST(Array, AppendCopyRemoveCompact) {
  gDestroyed.clear();
  CommonArray* a = commonArrayNew(2, 4, 1, recordDestroy);
  int32_t five[] = {10, 11, 12, 13, 14};
  // Append grows to the exact need, 0 + 5, and does not follow the doubling rule, which would give
  // another size.
  ASSERT_EQ(commonArrayAppend(a, five, 5), 1);
  EXPECT_EQ(a->capacity, 5) << "exactly count + n";
  EXPECT_EQ(commonArrayAppend(a, five, 0), 0);
  EXPECT_EQ(commonArrayElementAt(a, 5), nullptr);
  EXPECT_EQ(commonArrayElementAt(a, -1), nullptr);

  // The range takes in from and leaves out to, and its end is cut to the count: 2 to 10 copies the
  // elements 2, 3 and 4. A negative, empty, reversed or out-of-range start copies nothing.
  struct CopyCase {
    int32_t from, to, copied;
  } copies[] = {{2, 10, 3}, {0, 2, 2}, {-1, 3, 0}, {3, 3, 0}, {4, 2, 0}, {7, 10, 0}};
  for (const CopyCase& c : copies) {
    int32_t out[10] = {};
    EXPECT_EQ(commonArrayCopy(out, a, c.from, c.to), c.copied) << c.from << ".." << c.to;
    for (int32_t i = 0; i < c.copied; ++i) EXPECT_EQ(out[i], five[c.from + i]);
  }
  EXPECT_EQ(commonArrayCopy(nullptr, a, 0, 2), 0);

  // Removal runs the destructor on the element and then closes the gap, so later indexes move down
  // by one. That is why index 4 is out of range just below.
  EXPECT_EQ(commonArrayRemoveAt(a, 1), 1);
  EXPECT_EQ(gDestroyed, (std::vector<int32_t>{11}));
  EXPECT_EQ(values(a), (std::vector<int32_t>{10, 12, 13, 14}));
  EXPECT_EQ(commonArrayRemoveAt(a, 4), 0);
  // Compacting shrinks the block to the 4 elements left and returns that capacity.
  EXPECT_EQ(commonArrayCompact(a), 4);
  EXPECT_EQ(values(a), (std::vector<int32_t>{10, 12, 13, 14}));
  // A smaller request succeeds without shrinking; a larger one gives exactly the capacity asked
  // for.
  EXPECT_EQ(commonArrayEnsureCapacity(a, 3), 1);
  EXPECT_EQ(a->capacity, 4);
  EXPECT_EQ(commonArrayEnsureCapacity(a, 9), 1);
  EXPECT_EQ(a->capacity, 9);
  EXPECT_EQ(values(a), (std::vector<int32_t>{10, 12, 13, 14}));

  gDestroyed.clear();
  // Clearing destroys the elements in index order but keeps the block. Compacting the empty array
  // is what releases it.
  commonArrayClear(a);
  EXPECT_EQ(gDestroyed, (std::vector<int32_t>{10, 12, 13, 14}));
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(commonArrayCompact(a), 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(commonArrayCompact(nullptr), -1);
  // The array is still usable after losing its block, and destroying it runs the destructor on
  // what was added since.
  int32_t v = 7;
  commonArrayAddElement(a, &v);
  gDestroyed.clear();
  commonArrayDestroy(&a);
  EXPECT_EQ(gDestroyed, (std::vector<int32_t>{7}));
}

TEST(Vector, DoublesBeforeFillingTheLastSlot) {
  CommonVector* v = vectorNew();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->capacity, 10);
  for (uintptr_t i = 0; i < 9; ++i) ASSERT_EQ(vectorAddElement(v, i), 0);
  EXPECT_EQ(v->capacity, 10);
  // The tenth addition would take the last of 10 slots, so the vector doubles to 20 first. One
  // slot is therefore still free after an addition.
  ASSERT_EQ(vectorAddElement(v, 9), 0);
  EXPECT_EQ(v->capacity, 20);
  EXPECT_EQ(vectorSize(v), 10);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(vectorElementAt(v, i), static_cast<uintptr_t>(i));
  vectorFree(&v);
  EXPECT_EQ(v, nullptr);
}

TEST(Vector, InsertRemoveAndBounds) {
  CommonVector* v = vectorNew();
  EXPECT_EQ(vectorIsEmpty(v), 1);
  // An index equal to the size appends; beyond that the insertion is refused. The calls build 5,
  // then 3 5, then 3 5 9, then 3 4 5 9.
  EXPECT_EQ(vectorAddElementAt(v, 1, 5), -1);
  EXPECT_EQ(vectorAddElementAt(v, 0, 5), 0);
  EXPECT_EQ(vectorAddElementAt(v, 0, 3), 0);
  EXPECT_EQ(vectorAddElementAt(v, 2, 9), 0);
  EXPECT_EQ(vectorAddElementAt(v, 1, 4), 0);  // 3 4 5 9
  EXPECT_EQ(vectorAddElementAt(v, -1, 1), -1);
  std::vector<uintptr_t> got;
  for (int32_t i = 0; i < vectorSize(v); ++i) got.push_back(vectorElementAt(v, i));
  EXPECT_EQ(got, (std::vector<uintptr_t>{3, 4, 5, 9}));
  // An index out of range reads as 0, which looks the same as a stored 0. Code that may store
  // zeros has to check the size first.
  EXPECT_EQ(vectorElementAt(v, 4), 0u);
  EXPECT_EQ(vectorElementAt(v, -1), 0u);
  EXPECT_EQ(vectorSetElementAt(v, 4, 1), -1);
  EXPECT_EQ(vectorSetElementAt(v, 3, 8), 0);
  EXPECT_EQ(vectorIndexOf(v, 8), 3);
  EXPECT_EQ(vectorContains(v, 9), 0);
  // Removing by index returns the value removed, or 0 out of range. Removing by value returns 0 on
  // success and -1 when the value is absent, so a 0 means opposite things in the two calls.
  EXPECT_EQ(vectorRemoveElementAt(v, 0), 3u);
  EXPECT_EQ(vectorRemoveElementAt(v, 3), 0u);
  EXPECT_EQ(vectorRemoveElement(v, 5), 0);
  EXPECT_EQ(vectorRemoveElement(v, 5), -1);
  EXPECT_EQ(vectorSize(v), 2);
  EXPECT_EQ(vectorElementAt(v, 1), 8u);
  vectorClear(v);
  EXPECT_EQ(vectorIsEmpty(v), 1);
  // Clearing drops the elements and leaves the capacity alone.
  EXPECT_EQ(v->capacity, 10);
  vectorFree(&v);
  EXPECT_EQ(vectorAddElement(nullptr, 1), -1);
  EXPECT_EQ(vectorGrow(nullptr), -1);
}

TEST(Stack, GrowthAndAccess) {
  // The stack grows in steps of 8. The first push onto a capacity below 8 adds a step even though
  // there is room, so 4 becomes 12 and 2 becomes 10. Starting from 0 gives 8, and the ninth push
  // gives 16.
  struct Case {
    int32_t capacity;
    std::vector<int32_t> capacities;  // after each push
  } cases[] = {
      {4, {12, 12, 12}},
      {0, {8, 8, 8, 8, 8, 8, 8, 8, 16}},
      {2, {10, 10}},
      {8, {8}},  // already one step: no growth on an empty stack
  };
  for (const Case& c : cases) {
    CommonStack* s = commonStack_new(c.capacity, 4, nullptr);
    ASSERT_NE(s, nullptr);
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      int32_t v = static_cast<int32_t>(i);
      ASSERT_EQ(commonStack_push(s, &v), 1);
      EXPECT_EQ(s->capacity, c.capacities[i]) << "capacity " << c.capacity << " push " << i;
    }
    commonStack_destroy(&s);
    EXPECT_EQ(s, nullptr);
  }

  CommonStack* s = commonStack_new(4, 3, nullptr);
  EXPECT_EQ(s->elementSize, 4u);
  for (int32_t v : {1, 2, 3}) commonStack_push(s, &v);
  // This index counts down from the top, so 0 is the newest element and 2 the oldest of three.
  EXPECT_EQ(commonStack_elementAtRIndex(s, 0), commonStack_getTopElement(s));
  EXPECT_EQ(*static_cast<int32_t*>(commonStack_elementAt(s, 0)), 1);
  EXPECT_EQ(*static_cast<int32_t*>(commonStack_elementAtRIndex(s, 2)), 1);
  EXPECT_EQ(commonStack_elementAt(s, 3), nullptr);
  EXPECT_EQ(commonStack_elementAtRIndex(s, 3), nullptr);
  EXPECT_EQ(commonStack_elementAt(s, -1), nullptr);
  // Pop returns a pointer to the element and not a copy to free, so the value is read at once,
  // before another push could reuse the slot.
  for (int32_t expected : {3, 2, 1}) EXPECT_EQ(*static_cast<int32_t*>(commonStack_pop(s)), expected);
  EXPECT_EQ(commonStack_pop(s), nullptr);
  EXPECT_EQ(commonStack_getTopElement(s), nullptr);
  commonStack_destroy(&s);
  EXPECT_EQ(commonStack_new(4, 0, nullptr), nullptr);
  EXPECT_EQ(commonStack_new(-1, 4, nullptr), nullptr);
}

// Emptying and refilling a stack must not make it grow each time.
TEST(Stack, RefillingAnEmptiedStackKeepsItsSize) {
  CommonStack* s = commonStack_new(4, 4, nullptr);
  int32_t v = 1;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(commonStack_push(s, &v), 1);
    // Odd rounds empty the stack by clearing and even ones by popping. Growing by 8 on each first
    // push would end at 4 + 100 * 8 = 804 instead of 12.
    if (i % 2) commonStack_clear(s);
    else commonStack_pop(s);
  }
  EXPECT_EQ(s->capacity, 12);
  commonStack_destroy(&s);
}

TEST(Stack, DestroyRunsDestructorBottomUpClearDoesNot) {
  gDestroyed.clear();
  CommonStack* s = commonStack_new(0, 4, recordDestroy);
  for (int32_t v : {1, 2, 3}) commonStack_push(s, &v);
  // Clearing forgets 1, 2 and 3 without running the destructor, so elements that own something
  // must be released by the caller first. Destroying then reports only 4, 5 and 6.
  commonStack_clear(s);
  EXPECT_TRUE(gDestroyed.empty());
  for (int32_t v : {4, 5, 6}) commonStack_push(s, &v);
  commonStack_destroy(&s);
  EXPECT_EQ(gDestroyed, (std::vector<int32_t>{4, 5, 6}));
}

}  // namespace

namespace {

// Adding an element read from the container's own block while that block
// is being replaced by a larger one.
TEST(SelfCopy, AddingOwnElementsAcrossGrowth) {
  CommonArray* a = commonArrayNew(1, 4, 1, nullptr);
  int32_t v = 42;
  commonArrayAddElement(a, &v);
  // Capacity 1 is full, so this addition moves the block while its source still points into the
  // old one. The element must be copied before the old block goes. The append below repeats this
  // from capacity 2 with two elements.
  ASSERT_EQ(commonArrayAddElement(a, commonArrayElementAt(a, 0)), 1);
  ASSERT_EQ(commonArrayAppend(a, commonArrayElementAt(a, 0), 2), 1);
  EXPECT_EQ(values(a), (std::vector<int32_t>{42, 42, 42, 42}));
  commonArrayDestroy(&a);

  CommonStack* s = commonStack_new(0, 4, nullptr);
  // Eight pushes fill the first step exactly, so the next one has to grow the block while copying
  // its own top element.
  for (int i = 0; i < 8; ++i) commonStack_push(s, &v);
  ASSERT_EQ(s->capacity, 8);
  ASSERT_EQ(commonStack_push(s, commonStack_getTopElement(s)), 1);
  EXPECT_EQ(s->capacity, 16);
  EXPECT_EQ(*static_cast<int32_t*>(commonStack_getTopElement(s)), 42);
  commonStack_destroy(&s);
}

}  // namespace
