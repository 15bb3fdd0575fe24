// The lines that reach the library's default log: Android's liblog in an
// Android platform build (on the host, Debian's build of it), standard
// error elsewhere. A test reads them with the same expectations in both.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/log.h"

#if WAPSTACK_LIBLOG
#include <android/log.h>
#endif

namespace testutil {

#if WAPSTACK_LIBLOG
// Each line handed to __android_log_print, as "P tag: text" (P the
// priority's letter, D or E; a null tag shows as liblog's default tag, set
// to "no-tag" here). stop() gives liblog back its own logger and minimum
// priority.
class LoggedLines {
 public:
  void start() {
    text_.clear();
    current_ = this;
    __android_log_set_default_tag("no-tag");
    __android_log_set_logger(&LoggedLines::logger);
    minimum_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  }
  std::string stop() {
    __android_log_set_minimum_priority(minimum_);
    __android_log_set_logger(__android_log_stderr_logger);
    current_ = nullptr;
    return text_;
  }
  static std::string line(char priority, const char* tag, const std::string& text) {
    return std::string(1, priority) + " " + (tag ? tag : "no-tag") + ": " + text;
  }

 private:
  static void logger(const __android_logger_data* data, const char* message) {
    const char priority = data->priority == ANDROID_LOG_ERROR   ? 'E'
                          : data->priority == ANDROID_LOG_DEBUG ? 'D'
                                                                : '?';
    current_->text_ += line(priority, data->tag, message);
  }
  static inline LoggedLines* current_ = nullptr;
  std::string text_;
  int minimum_ = ANDROID_LOG_DEFAULT;
};
#else
// Standard error as written: the default sink writes a line's text alone,
// and so does the stand-in for __android_log_print for a null tag.
class LoggedLines {
 public:
  void start() { testing::internal::CaptureStderr(); }
  std::string stop() { return testing::internal::GetCapturedStderr(); }
  static std::string line(char, const char*, const std::string& text) { return text; }
};
#endif

}  // namespace testutil
