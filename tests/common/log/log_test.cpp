// The log level and the sink: which lines reach the sink at each level, and
// where they go by default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/log.h"
#include "wapstack/common_alloc.h"
#include "wapstack/log.h"

namespace {

// The sink is a plain function with a context pointer, so the static member casts self back to the
// object whose text it extends. Appending keeps the order of the lines, so one string compare
// checks both content and sequence.
struct Collect {
  std::string text;
  static void sink(const char* t, void* self) { static_cast<Collect*>(self)->text += t; }
};

// Restores the defaults whatever a test leaves behind.
struct LogTest : testing::Test {
  // Each test's Collect is a local and is gone by the time TearDown runs, so the sink must drop
  // its pointer here before another line is logged.
  void TearDown() override {
    SVC_common_setLogSink(nullptr, nullptr);
    SVC_common_setLogLevel(WAPSTACK_LOG_ALL);
  }
};

TEST_F(LogTest, LevelChoosesTheLines) {
  struct Case {
    int32_t level;
    const char* expected;
  } cases[] = {
      {WAPSTACK_LOG_OFF, ""},
      {WAPSTACK_LOG_ERRORS, "network fatal error\n"},
      {WAPSTACK_LOG_ALL, "fnWDP_Send\nnetwork fatal error\n"},
      {-1, ""},                                            // below OFF
      {7, "fnWDP_Send\nnetwork fatal error\n"},            // above ALL
  };
  for (const Case& c : cases) {
    // A fresh collector starts each case empty. The sink still points at the previous, destroyed
    // one until the next call replaces it, so nothing may log in between.
    Collect got;
    SVC_common_setLogSink(&Collect::sink, &got);
    SVC_common_setLogLevel(c.level);
    wapstack::wap_logf("fnWDP_Send\n");
    wapstack::wap_logf_error("network fatal error\n");
    EXPECT_EQ(got.text, c.expected) << "level " << c.level;
    EXPECT_EQ(wapstack::log_enabled(wapstack::LogLevel::Errors), c.level >= WAPSTACK_LOG_ERRORS) << c.level;
  }
}

TEST_F(LogTest, LibraryFailureLinesAreErrors) {
  Collect got;
  SVC_common_setLogSink(&Collect::sink, &got);
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);
  char* p = static_cast<char*>(SVC_common_malloc(8));
  ASSERT_NE(p, nullptr);
  // A failed realloc leaves the old block valid and still owned by the caller, which is why p is
  // freed at the end.
  EXPECT_EQ(wapmem_realloc(p, SIZE_MAX - 64), nullptr);
  EXPECT_EQ(got.text, " realloc error\n");
  SVC_common_free(p);
}

TEST_F(LogTest, DefaultSinkIsStandardOutput) {
  const std::string longArg(300, 'x');  // past the formatting buffer on the stack
  testing::internal::CaptureStdout();
  wapstack::wap_logf("session %d recv psn=0x%x\n", 3, 0x1f);
  wapstack::wap_logf("%s\n", longArg.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "session 3 recv psn=0x1f\n" + longArg + "\n");

  Collect got;
  SVC_common_setLogSink(&Collect::sink, &got);
  testing::internal::CaptureStdout();
  wapstack::wap_logf("to the sink\n");
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  wapstack::wap_logf_error("dropped\n");
  // A null sink selects standard output even with a non-null context, and got stays unchanged.
  SVC_common_setLogSink(nullptr, &got);  // back to standard output
  wapstack::wap_logf("back\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "back\n");
  EXPECT_EQ(got.text, "to the sink\n");
}

}  // namespace
