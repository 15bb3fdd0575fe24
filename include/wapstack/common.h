/* Common services: allocation and strings, time, URLs, transfer encodings,
 * WBMP to BMP, the memory pool and the containers. */
#ifndef WAPSTACK_COMMON_H
#define WAPSTACK_COMMON_H

#include "common_alloc.h"
#include "containers.h"
#include "mempool.h"
#include "textenc.h"
#include "url.h"
#include "waptime.h"
#include "wbmp.h"

#endif
