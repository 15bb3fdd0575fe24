// MMS over the network for the commands that fetch, send and receive MMS
// (wap mms fetch|send, wap listen --mms --fetch): a session with the
// gateway, a transaction run to its end, and its outcome as JSON and words.
#pragma once

#include <cstdint>
#include <string>

#include "wapstack/mms.h"

namespace wap {

// Exit statuses shared with wap get and wap listen.
constexpr int kExitNotResolved = 6;
constexpr int kExitNoSession = 7;
constexpr int kExitTimedOut = 28;

// The Client-SDU-Size an MMS session proposes: the largest the client takes
// (Kannel refuses a reply above it with a bare 502).
constexpr uint32_t kMmsSduSize = 524288;

// A WSP session with the gateway (dotted IPv4), connected within timeoutMs:
// the instance, or null after a message, with the exit status in exitStatus.
WspInstance* openMmsSession(const std::string& gateway, uint32_t sduSize, uint32_t timeoutMs, int& exitStatus);
void closeMmsSession(WspInstance* inst);

// Why a transaction failed, in words ("" for MMS_OK); what names the
// request ("the GET of URL").
std::string transactionError(const MmsTransaction* t, int32_t result, const std::string& what);

// The outcome of a transaction that ended with result (or timed out:
// MMS_PENDING): one JSON object, {"url": ..., "result": "ok" or the
// result's name, "replyStatus", "bytesReceived", "mmsStatus", "answer":
// {...} or null, "message": the reply PDU as wap mms decode prints it, or
// null}, and for a failure "error": transactionError's words.
std::string transactionJson(const MmsTransaction* t, int32_t result, const std::string& url, const std::string& what);

}  // namespace wap
