/*
 * Exports the version text that WAPSTACK_VERSION_STRING held at compile time.
 */
#include "wapstack/version.h"

extern "C" WAPSTACK_API const char* SVC_common_getVersion(void) { return WAPSTACK_VERSION_STRING; }
