/* Receiving WAP pushes from the network, and parsing them into the puts the
 * Java side receives.
 *
 * Two ways in, both handed to one callback per instance:
 * - connectionless: the instance listens on a UDP port (2948 by default)
 *   and takes every datagram holding a TID byte and a WSP Push PDU (0x06)
 *   from an allowed source;
 * - on a WSP session (type 9201): a Push (0x06) or ConfirmedPush (0x07)
 *   from the gateway. A confirmed push is answered (WTP acknowledges it)
 *   once the callback has returned; a retransmission of it is acknowledged
 *   again but not delivered a second time. Confirmed pushes under one TID
 *   (Kannel sends all it held for the handset under TID 0) are told apart
 *   by their content and delivered one after the other, in the order they
 *   came, each acknowledged once it has been delivered.
 *
 * Nothing runs by itself: pushes are read and delivered inside the poll
 * functions (SVC_wsp_pollPush below, and SVC_wsp_peekReady,
 * SVC_wsp_getData, ... of client.h), on the caller's thread, one datagram
 * per socket per poll. Non-blocking; no threads.
 *
 *   WspInstance* inst = SVC_wsp_createInstance(1, NULL, 0);
 *   SVC_wsp_setParam(inst, "10.0.0.172", 2948, 8000, 8000);
 *   SVC_wsp_setPushCallback(inst, onPush, &app);
 *   SVC_wsp_listenPush(inst, NULL, WSP_PUSH_PORT);   (or SVC_wsp_begin)
 *   for (;;) SVC_wsp_pollPush(inst, 1000);
 *
 *   void onPush(void* ctx, const WspPushInfo* push) {
 *     WspPushPuts* puts = NULL;
 *     if (SVC_wsp_parsePush(push, &puts) == 1) { ... puts->items ...; free(puts); }
 *   }
 *
 * Security: connectionless push is unauthenticated UDP. The allow-list is
 * an address check only: a sender's address is easily forged, so what an
 * application (or the Java side's "Trusted" and "Authenticated" keys)
 * treats as trusted must not rest on the allowed flag alone. */
#ifndef WAPSTACK_PUSH_RECEIVE_H
#define WAPSTACK_PUSH_RECEIVE_H

#include <stdint.h>

#include "client.h"
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* The connectionless push port. */
#define WSP_PUSH_PORT 2948

/* How a push arrived (WspPushInfo.via). */
#define WSP_PUSH_CONNECTIONLESS 0 /* a datagram on the listening port */
#define WSP_PUSH_SESSION 1        /* a WTP invoke on the instance's session */

/* One received push. Every pointer is valid only for the duration of the
 * callback; copy what you keep. */
typedef struct WspPushInfo {
  /* Connectionless: the TID byte. Session: the WTP TID as the gateway
   * numbered it (0 for Kannel's first push). */
  uint32_t tid;
  uint8_t pduType; /* 0x06 Push, 0x07 ConfirmedPush */
  uint8_t via;     /* WSP_PUSH_CONNECTIONLESS or WSP_PUSH_SESSION */
  /* 1 when the source address is on the instance's allow-list (or, with no
   * list, is the gateway's address). An address check, nothing more. A push
   * on the session is taken whatever the list says: it comes from the peer
   * of the session, and allowed tells whether that peer is listed. */
  uint8_t allowed;
  uint8_t reserved;
  /* The content type: its well-known number (0x2E SI, 0x30 SL, 0x32 CO:
   * on the wire 0xAE, 0xB0, 0xB2; a two-byte number such as 0x0201 in the
   * long form), or -1 when it is given as text. contentType is its text
   * ("application/vnd.wap.sic"), never null: "" when the number is unknown
   * or the field cannot be read. */
  int32_t contentTypeCode;
  const char* contentType;
  /* X-Wap-Application-Id: the well-known id (2 "x-wap-application:wml.ua",
   * ...), or -1 when absent or given as text. applicationId is its text, or
   * null when there is none (or the id is unknown). */
  int32_t applicationIdCode;
  const char* applicationId;
  /* The raw header block (the content type, then the header fields, in WSP
   * encoding) and the body (the pushed document). */
  const uint8_t* headers;
  uint32_t headersLength;
  const uint8_t* body;
  uint32_t bodyLength;
  /* Where it came from: dotted IPv4 text, and the same as a number in host
   * order (first dotted number in the top byte) and the UDP port. */
  const char* sourceAddress;
  uint32_t sourceIp;
  uint16_t sourcePort;
} WspPushInfo;

/* Called with every push the instance delivers. ctx is the value given to
 * SVC_wsp_setPushCallback. It runs inside a poll of the instance: it must
 * not poll, exit or destroy that instance. */
typedef void (*WspPushCallback)(void* ctx, const WspPushInfo* push);

