// Internal diagnostics: every line the library prints goes through wap_logf.
#pragma once

#if defined(__GNUC__)
#define WAPSTACK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define WAPSTACK_PRINTF(f, a)
#endif

namespace wapstack {

// Formats like printf and hands the text to the current sink (standard
// output by default). The text carries its own newline, as printf's would.
void wap_logf(const char* format, ...) WAPSTACK_PRINTF(1, 2);

}  // namespace wapstack
