/* The WAP client: an instance pointed at a WAP gateway, a WSP session
 * (connection-oriented over WTP on port 9201, or connectionless on 9200),
 * GET and POST requests, and polling until the reply can be read.
 *
 * Nothing runs by itself: datagrams are read, timers tick, connectionless
 * requests are sent again and replies are processed inside SVC_wsp_ready,
 * SVC_wsp_peekReady, SVC_wsp_getData and SVC_wsp_peekGetData (SVC_wsp_wait
 * waits between peeks). One thread per instance at a time; instances share
 * no mutable state.
 *
 * Results are WspResult codes (below): 0 or a negative code, as a call's
 * result, as the instance's last error (SVC_wsp_getLastError, read once)
 * and as each request's status. WSP_DATA_READY (-12) is no failure: the
 * reply has arrived. The values are fixed; compare with the names.
 *
 * The receive buffer holds one datagram of 10240 bytes. A connectionless
 * reply is one datagram, so a larger one fails with WSP_ERR_TOO_LARGE. On
 * a session a result larger than a datagram comes in segments (the gateway
 * cuts it by the Client-SDU-Size and its own segment size); only a gateway
 * that sends more than 10240 bytes in one datagram gets WSP_ERR_TOO_LARGE.
 * A session reply of more than 255 segments (about 358 KB with 1400-byte
 * segments) is beyond WTP's 8-bit packet numbers and fails with
 * WSP_ERR_ABORTED.
 *
 * A session the gateway ends stays ended. The gateway ends it with a
 * Disconnect, or by aborting a transaction with reason DISCONNECT, as a
 * gateway that was restarted does with every request of a session it no
 * longer knows. SVC_wsp_getSessionState then gives 0; SVC_wsp_ready and
 * SVC_wsp_peekReady give WSP_ERR_SESSION, and so does every request without
 * an answer yet, in flight, waiting for a method slot or opened afterwards,
 * without anything being sent (the aborted one itself ends with
 * WSP_ERR_DISCONNECT). The same holds after a refused Connect. To go on,
 * reconnect on the same instance:
 *
 *   SVC_wsp_exit(inst);           releases every request; no Disconnect is sent
 *   SVC_wsp_begin(inst);          the same gateway, type, sizes, headers, credentials
 *   SVC_wsp_ready(inst);          0 once the new session is connected
 *
 * and open the requests again (a push listener listens again too:
 * SVC_wsp_exit closes it). */
#ifndef WAPSTACK_CLIENT_H
#define WAPSTACK_CLIENT_H

#include <stdint.h>
#include "export.h"
#include "wsp.h"

WAPSTACK_BEGIN_DECLS

typedef struct WspInstance WspInstance;
typedef struct WapRequest WapRequest;

/* The client's result codes. */
typedef enum WspResult {
  WSP_OK = 0,                /* no error; a request that is still pending */
  WSP_ERR_CONNECT = -1,      /* the Connect could not be started (no session record, no memory) */
  WSP_ERR_ABORTED = -2,      /* the transaction was aborted, or a failure status came without a body */
  WSP_ERR_URL = -4,          /* a URL byte above 0x7F, or a redirect target that did not resolve */
  WSP_ERR_INVALID = -9,      /* a null instance, request or pointer; no session; no memory on a redirect */
  WSP_PENDING = -10,         /* nothing yet: the session is not usable yet, or no reply has arrived */
  WSP_ERR_DISCONNECT = -11,  /* the gateway aborted the transaction with reason DISCONNECT (and so ended
                                the session); SVC_wsp_peekGetData also reports -9 and -13 so */
  WSP_DATA_READY = -12,      /* the reply has arrived and its data can be read, or has been read */
  WSP_ERR_NETWORK = -13,     /* a socket could not be made or bound, or a send failed */
  WSP_ERR_BEARER = -15,      /* a Redirect to a bearer other than IP */
  WSP_ERR_SESSION = -16,     /* the session was not established, or the gateway ended it */
  WSP_ERR_TOO_LARGE = -17,   /* a reply larger than the receive buffer, dropped */
  WSP_ERR_AUTH = -18,        /* authentication required: a Basic challenge without credentials */
  WSP_ERR_REDIRECTS = -19,   /* the redirect limit was reached (SVC_wsp_setMaxRedirects) */
  WSP_ERR_AUTH_RETRIES = -20, /* the retry limit after challenges was reached (SVC_wsp_setMaxAuthRetries) */
  WSP_ERR_TIMEOUT = -21,     /* no connectionless reply within the deadline (SVC_wsp_setConnectionlessDeadline) */
  WSP_ERR_GATEWAY_TEXT = -22 /* a gateway text longer than 15 characters (SVC_wsp_setParam) */
} WspResult;