/* Registers (or, with a null callback, removes) the instance's push
 * callback. With a callback, a Connect sent from now on proposes the push
 * facilities (Protocol Options 0xC0: confirmed push and push) and the
 * instance's Push-MOR, and pushes on the session are delivered and
 * answered; without one, they are neither (the session acknowledges or
 * drops them by WTP's rules alone). 1, or 0 for a null instance or no
 * memory. */
WAPSTACK_API int32_t SVC_wsp_setPushCallback(WspInstance* inst, WspPushCallback callback, void* ctx);

/* Listens for connectionless pushes on bindAddress:port (dotted IPv4; null
 * or "0.0.0.0": every local address; port 0: a free port the system picks,
 * see SVC_wsp_getPushPort). Replaces a listener the instance had. The
 * socket is closed by SVC_wsp_exit and SVC_wsp_destroyInstance. Works for
 * every connection type; an instance of type 2948 opens WSP_PUSH_PORT on
 * every local address by itself in SVC_wsp_begin unless this was called
 * first. 1; 0 for a null instance or an address that is not dotted IPv4;
 * WSP_ERR_NETWORK when the socket cannot be bound (the address or port is
 * taken). */
WAPSTACK_API int32_t SVC_wsp_listenPush(WspInstance* inst, const char* bindAddress, uint32_t port);

/* The UDP port the listener is bound to, or 0 when the instance does not
 * listen. */
WAPSTACK_API uint32_t SVC_wsp_getPushPort(WspInstance* inst);

/* Adds a dotted IPv4 address to the sources whose connectionless pushes are
 * taken; "*" takes every source (delivered with allowed 0 unless listed).
 * A null address empties the list. With an empty list only the gateway's
 * address (SVC_wsp_setParam; after a Redirect also the session's) is
 * allowed. Datagrams from other sources are dropped with a diagnostic line
 * naming the source, never their contents. 1; 0 for a null instance, text
 * that is not dotted IPv4, a full list (16 addresses) or no memory. */
WAPSTACK_API int32_t SVC_wsp_allowPushSource(WspInstance* inst, const char* address);

/* Polls the instance once, as the other poll functions do (each socket at
 * most one datagram, then the timer tick). When nothing was waiting it first
 * sleeps in poll(2) on the instance's sockets for at most timeoutMs (never
 * past the next WTP timer tick) and then polls. Returns the number of pushes
 * delivered by this call (0 or more), WSP_ERR_INVALID for a null instance. */
WAPSTACK_API int32_t SVC_wsp_pollPush(WspInstance* inst, uint32_t timeoutMs);

/* ---- parsing a received push ----------------------------------------- */

/* Kinds of put value, as the Java bridge makes them into ContentValues. */
#define WSP_PUT_TEXT_BYTES 0 /* a byte array of the UTF-8 text */
#define WSP_PUT_STRING 1     /* a String; text null puts a null reference */
#define WSP_PUT_LONG 2       /* a Long: number */

typedef struct WspPushPut {
  const char* key;  /* "href", "si_id", "content", "charset", ... */
  int32_t kind;     /* WSP_PUT_TEXT_BYTES, WSP_PUT_STRING or WSP_PUT_LONG */
  const char* text; /* zero-terminated UTF-8; "" for a missing text of kind
                       TEXT_BYTES, null for a null String */
  int64_t number;   /* WSP_PUT_LONG */
} WspPushPut;

/* Documents (WspPushPuts.document). */
#define WSP_PUSH_SI 1
#define WSP_PUSH_SL 2
#define WSP_PUSH_CO 3

/* The ordered puts of one document: exactly those nativeParseSi,
 * nativeParseSl and nativeParseCo make (CO: its header keys from the push's
 * header block, then the two Invalidate keys). One malloc'ed block holding
 * the items and their texts: release it with free. */
typedef struct WspPushPuts {
  int32_t document;
  uint32_t count;
  const WspPushPut* items;
} WspPushPuts;

/* SVC_wsp_parsePush's results (and WSP_ERR_INVALID, -9, for null arguments). */
enum {
  WSP_PUSH_PARSED = 1,       /* *puts holds the puts */
  WSP_PUSH_NOT_PARSED = 0,   /* the content type names none of SI, SL and CO */
  WSP_PUSH_UNREADABLE = -1,  /* the document does not parse */
  WSP_PUSH_NO_MEMORY = -2    /* memory ran out */
};

/* Runs the parser the content type names (SI application/vnd.wap.sic 0xAE,
 * SL application/vnd.wap.slc 0xB0, CO application/vnd.wap.coc 0xB2) on the
 * push's body. WSP_PUSH_PARSED and *puts the caller's (release with free);
 * WSP_PUSH_NOT_PARSED when the content type names none of them;
 * WSP_PUSH_UNREADABLE when the document does not parse; WSP_PUSH_NO_MEMORY
 * when memory runs out; WSP_ERR_INVALID for null arguments. *puts is null
 * unless the result is WSP_PUSH_PARSED. */
WAPSTACK_API int32_t SVC_wsp_parsePush(const WspPushInfo* push, WspPushPuts** puts);

WAPSTACK_END_DECLS

#endif
