/* fetch: GETs one URL through a WAP gateway; the body goes to standard
 * output, the status and the content type to standard error.
 *
 *   fetch GATEWAY-IP 9200|9201 URL
 *
 * 9200 is connectionless WSP, 9201 a WSP session over WTP. The client has no
 * threads of its own: this program polls the instance, sleeping a
 * millisecond between polls, until the session is usable and then until the
 * reply has come, and gives up after 30 seconds. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <wapstack/wapstack.h>

#define TIMEOUT_MS 30000u
#define SDU_SIZE 65536u  /* the largest message proposed for either side (default 8000) */
#define MAX_REDIRECTS 10 /* the default, 0, follows redirects without end */

/* The library's diagnostics go to standard error: standard output is the body. */
static void log_to_stderr(const char* text, void* context) {
  (void)context;
  fputs(text, stderr);
}

/* Sleeps a millisecond; 0 once the deadline has passed. The clock wraps at
 * 2^32 ms, so only differences are compared. */
static int keep_waiting(uint32_t startMs) {
  if (waptime_getElapsedMs() - startMs > TIMEOUT_MS) return 0;
  waptime_sleep(1);
  return 1;
}

static const char* or_none(const char* text) { return text ? text : "(none)"; }

static int fetch(WspInstance* wap, const char* url) {
  uint32_t start = waptime_getElapsedMs();
  int32_t ready;
  while ((ready = SVC_wsp_peekReady(wap)) == WSP_PENDING && keep_waiting(start)) {
  }
  if (ready != 0) {
    fprintf(stderr, "fetch: no session with the gateway (%s %d)\n", ready == WSP_PENDING ? "timed out," : "error",
            (int)ready);
    return 1;
  }
  WapRequest* req = SVC_wsp_get(wap, url, NULL); /* NULL: the default request headers */
  if (!req) {
    fprintf(stderr, "fetch: the request for %s was refused\n", url);
    return 1;
  }
  /* n > 0: a body of n bytes, now ours; WSP_DATA_READY: a reply without a
   * body; WSP_ERR_ABORTED: an error status without a body, or the
   * transaction aborted. */
  uint8_t* body = NULL;
  int32_t n;
  while ((n = SVC_wsp_peekGetData(wap, req, &body)) == WSP_PENDING && keep_waiting(start)) {
  }
  WapResponse* res = NULL;
  SVC_wsp_getResHeader(wap, req, &res); /* the record is ours from here */
  int rc = 1;
  if (res && res->status) {
    fprintf(stderr, "status %d\ncontent type %s\n", (int)fnWSP_WapStatus2HTTP((int32_t)res->status),
            or_none(res->contentType));
    if (n > 0) fwrite(body, 1, (size_t)n, stdout);
    rc = 0;
  } else {
    fprintf(stderr, "fetch: no reply from the gateway (%s %d)\n", n == WSP_PENDING ? "timed out," : "error", (int)n);
  }
  free(body);
  SVC_wsp_freeResponse(res);
  SVC_wsp_delRequest(wap, req);
  return rc;
}

int main(int argc, char** argv) {
  unsigned long port = argc == 4 ? strtoul(argv[2], NULL, 10) : 0;
  if (port != 9200 && port != 9201) {
    fprintf(stderr, "usage: fetch GATEWAY-IP 9200|9201 URL\n");
    return 2;
  }
  /* Process-wide settings: made before any other thread uses the library. */
  SVC_common_setLogSink(log_to_stderr, NULL);
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);

  WspInstance* wap = SVC_wsp_createInstance(1, NULL, 0); /* one request at a time, no callback */
  if (!wap) {
    fprintf(stderr, "fetch: out of memory\n");
    return 1;
  }
  int rc = 1;
  SVC_wsp_setMaxRedirects(wap, MAX_REDIRECTS);
  /* Not 1: a gateway text longer than 15 characters (WSP_ERR_GATEWAY_TEXT),
   * or one that is no dotted IPv4 address (SVC_wsp_begin refuses it). */
  if (SVC_wsp_setParam(wap, argv[1], (uint32_t)port, SDU_SIZE, SDU_SIZE) != 1 || SVC_wsp_begin(wap) != 1)
    fprintf(stderr, "fetch: cannot begin a session with the gateway %s\n", argv[1]);
  else
    rc = fetch(wap, argv[3]);
  SVC_wsp_exit(wap); /* a session sends its Disconnect; every request left is released */
  SVC_wsp_destroyInstance(wap);
  return rc;
}