/* Asked for the credentials of a Basic challenge on a connectionless reply:
 * realm is the challenge's realm text (valid during the call); the callback
 * stores a user name and a password in *user and *password (or leaves them
 * null). The texts are copied before the callback's caller returns; they stay
 * the callback's. */
typedef void (*WspAuthCallback)(const char* realm, char** user, char** password);

/* ---- instance --------------------------------------------------------- */

/* New instance (release with SVC_wsp_destroyInstance), or null when memory
 * runs out. maxMethods: requests in flight at a time, at most 3. */
WAPSTACK_API WspInstance* SVC_wsp_createInstance(uint32_t maxMethods, WspAuthCallback authCallback,
                                                 uint32_t userData);
/* Gateway (dotted IPv4 text; null: the default), type (0: default 9201;
 * 9200, 9201, 9203, 2948) and the two SDU sizes (capped at 524288). 1 when
 * both sizes were given and applied, else 0; WSP_ERR_GATEWAY_TEXT, with nothing changed, for
 * a gateway text longer than 15 characters (a host name: resolve it first).
 * A shorter text that is no dotted IPv4 address is kept, and
 * SVC_wsp_begin refuses it. */
WAPSTACK_API int32_t SVC_wsp_setParam(WspInstance* inst, const char* gatewayIp, uint32_t connectType,
                                      uint32_t clientSduSize, uint32_t serverSduSize);
WAPSTACK_API void fnWSP_SetOption(WspInstance* inst, uint32_t clientSduSize, uint32_t serverSduSize);
WAPSTACK_API void fnWSP_SetMom(WspInstance* inst, uint32_t n);
/* A proposed capability override: number 0..4 and value. */
typedef struct WspCapability {
  uint32_t number;
  int32_t value;
} WspCapability;
WAPSTACK_API void fnWSP_CheckCapabilities(WspInstance* inst, WspCapability* list, int32_t count);
/* Header text ("Name: value" lines separated by CR LF) sent with the Connect
 * and used by requests without headers of their own. Copied. 1 when stored;
 * 0 for null arguments, when headers are already stored, or on no memory. */
WAPSTACK_API int32_t SVC_wsp_setConnectionHeaders(WspInstance* inst, const char* text);
/* WTP retransmission limit: n when n > 0, else 3 (low 8 bits kept). */
WAPSTACK_API void SVC_wsp_setMaxRcr(WspInstance* inst, int32_t n);
WAPSTACK_API int32_t SVC_wsp_getMaxRcr(WspInstance* inst);
/* Payload bytes per WTP segment, 300..1300 (else 1300 and result 0);
 * refused (0) once the session is ready. */
WAPSTACK_API int32_t fnWap_SetSegPduLen(WspInstance* inst, int32_t length);
WAPSTACK_API int32_t fnWap_GetSegPduLen(WspInstance* inst);

/* Opens the session (for 9201 sends the WSP Connect; for 2948, a push
 * listener, listens on UDP 2948 of every local address unless
 * SVC_wsp_listenPush chose another, see push_receive.h). 1, or 0 for a null
 * instance, a gateway text that is not dotted IPv4, an instance that
 * already has a session, or a 2948 listener that cannot be bound. */
WAPSTACK_API int32_t SVC_wsp_begin(WspInstance* inst);
/* Blocks until connected: 0; WSP_ERR_SESSION when the session is not
 * established (the
 * Connect refused or unanswered, or no Connect under way: for type 9203,
 * or once SVC_wsp_peekReady has read it), WSP_ERR_BEARER for a redirect
 * to a bearer other than IP, WSP_ERR_INVALID for null; 0 at once for 9200 and 2948. Between
 * polls it waits in poll(2) for a datagram or the next timer tick. */
WAPSTACK_API int32_t SVC_wsp_ready(WspInstance* inst);
/* One poll: 0 usable, a pending error, WSP_ERR_SESSION when no Connect is
 * under way (refused, or the session ended: see the top of this header),
 * else WSP_PENDING; WSP_ERR_INVALID for null. */
