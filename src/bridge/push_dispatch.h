// Received pushes to put lists: the parser a push's content type names, run
// on its body, and the puts the Java natives make from it (DocumentPuts),
// handed to C callers as one block (SVC_wsp_parsePush,
// wapstack/push_receive.h).
#pragma once

#include <cstdint>

#include "push/push_puts.h"

namespace wapstack::bridge {

using push::PutList;

enum class Document { None = 0, Si = 1, Sl = 2, Co = 3 };

// SI, SL or CO by the well-known number (0x2E, 0x30, 0x32) or the text
// (application/vnd.wap.sic, .slc, .coc, in any case); None otherwise.
Document documentOf(int32_t contentTypeCode, const char* contentType);

// The puts as one malloc'ed WspPushPuts block (items and texts inside it),
// or null when memory runs out.
void* packPuts(Document document, const PutList& puts);

// Back: a put list borrowing the texts of a WspPushPuts block (null gives
// none), e.g. for putsToJson.
PutList putsOf(const void* block);

}  // namespace wapstack::bridge
