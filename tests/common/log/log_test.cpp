// The log level and the sink: which lines reach the sink at each level, the
// level WAPSTACK_LOG sets, and where the lines go by default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "support/android_log.h"
#include "wapstack/common_alloc.h"
#include "wapstack/log.h"

namespace {

// Runs the logger through its public calls and compares the exact text that comes out. The sink,
// the level and WAPSTACK_LOG outlive a single test, so the tests share them and the fixture's
// teardown resets all three. Most tests install a local Collect, whose address comes back as the
// sink's second argument and gathers the lines in order. A test of the variable has to call
// log_forget_level() after changing it and before logging, because a level already settled hides
// the new value.
struct Collect {
  std::string text;
  static void sink(const char* t, void* self) { static_cast<Collect*>(self)->text += t; }
};

// Restores the defaults whatever a test leaves behind.
struct LogTest : testing::Test {
  void TearDown() override {
    // The sink may still hold the address of a Collect that died with the test body, so it must go
    // before anything logs again.
    SVC_common_setLogSink(nullptr, nullptr);
    unsetenv("WAPSTACK_LOG");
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
    Collect got;
    SVC_common_setLogSink(&Collect::sink, &got);
    SVC_common_setLogLevel(c.level);
    wapstack::wap_logf("fnWDP_Send\n");
    wapstack::wap_logf_error("network fatal error\n");
    EXPECT_EQ(got.text, c.expected) << "level " << c.level;
    // Out-of-range levels follow the same comparison: -1 gives false, 7 gives true.
    EXPECT_EQ(wapstack::log_enabled(wapstack::LogLevel::Errors), c.level >= WAPSTACK_LOG_ERRORS) << c.level;
  }
}

TEST_F(LogTest, LibraryFailureLinesAreErrors) {
  Collect got;
  SVC_common_setLogSink(&Collect::sink, &got);
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);
  char* p = static_cast<char*>(SVC_common_malloc(8));
  ASSERT_NE(p, nullptr);
  // No allocator can meet this size, so the call fails and logs its line. The old block survives
  // the failure, which is why p is still freed below.
  EXPECT_EQ(wapmem_realloc(p, SIZE_MAX - 64), nullptr);
  EXPECT_EQ(got.text, " realloc error\n");
  SVC_common_free(p);
}

TEST_F(LogTest, EnvironmentSetsTheLevelAtTheFirstLine) {
  struct Case {
    const char* value;  // null: not set
    const char* expected;
  } cases[] = {
      {nullptr, "trace\nfailure\n"}, {"all", "trace\nfailure\n"}, {"errors", "failure\n"},
      {"off", ""},                     {"OFF", ""},                   {"Errors", "failure\n"},
      {"", "trace\nfailure\n"},        {"verbose", "trace\nfailure\n"},  // no level named: the default
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv("WAPSTACK_LOG", c.value, 1);
    } else {
      unsetenv("WAPSTACK_LOG");
    }
    // Drops the level kept from the previous case or test; without this the new value would not be
    // read.
    wapstack::log_forget_level();
    Collect got;
    SVC_common_setLogSink(&Collect::sink, &got);
    wapstack::wap_logf("trace\n");
    wapstack::wap_logf_error("failure\n");
    EXPECT_EQ(got.text, c.expected) << (c.value ? c.value : "(not set)");
  }
}

TEST_F(LogTest, SetterWinsOverTheEnvironment) {
  Collect got;
  SVC_common_setLogSink(&Collect::sink, &got);
  setenv("WAPSTACK_LOG", "off", 1);
  wapstack::log_forget_level();
  // The setter has to cancel the pending read of the environment: if "off" were still picked up,
  // "failure 1" would be lost.
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);  // before the first line
  wapstack::wap_logf("trace 1\n");
  wapstack::wap_logf_error("failure 1\n");
  EXPECT_EQ(got.text, "failure 1\n");

  // The environment is read at the first line only; the setter still wins after it.
  got.text.clear();
  setenv("WAPSTACK_LOG", "errors", 1);
  wapstack::log_forget_level();
  // This line is itself dropped, yet it makes the logger read "errors" and keep it, so the change
  // to "all" below has no effect on "trace 3".
  wapstack::wap_logf("trace 2\n");
  setenv("WAPSTACK_LOG", "all", 1);
  wapstack::wap_logf("trace 3\n");
  SVC_common_setLogLevel(WAPSTACK_LOG_ALL);
  wapstack::wap_logf("trace 4\n");
  EXPECT_EQ(got.text, "trace 4\n");
}

TEST_F(LogTest, DefaultSinkLeavesStandardOutputAlone) {
  const std::string longArg(300, 'x');  // past the formatting buffer on the stack
  testutil::LoggedLines out;
  testing::internal::CaptureStdout();
  out.start();
  wapstack::wap_logf("session %d recv psn=0x%x\n", 3, 0x1f);
  wapstack::wap_logf("%s\n", longArg.c_str());
  wapstack::wap_logf_error("network fatal error\n");
  const auto line = [](char priority, const std::string& text) {
    return testutil::LoggedLines::line(priority, "wapstack", text);
  };
  EXPECT_EQ(out.stop(), line('D', "session 3 recv psn=0x1f\n") + line('D', longArg + "\n") +
                            line('E', "network fatal error\n"));

  Collect got;
  SVC_common_setLogSink(&Collect::sink, &got);
  out.start();
  wapstack::wap_logf("to the sink\n");
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  wapstack::wap_logf_error("dropped\n");
  // The null function alone selects the default; the non-null second argument is ignored, so got
  // must not receive "back".
  SVC_common_setLogSink(nullptr, &got);  // back to the default
  wapstack::wap_logf("back\n");
  EXPECT_EQ(out.stop(), line('D', "back\n"));
  EXPECT_EQ(got.text, "to the sink\n");
  // Capture has run since before the first line, so this covers the default sink, the custom one
  // and the discarding one.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output is the program's";
}

}  // namespace
