/* loop: fetches pages through several gateways at once, and takes the
 * pushes that come meanwhile, in one thread around poll(2). Each instance
 * says which descriptors to watch and how long it may sleep; when poll
 * returns, each does what has fallen due.
 *
 *   loop [-p PORT] [-n PUSHES] GATEWAY-IP URL [GATEWAY-IP URL ...]
 *
 * Every GATEWAY-IP URL pair is a WSP session of its own, which also takes
 * the gateway's pushes. With -p, one more instance listens on UDP PORT for
 * connectionless pushes from any of the gateways. The program prints a line
 * for each page and each push, and ends once every page has come (or
 * failed) and PUSHES pushes have come (0 by default); after 60 seconds it
 * gives up. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wapstack/wapstack.h>

#define MAX_FETCHES 8
#define MAX_INSTANCES (MAX_FETCHES + 1)
#define TIMEOUT_MS 60000u
#define SDU_SIZE 65536u

struct fetch {
  const char* gateway;
  const char* url;
  WspInstance* wap;
  WapRequest* req; /* NULL until the session is connected */
  int done;
};

static void on_push(void* context, const WspPushInfo* push) {
  int* pushes = context;
  ++*pushes;
  printf("push from %s: %s, %u bytes\n", push->sourceAddress, push->contentType, (unsigned)push->bodyLength);
}

/* An instance of this type with this gateway whose pushes go to on_push;
 * NULL when it cannot begin. */
static WspInstance* begin(const char* gateway, uint32_t type, int port, int* pushes) {
  WspInstance* wap = SVC_wsp_createInstance(1, NULL, 0);
  if (!wap) return NULL;
  SVC_wsp_setPushCallback(wap, on_push, pushes);
  if (SVC_wsp_setParam(wap, gateway, type, SDU_SIZE, SDU_SIZE) != 1 ||
      (port && SVC_wsp_listenPush(wap, NULL, (uint32_t)port) != 1) || SVC_wsp_begin(wap) != 1) {
    SVC_wsp_destroyInstance(wap);
    return NULL;
  }
  return wap;
}

/* What a fetch does after its instance's step: open the request once the
 * session is connected, take the reply once it has come. */
static void advance(struct fetch* f) {
  if (f->done) return;
  if (!f->req) {
    int32_t ready = SVC_wsp_peekReady(f->wap);
    if (ready == WSP_PENDING) return;
    f->req = ready == 0 ? SVC_wsp_get(f->wap, f->url, NULL) : NULL;
    if (!f->req) {
      printf("%s via %s: no session (%d)\n", f->url, f->gateway, (int)ready);
      f->done = 1;
    }
    return;
  }
  uint8_t* body = NULL;
  int32_t n = SVC_wsp_peekGetData(f->wap, f->req, &body);
  if (n == WSP_PENDING) return;
  WapResponse* res = NULL;
  SVC_wsp_getResHeader(f->wap, f->req, &res);
  if (res && res->status)
    printf("%s via %s: status %d, %d bytes\n", f->url, f->gateway, (int)fnWSP_WapStatus2HTTP((int32_t)res->status),
           n > 0 ? (int)n : 0);
  else
    printf("%s via %s: failed (%d)\n", f->url, f->gateway, (int)n);
  free(body);
  SVC_wsp_freeResponse(res);
  SVC_wsp_delRequest(f->wap, f->req);
  f->done = 1;
}

int main(int argc, char** argv) {
  int port = 0, want = 0, arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (strcmp(argv[arg], "-p") == 0) port = atoi(argv[arg + 1]);
    else if (strcmp(argv[arg], "-n") == 0) want = atoi(argv[arg + 1]);
    else break;
  }
  int count = (argc - arg) / 2;
  if (count < 1 || count > MAX_FETCHES || (argc - arg) % 2 != 0) {
    fprintf(stderr, "usage: loop [-p PORT] [-n PUSHES] GATEWAY-IP URL [GATEWAY-IP URL ...]\n");
    return 2;
  }
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);

  struct fetch fetches[MAX_FETCHES];
  WspInstance* all[MAX_INSTANCES];
  int instances = 0, pushes = 0, rc = 0;
  for (int i = 0; i < count; ++i) {
    struct fetch* f = &fetches[i];
    f->gateway = argv[arg + 2 * i];
    f->url = argv[arg + 2 * i + 1];
    f->req = NULL;
    f->done = 0;
    f->wap = begin(f->gateway, 9201, 0, &pushes);
    if (!f->wap) {
      fprintf(stderr, "loop: cannot begin a session with %s\n", f->gateway);
      f->done = 1;
      rc = 1;
      continue;
    }
    all[instances++] = f->wap;
  }
  WspInstance* listener = NULL;
  if (port) {  /* type 2948: a push listener; it takes pushes from every gateway given */
    listener = begin(fetches[0].gateway, 2948, port, &pushes);
    if (!listener) {
      fprintf(stderr, "loop: cannot listen on port %d\n", port);
      rc = 1;
      want = 0;
    } else {
      for (int i = 0; i < count; ++i) SVC_wsp_allowPushSource(listener, fetches[i].gateway);
      all[instances++] = listener;
    }
  }

  uint32_t start = waptime_getElapsedMs();
  for (;;) {
    int finished = pushes >= want;
    for (int i = 0; i < count; ++i) finished = finished && fetches[i].done;
    uint32_t spent = waptime_getElapsedMs() - start;
    if (finished || spent >= TIMEOUT_MS) break;

    /* What to watch and for how long: every instance's descriptors, the
     * shortest of their timeouts (-1: none has one), never past our own. */
    struct pollfd fds[MAX_INSTANCES * WSP_MAX_FDS];
    nfds_t n = 0;
    int timeout = (int)(TIMEOUT_MS - spent);
    for (int i = 0; i < instances; ++i) {
      WspPollFd f[WSP_MAX_FDS];
      int32_t k = SVC_wsp_getFds(all[i], f, WSP_MAX_FDS);
      for (int32_t j = 0; j < k && j < WSP_MAX_FDS; ++j) {
        fds[n].fd = f[j].fd;
        fds[n].events = f[j].events;
        fds[n].revents = 0;
        ++n;
      }
      int32_t t = SVC_wsp_getTimeout(all[i]);
      if (t >= 0 && t < timeout) timeout = (int)t;
    }
    poll(fds, n, timeout);
    /* Every instance does what has fallen due (for one with nothing due the
     * step costs a look at its sockets), and the fetches move on. */
    for (int i = 0; i < instances; ++i) SVC_wsp_process(all[i]);
    for (int i = 0; i < count; ++i) advance(&fetches[i]);
    fflush(stdout);
  }

  for (int i = 0; i < count; ++i)
    if (!fetches[i].done) {
      printf("%s via %s: no reply in time\n", fetches[i].url, fetches[i].gateway);
      rc = 1;
    }
  if (pushes < want) {
    printf("%d of %d pushes came\n", pushes, want);
    rc = 1;
  }
  for (int i = 0; i < instances; ++i) {
    SVC_wsp_exit(all[i]); /* a session sends its Disconnect */
    SVC_wsp_destroyInstance(all[i]);
  }
  return rc;
}