WAPSTACK_API int32_t SVC_wsp_peekReady(WspInstance* inst);
/* Waits without reading until a datagram is waiting on one of the
 * instance's sockets (the session's and, when it listens for pushes, the
 * listener's), the next timer tick is due, a connectionless request is due
 * to be sent again or to fail, or maxMs milliseconds have passed, whichever
 * comes first: 1 a datagram is waiting, 0 otherwise (the time
 * passed or a tick is due: poll now), WSP_ERR_NETWORK the wait failed,
 * WSP_ERR_INVALID for null.
 * Before the instance has a socket it only lets the time pass. Made for
 * callers of SVC_wsp_peekReady and SVC_wsp_peekGetData: poll, wait, poll
 * again, instead of polling in a loop. */
WAPSTACK_API int32_t SVC_wsp_wait(WspInstance* inst, uint32_t maxMs);

/* ---- your own event loop ---------------------------------------------- */

/* The instance never blocks and has no thread: a program that drives many
 * instances (or puts one on ALooper, epoll, libuv, a GUI loop) watches
 * their descriptors, sleeps until the earliest timeout and lets each
 * instance do what has fallen due:
 *
 *   for (;;) {
 *     struct pollfd fds[...]; int n = 0, timeout = -1;
 *     for each instance w:
 *       WspPollFd f[WSP_MAX_FDS];
 *       for (int32_t i = 0, k = SVC_wsp_getFds(w, f, WSP_MAX_FDS); i < k; ++i)
 *         fds[n++] = (struct pollfd){f[i].fd, f[i].events, 0};   (events: POLLIN)
 *       int32_t t = SVC_wsp_getTimeout(w);
 *       if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
 *     poll(fds, n, timeout);
 *     for each instance w: SVC_wsp_process(w);     (the ready ones, or all)
 *     ... SVC_wsp_peekGetData / SVC_wsp_peekReady for the results ...
 *   }
 *
 * The blocking calls (SVC_wsp_ready, SVC_wsp_getData, SVC_wsp_pollPush,
 * SVC_wsp_wait) are this loop for one instance; they also wake at every
 * timer tick, as they always have. Pushes reach the push callback inside
 * SVC_wsp_process. One thread per instance at a time, as for every call. */

/* A descriptor of the instance and the events to watch on it. */
typedef struct WspPollFd {
  int32_t fd;
  int16_t events; /* WSP_POLL_IN */
  int16_t reserved;
} WspPollFd;
#define WSP_POLL_IN 0x0001 /* a datagram can be read: poll(2)'s POLLIN */
#define WSP_MAX_FDS 2      /* descriptors an instance has at most */

/* The instance's descriptors: the session socket, once a first datagram
 * has been sent (the Connect of SVC_wsp_begin for 9201, the first request
 * for 9200), then the push listener, when it listens. Writes the first
 * `room` of them into fds and returns how many there are (0 to
 * WSP_MAX_FDS); WSP_ERR_INVALID for a null instance, or a null fds with
 * room above 0. The set changes: a send opens the session socket, a
 * Redirect replaces it, SVC_wsp_listenPush adds the listener, SVC_wsp_exit
 * closes both. Ask again after every call into the instance (the numbers
 * of closed descriptors may be reused by the system). */
WAPSTACK_API int32_t SVC_wsp_getFds(WspInstance* inst, WspPollFd* fds, int32_t room);

/* Milliseconds until SVC_wsp_process has something to do without a
 * datagram: the next WTP timer tick while a transaction runs (or a
 * finished one waits out its time), a connectionless request's resend or
 * deadline; 0 when it has something now (a request to start in a free
 * method slot, or to fail on an ended session); -1 when nothing will fall
 * due until a datagram comes. As poll(2)'s timeout. WSP_ERR_INVALID for a
 * null instance. An idle instance (no transaction, no request in flight,
 * connected or listening) gives -1 and costs nothing while it waits. */
WAPSTACK_API int32_t SVC_wsp_getTimeout(WspInstance* inst);

/* Does what is due, without blocking: reads at most one datagram from each
 * of the instance's descriptors (one with more stays readable: poll comes
 * back at once), runs the timer tick when it is due, sends a connectionless
 * request again or fails it at its deadline, starts requests waiting for a
 * method slot as slots come free, and delivers pushes to the push callback.
 * Call it when a descriptor is readable or the timeout has passed (calling
 * it at other times does no harm). Returns the datagrams read (0 to
 * WSP_MAX_FDS); WSP_ERR_INVALID for a null instance. The results are then
 * read as ever: SVC_wsp_peekReady, SVC_wsp_peekGetData,
 * SVC_wsp_getLastError, none of which blocks. */
