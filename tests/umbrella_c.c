/* Compiled as C11 with -Wpedantic -Werror: the umbrella header is plain C. */
#include "wapstack/wapstack.h"

int wapstack_umbrella_c_probe(void);

int wapstack_umbrella_c_probe(void) {
  return stricmp("ABC", "abc") == 0 && SVC_common_memoryUsedMemSize() == 0;
}
