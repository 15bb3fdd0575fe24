#ifndef WAPSTACK_MEMPOOL_H
#define WAPSTACK_MEMPOOL_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

WAPSTACK_END_DECLS

#endif
