/* wapstack: WAP push parsing, the WSP codec, a WAP client over WTP and UDP,
 * and the text and data services they share. Plain C, C linkage. */
#ifndef WAPSTACK_WAPSTACK_H
#define WAPSTACK_WAPSTACK_H

#include "export.h"
#include "log.h"
#include "i18n.h"
#include "common.h"
#include "push.h"
#include "wsp.h"

#endif
