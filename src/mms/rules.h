// What each MMS message type requires, as the encapsulation's PDU tables
// give it: whether it carries a transaction id, which fields it must have,
// and whether a body follows its headers. Strict decoding checks a PDU
// against its row; tolerant decoding turns the same checks into warnings.
#pragma once

#include <cstdint>

#include "wapstack/mms.h"

namespace wapstack::mms {

enum class Tid : uint8_t { Required, Optional, None };

struct TypeRule {
  uint8_t type;               // X-Mms-Message-Type octet
  Tid tid;
  bool body;                  // Content-Type ends the headers, a body follows
  bool recipient;             // at least one of To, Cc, Bcc
  uint8_t required[6];        // other mandatory field codes, 0-terminated
};

// The row of a message type, or null for a type no MMS version assigns.
const TypeRule* ruleOf(uint8_t type);

// True for the fields a PDU of the type may hold more than once: the
// addresses, forwarding records and MMBox lists, and the indexed status
// triples and Content-Locations of the MMBox and delete PDUs.
bool repeatable(uint8_t code, uint8_t type);

// True when the message type's Content-Location, Response-Status and
// Response-Text take the indexed form (M-Mbox-Delete.conf, M-Delete.conf).
inline bool indexedStatus(uint8_t type) { return type == 0x92 || type == 0x95; }

// True for the fields whose value is an address (with its /TYPE= suffix).
inline bool isAddressField(uint8_t code) {
  return code == MMS_TO || code == MMS_CC || code == MMS_BCC || code == MMS_FROM || code == MMS_PREVIOUSLY_SENT_BY;
}

}  // namespace wapstack::mms
