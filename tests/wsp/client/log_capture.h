// Collects the library's diagnostic lines while in scope.
#pragma once

#include <string>

#include "wapstack/log.h"

// Registers its own address as the log sink, so it must not be moved; the destructor clears the
// sink, restoring no earlier one.
struct LogCapture {
  std::string text;
  LogCapture() { SVC_common_setLogSink(&LogCapture::sink, this); }
  ~LogCapture() { SVC_common_setLogSink(nullptr, nullptr); }
  static void sink(const char* t, void* self) { static_cast<LogCapture*>(self)->text += t; }
  bool has(const std::string& line) const { return text.find(line) != std::string::npos; }
};