WAPSTACK_API int32_t SVC_wsp_process(WspInstance* inst);
WAPSTACK_API int32_t SVC_wsp_checkWspState(WspInstance* inst);
/* 1 Connecting, 2 Connected, 3 Suspended, 4 Resuming; 0 without session,
 * and once the session has ended (the Connect refused, or the gateway ended
 * it: reconnect as the top of this header shows). */
WAPSTACK_API int32_t SVC_wsp_getSessionState(WspInstance* inst);
WAPSTACK_API int32_t fnWAP_IsConnected(WspInstance* inst);
/* The instance's pending error (read once), else the request's status
 * (request may be null), else 0; WSP_ERR_INVALID for a null instance. */
WAPSTACK_API int32_t SVC_wsp_getLastError(WspInstance* inst, WapRequest* request);
WAPSTACK_API uint32_t SVC_wsp_getInstanceSendCount(WspInstance* inst);
WAPSTACK_API uint32_t SVC_wsp_getInstanceRecvCount(WspInstance* inst);
WAPSTACK_API void SVC_wsp_resetIntanceCount(WspInstance* inst);
/* Ends the session (a connected one sends its Disconnect) and releases every
 * request of the instance. Returns 0. SVC_wsp_begin may follow: a new
 * session on the same instance. */
WAPSTACK_API int32_t SVC_wsp_exit(WspInstance* inst);
/* Releases the instance (after SVC_wsp_exit when a session is open, which
 * this also does). 1, or 0 for null. */
WAPSTACK_API int32_t SVC_wsp_destroyInstance(WspInstance* inst);

/* Capture files, off by default. With on non-zero, every datagram any
 * instance sends or receives is appended, whole and unencrypted, to
 * "WapSim1.bin" in the process's working directory: per datagram a 16-byte
 * head (four marker bytes, 0xEE sent / 0xFF received; the length, low byte
 * first; the direction, 0 sent / 1 received; the value 1; eight marker
 * bytes), the datagram, then 0xFF bytes up to the next multiple of 16.
 * The datagrams carry URLs, headers, bodies and Basic credentials in the
 * clear, so the files hold passwords: switch capturing on only for
 * debugging. 0 switches it off. Applies to the whole process; any thread may
 * switch it at any time. */
WAPSTACK_API void fnWAP_SetCapture(int32_t on);

/* ---- requests --------------------------------------------------------- */

/* method 0x40 GET or 0x60 POST. url is copied (cut at '#'); headers is
 * header text or null; body is borrowed and must stay valid and unchanged
 * until the request is deleted; contentType is copied. The request belongs
 * to the instance's lists; delete it with SVC_wsp_delRequest. Null for a
 * null instance or URL, another method, a length without a body, no memory. */
WAPSTACK_API WapRequest* SVC_wsp_openRequest(WspInstance* inst, uint32_t method, const char* url,
                                             const char* headers, const void* body, uint32_t bodyLength,
                                             const char* contentType);
WAPSTACK_API WapRequest* SVC_wsp_get(WspInstance* inst, const char* url, const char* headers);
WAPSTACK_API WapRequest* SVC_wsp_post(WspInstance* inst, const char* url, const void* body,
                                      uint32_t bodyLength, const char* headers, const char* contentType);
WAPSTACK_API WapRequest* SVC_wsp_reopenRequest(WspInstance* inst, WapRequest* request);
WAPSTACK_API WapRequest* SVC_wsp_reopenRequestNewUrl(WspInstance* inst, WapRequest* request, const char* url,
                                                     const char* headers);
/* Blocks until the body or an error: the body length with *data a
 * malloc'ed block (the caller's, release with free), or a negative code
 * (WSP_DATA_READY once the data has been taken; WSP_ERR_SESSION at once on
 * a session that has ended; WSP_ERR_TIMEOUT connectionless, when the
 * deadline passes without a reply).
 * Between polls it waits in poll(2) for a datagram, the next timer tick or
 * the connectionless request's next resend or deadline. */
WAPSTACK_API int32_t SVC_wsp_getData(WspInstance* inst, WapRequest* request, uint8_t** data);
/* One poll: as SVC_wsp_getData, WSP_PENDING when nothing has arrived yet,
 * 0 for an instance type that carries no requests. */
