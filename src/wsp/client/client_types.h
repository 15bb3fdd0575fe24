// The client instance, its session record, requests and credentials.
// Records only, no functions: the WTP and WDP layers read the instance and
// the session through this header without seeing the client's operations.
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

struct WapSession {
  uint32_t serverSessionId;
  WapAddress peer;
  WspSessionState* sessionState;
  T_WAP_MCB* transactions;
  WapSession* next;
  WtpFinished* finished;  // transactions in their wait state, newest first
  WtpHeld* held;          // the gateway's invokes waiting behind an open one with their TID, oldest first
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
  T_WAP_MCB* sessionMcb;
  WapSession* owner;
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
  int8_t maxRcr;
  uint8_t omitProfile;
  uint8_t ready;
  uint8_t reservedFlag;
  uint16_t segmentSize;
  uint16_t lastTid;
  uint8_t tidWrapped;  // the TID count began again; the next Invoke of the new round carries TIDnew
  uint32_t timerTick;
  uint32_t lastTick;  // the last send or tick
  uint32_t tickedAt;  // the last tick
  WtpTidEntry* tidCache;
  WtpTimer* timerList;
  int32_t lastError;
  WdpSapEntry* sapMap;
  WapPkt* connectPdu;
  uint8_t* recvBuffer;
  uint32_t bytesReceived;
  uint32_t bytesSent;
  WspAuthCallback authCallback;
  uint32_t userData;
  WapAuth* authList;
  WapIo io;  // clock and socket, replaceable by tests
  uint32_t maxRedirects;    // per request; 0: no limit
  uint32_t maxAuthRetries;  // per request and set of credentials; 0: no limit
  // Connectionless requests: the deadline in ms (0: from the retransmission
  // limit and the tick) and the resends of a GET within it (-1: the limit).
  uint32_t unitDeadlineMs;
  int32_t unitResends;
  // How the layers reach the ones above them, installed at creation.
  const WdpUpcalls* wdpUpcalls;
  const WtpUpcalls* wtpUpcalls;
  // Push reception: the listening socket (null when not listening) and the
  // callback, allow-list and delivery record (push.cpp; null until used).
  WdpListener* listener;
  struct WspPushState* push;
};

extern const char* gpWAP_DefaultWapGatewayIp;
extern const uint32_t gWAP_DefaultWspConnectType;
extern const uint32_t pWspDefaultCapVal[5];
