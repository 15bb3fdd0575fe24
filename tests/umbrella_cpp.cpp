// The umbrella header compiles as C++20 and its C entry points link.
#include "wapstack/wapstack.h"

#include <gtest/gtest.h>

extern "C" int wapstack_umbrella_c_probe(void);

TEST(UmbrellaHeader, CompilesAsCAndCxxAndLinks) {
  EXPECT_EQ(wapstack_umbrella_c_probe(), 1);
}