WAPSTACK_API int32_t SVC_wsp_peekGetData(WspInstance* inst, WapRequest* request, uint8_t** data);
/* 1 and the decoded response fields in *response (the caller's: release with
 * SVC_wsp_freeResponse, or free its strings and the record); a second call
 * gives 1 and null. 0 for null arguments or a request not sent yet. */
WAPSTACK_API int32_t SVC_wsp_getResHeader(WspInstance* inst, WapRequest* request, WapResponse** response);
/* Releases a response record handed out by SVC_wsp_getResHeader; null ignored. */
WAPSTACK_API void SVC_wsp_freeResponse(WapResponse* response);
WAPSTACK_API uint32_t SVC_wsp_getReqBytesReceived(WspInstance* inst, WapRequest* request);
WAPSTACK_API uint32_t SVC_wsp_getReqBytesSent(WspInstance* inst, WapRequest* request);
/* 1 when the request was found and released, else 0. */
WAPSTACK_API int32_t SVC_wsp_delRequest(WspInstance* inst, WapRequest* request);
WAPSTACK_API int32_t SVC_wsp_delAllRequest(WspInstance* inst);
/* Stores copies of the non-null texts as the request's credentials (the
 * next attempt after a Basic challenge carries them). 1, or 0 for null
 * instance or request. The password is never printed. */
WAPSTACK_API int32_t SVC_wsp_setAuth(WspInstance* inst, WapRequest* request, const char* realm,
                                     const char* user, const char* password);

/* Limits on the attempts of each request of the instance; 0, the default,
 * sets no limit (a gateway that keeps redirecting or challenging keeps the
 * request going). Counted per request; SVC_wsp_reopenRequest and
 * SVC_wsp_reopenRequestNewUrl start the counts again. Both return 1, or 0
 * for a null instance.
 *
 * SVC_wsp_setMaxRedirects: the redirects (WSP status 0x31, 0x32 or 0x37 on a
 * session) a request follows. At the next one it fails with WSP_ERR_REDIRECTS and is not
 * sent again; the redirect's response record (status, Location) stays
 * readable through SVC_wsp_getResHeader.
 *
 * SVC_wsp_setMaxAuthRetries: how many times a request is sent again after a
 * Basic challenge with the same credentials (on a session from those
 * remembered for the realm, connectionless from the callback). Other
 * credentials (a different user name or password) start the count again.
 * The challenge that would pass the limit fails the request with WSP_ERR_AUTH_RETRIES; its
 * response record stays readable. */
WAPSTACK_API int32_t SVC_wsp_setMaxRedirects(WspInstance* inst, uint32_t n);
WAPSTACK_API int32_t SVC_wsp_setMaxAuthRetries(WspInstance* inst, uint32_t n);

/* Connectionless requests (type 9200) travel as single datagrams that
 * nothing below WSP sends again, so each has a deadline, counted from when
 * it was sent: without a reply by then it fails with WSP_ERR_TIMEOUT and gives the
 * method slot to the next request (a reply that comes later is dropped).
 * Within the deadline a GET is sent again, the same datagram with the same
 * TID byte, a number of times spread evenly over it (at deadline/(n+1),
 * 2*deadline/(n+1), ...); a POST is never sent again, since the gateway
 * would carry each copy to the origin. The first reply answers.
 *
 * By default a connectionless request gets what a session's Invoke gets
 * before WTP gives it up: 2 timer ticks for the first send and for each of
 * its retransmissions, 2 x (SVC_wsp_getMaxRcr + 1) x 4 s, 32 s with the
 * limit of 3; and a GET is sent again as often as the Invoke would be, 3
 * times, every 8 s. A GET so fares on a lossy link as a session's Get does,
 * and a gateway that answers within 8 s is never asked twice.
 *
 * SVC_wsp_setConnectionlessDeadline: the deadline in ms; 0 restores the
 * default. SVC_wsp_setConnectionlessResends: how many times a GET is sent
 * again within it; 0 never, a negative n restores the default (the
 * retransmission limit). A deadline counts at once, also for the request in
 * flight; resends count for the requests sent from then on. Both return 1,
 * or 0 for a null instance. */
WAPSTACK_API int32_t SVC_wsp_setConnectionlessDeadline(WspInstance* inst, uint32_t ms);
WAPSTACK_API int32_t SVC_wsp_setConnectionlessResends(WspInstance* inst, int32_t n);

WAPSTACK_END_DECLS

#endif
