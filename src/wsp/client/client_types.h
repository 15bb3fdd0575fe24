// The client instance, its session record, requests and credentials.
// Records only, no functions. The instance embeds the layers below as
// their own records (WdpPort, WtpContext), which know nothing of it.
#pragma once

#include <cstdint>

#include "wdp/wdp_types.h"
#include "wtp/wtp_types.h"

struct WapResponse;
// As in wapstack/client.h (a repeated typedef must name the same type).
typedef void (*WspAuthCallback)(const char* realm, char** user, char** password);

struct WapAuth {
  char* realm;
  char* user;
  char* password;
  WapAuth* next;
};

struct WapRequestDesc {
  uint8_t method;
  char* url;
  const void* body;  // the caller's, not owned
  uint32_t bodyLength;
  char** headers;    // header set; kEmptyHeaderSet for none
  uint32_t headerCount;
  char* contentType;
};

struct WapRequest {
  int16_t tid;
  int32_t status;
  uint32_t redirected;
  uint32_t basicChallenge;
  char* authRealm;
  char* authUser;
  char* authPassword;
  uint32_t bytesReceived;
  uint32_t bytesSent;
  WapRequestDesc* desc;
  WapPkt* resultPkt;
  WapResponse* response;
  WapRequest* next;
  uint32_t redirects;    // redirects followed since opened or reopened
  uint32_t authRetries;  // sent again after a challenge with the same credentials
  // Connectionless (unit.cpp): when the request was sent, how often it has
  // been sent again since, and the datagram kept for that (a GET only).
  uint8_t unitSent;
  uint32_t unitSentAt;
  uint32_t unitResent;
  uint8_t* unitDatagram;
  uint32_t unitDatagramLength;
};

struct WspSessionState;

// The session record: WTP's share of it (the peer, the transactions, the
// session's own control block, the finished and held ones) and the WSP
// session's state.
struct WapSession : WtpSession {
  WspSessionState* sessionState;
  WapSession* next;
};

constexpr uint32_t kWspRememberedPushes = 16;

struct WspSessionState {
  uint8_t state;
  int32_t outstandingMethods;
  int32_t outstandingPushes;
  uint32_t clientSduSize;
  uint32_t serverSduSize;
  uint32_t protocolOptions;
  uint32_t methodMor;
  uint32_t pushMor;
  WapSession* owner;  // its sessionMcb is the session's own control block
  // TIDs and contents (the digests of their Invokes) of the confirmed
  // pushes delivered in this session (push.cpp): one that comes again with
  // both is a retransmission. A new session starts with none, as the
  // gateway numbers its pushes afresh.
  uint16_t pushTids[kWspRememberedPushes];
  uint32_t pushDigests[kWspRememberedPushes];
  uint8_t pushTidCount;
  uint8_t pushTidNext;
};

struct WspInstance {
  char gatewayIp[16];
  uint32_t connectType;
  uint32_t clientSduSize;
  uint32_t serverSduSize;
  uint32_t protocolOptions;
  uint32_t methodMor;
  uint32_t pushMor;
  uint32_t methodSlots;
  WapSession* session;
  char* connectionHeaders;
  WapRequest* pendingHead;
  WapRequest* pendingTail;
  WapRequest* activeHead;
  WapRequest* activeTail;
  uint8_t omitProfile;
  uint8_t ready;
  uint8_t reservedFlag;
  int32_t lastError;
  WapPkt* connectPdu;
  WspAuthCallback authCallback;
  uint32_t userData;
  WapAuth* authList;
  uint32_t maxRedirects;    // per request; 0: no limit
  uint32_t maxAuthRetries;  // per request and set of credentials; 0: no limit
  // Connectionless requests: the deadline in ms (0: from the retransmission
  // limit and the tick) and the resends of a GET within it (-1: the limit).
  uint32_t unitDeadlineMs;
  int32_t unitResends;
  // Push reception: the callback, allow-list and delivery record (push.cpp;
  // null until used). The listener is the transport's.
  struct WspPushState* push;
  // The layers below, each its own record: WTP (the transactions, timers,
  // TIDs, limits and counters) over WDP (the sockets, the receive buffer
  // and the tick). Their upcalls come back here (dispatch.cpp).
  WtpContext wtp;
  WdpPort wdp;
};

extern const char* gpWAP_DefaultWapGatewayIp;
extern const uint32_t gWAP_DefaultWspConnectType;
extern const uint32_t pWspDefaultCapVal[5];
