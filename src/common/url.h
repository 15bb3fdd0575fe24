// URL services for code inside the library. Besides the checked forms of
// wapstack/url.h these allocate their result at its exact size, so a caller
// never has to guess the room a composed URL needs (the redirect path of the
// WSP method layer uses them).
#pragma once

#include <cstddef>

#include "wapstack/url.h"

namespace wapstack {

// SVC_common_resolveURL into a new block of exactly the needed size, from
// SVC_common_malloc (release with SVC_common_free). Null on failure.
char* resolveUrlDup(const char* base, const char* reference);

// SVC_common_getAbsoluteURL into a new block, as above. Null on failure.
char* absoluteUrlDup(const char* url);

// Removes the dot segments of path s[0..n) in place and returns its new
// length: every "/./" becomes "/", a final "/." loses its full stop, and each
// ".." segment goes together with the segment before it (a ".." above the
// root just goes). Only whole segments count ("..x" is a name), and nothing
// outside s[0..n) is read or written.
size_t removeDotSegments(char* s, size_t n);

}  // namespace wapstack
