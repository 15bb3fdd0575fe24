// MMS transactions for the tool: the session, and the outcome in JSON and words.
#include "mms_net.h"

#include <cstdio>

#include "command.h"
#include "mms_json.h"
#include "pdu_summary.h"
#include "push/push_puts.h"
#include "wapstack/waptime.h"

namespace wap {

namespace {

using wapstack::push::appendJsonString;

const char* wspWords(int32_t code) {
  switch (code) {
    case WSP_ERR_ABORTED: return "the gateway aborted the transaction";
    case WSP_ERR_URL: return "the client refused the URL (a byte above 0x7F), or a redirect did not resolve";
    case WSP_ERR_DISCONNECT:
    case WSP_ERR_SESSION: return "the gateway ended the session";
    case WSP_ERR_NETWORK: return "the network failed";
    case WSP_ERR_TOO_LARGE: return "the reply came in a datagram larger than the client's receive buffer";
    case WSP_ERR_REDIRECTS: return "too many redirects";
    case WSP_ERR_TIMEOUT: return "no reply in time";
    default: return "the client failed";
  }
}

const char* typeName(uint8_t type) {
  const char* name = SVC_mms_typeName(type);
  return name ? name : "an unknown message type";
}

// The field whose value is the status: Retrieve-Status in an M-Retrieve.conf.
uint8_t statusField(const MmsTransactionStatus& s) {
  return s.reply && SVC_mms_field(s.reply, MMS_RETRIEVE_STATUS, 0) ? MMS_RETRIEVE_STATUS : MMS_RESPONSE_STATUS;
}

}  // namespace

WspInstance* openMmsSession(const std::string& gateway, uint32_t sduSize, uint32_t timeoutMs, int& exitStatus) {
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (!inst) {
    complain("no memory");
    exitStatus = kExitFailure;
    return nullptr;
  }
  SVC_wsp_setParam(inst, gateway.c_str(), 9201, sduSize, sduSize);
  if (SVC_wsp_begin(inst) != 1) {
    SVC_wsp_destroyInstance(inst);
    exitStatus = usageError("the gateway '" + gateway + "' is not a dotted IPv4 address");
    return nullptr;
  }
  const uint32_t start = waptime_getElapsedMs();
  int32_t r = WSP_PENDING;
  for (uint32_t spent = 0; (r = SVC_wsp_peekReady(inst)) == WSP_PENDING && spent < timeoutMs;
       spent = waptime_getElapsedMs() - start)
    SVC_wsp_wait(inst, timeoutMs - spent);
  if (r == 0) return inst;
  complain("no session with the gateway " + gateway +
           (r == WSP_PENDING ? ": no answer in time" : " (the Connect was refused or went unanswered)"));
  exitStatus = r == WSP_PENDING ? kExitTimedOut : kExitNoSession;
  closeMmsSession(inst);
  return nullptr;
}

void closeMmsSession(WspInstance* inst) {
  if (!inst) return;
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
}

std::string transactionError(const MmsTransaction* t, int32_t result, const std::string& what) {
  MmsTransactionStatus s{};
  SVC_mms_transactionStatus(t, &s);
  const std::string request =
      s.phase == MMS_PHASE_ANSWER
          ? std::string("the ") + (s.answerType == MMS_M_ACKNOWLEDGE_IND ? "M-Acknowledge.ind" : "M-NotifyResp.ind") +
                " to the MMSC"
          : what;
  switch (result) {
    case MMS_OK: return "";
    case MMS_PENDING: return request + ": no reply in time";
    case MMS_REQUEST_FAILED: return request + ": " + wspWords(s.wspResult);
    case MMS_REPLY_STATUS: return request + ": the gateway answered " + statusText(s.replyStatus);
    case MMS_WRONG_REPLY:
      return request + ": the reply is not the MMS PDU it should be (" +
             (s.error.code == MMS_OK ? std::string(typeName(s.replyType)) + " came"
                                     : mmsError(s.error)) +
             ")";
    case MMS_REFUSED: {
      const uint8_t code = statusField(s);
      const char* name = SVC_mms_tokenName(code, s.mmsStatus);
      char octet[8];
      std::snprintf(octet, sizeof octet, "0x%02x", s.mmsStatus);
      return request + ": the MMSC refused it, " + SVC_mms_fieldName(code) + " " + (name ? name : "(unassigned)") +
             " (" + octet + ")";
    }
    case MMS_MISSING_FIELD:
      return "no transaction id to answer with: the M-Retrieve.conf has none (give the notification's with "
             "--transaction-id)";
    default: return request + ": " + SVC_mms_resultName(result);
  }
}

std::string transactionJson(const MmsTransaction* t, int32_t result, const std::string& url, const std::string& what) {
  MmsTransactionStatus s{};
  SVC_mms_transactionStatus(t, &s);
  std::string out = "{\"url\":";
  appendJsonString(out, url.c_str());
  out += ",\"result\":";
  appendJsonString(out, result == MMS_OK ? "ok" : SVC_mms_resultName(result));
  out += ",\"replyStatus\":" + std::to_string(s.replyStatus);
  out += ",\"bytesReceived\":" + std::to_string(s.bytesReceived);
  out += ",\"mmsStatus\":";
  if (s.mmsStatus) {
    const char* name = SVC_mms_tokenName(statusField(s), s.mmsStatus);
    if (name) appendJsonString(out, name);
    else out += std::to_string(s.mmsStatus);
  } else {
    out += "null";
  }
  out += ",\"answer\":";
  if (s.answerType) {
    out += "{\"type\":";
    appendJsonString(out, typeName(s.answerType));
    out += ",\"transactionId\":";
    appendJsonString(out, s.answerTransactionId ? s.answerTransactionId : "");
    out += s.answered ? ",\"answered\":true}" : ",\"answered\":false}";
  } else {
    out += "null";
  }
  out += ",\"message\":";
  out += s.reply ? mmsJson(*s.reply) : "null";
  if (result != MMS_OK) {
    out += ",\"error\":";
    appendJsonString(out, transactionError(t, result, what).c_str());
  }
  out += '}';
  return out;
}

}  // namespace wap
