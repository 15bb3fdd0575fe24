// The MMS decoder behind SVC_mms_decode.
#pragma once

#include <cstdint>

#include "wapstack/mms.h"

namespace wapstack::mms {

int32_t decode(const uint8_t* pdu, uint32_t length, uint32_t flags, MmsPdu** out, MmsError* error);

}  // namespace wapstack::mms
