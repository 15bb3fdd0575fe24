/* mms_receive: the handset's side of MMS. A WSP session with the gateway
 * takes the gateway's pushes; the message of each MMS notification is
 * fetched at once (a GET of its X-Mms-Content-Location over the session)
 * and the MMSC is told it was retrieved (an M-NotifyResp.ind POSTed to it).
 *
 *   mms_receive GATEWAY-IP MMSC-URL [COUNT]
 *
 * Prints each notification, each message with its parts, and the answer;
 * ends once COUNT messages (1 by default) were fetched or failed, or after
 * 60 seconds without a push. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <wapstack/wapstack.h>

#define MAX_WAITING 8
#define IDLE_MS 60000u
#define FETCH_MS 30000u

/* Notifications taken by the push callback, fetched after the poll that
 * delivered them (the callback must not poll the instance itself). */
struct inbox {
  MmsPdu* waiting[MAX_WAITING];
  int count;
};

static void on_push(void* context, const WspPushInfo* push) {
  struct inbox* in = context;
  MmsPdu* pdu = NULL;
  /* Not for MMS, or not readable: another application's business. */
  if (SVC_mms_decodePush(push, 0, &pdu, NULL) != MMS_OK) return;
  if (pdu->messageType != MMS_M_NOTIFICATION_IND || in->count == MAX_WAITING) {
    SVC_mms_free(pdu);
    return;
  }
  /* The record holds its own copy of the push: it outlives the callback. */
  in->waiting[in->count++] = pdu;
}

static void print_message(const MmsPdu* m, uint32_t length) {
  const char* tid = SVC_mms_text(m, MMS_TRANSACTION_ID);
  printf("retrieved %s, %u bytes", tid ? tid : "(no id)", (unsigned)length);
  const char* subject = SVC_mms_text(m, MMS_SUBJECT);
  if (subject) printf(", subject %s", subject);
  printf("\n");
  if (m->bodyText.utf8) printf("  %s: %s\n", m->contentType, m->bodyText.utf8);
  for (uint32_t i = 0; i < m->partCount; ++i) {
    const MmsPart* p = &m->parts[i];
    printf("  part %u: %s, %u bytes\n", (unsigned)i, p->contentType ? p->contentType : "?", (unsigned)p->length);
  }
}

/* The retrieval of one notification's message, and its answer. */
static void fetch(WspInstance* wap, const MmsPdu* n, const char* mmsc) {
  MmsRetrieve r = {0};
  r.url = SVC_mms_text(n, MMS_CONTENT_LOCATION);
  r.transactionId = SVC_mms_text(n, MMS_TRANSACTION_ID);
  r.mmscUrl = mmsc;
  printf("notification %s: %s\n", r.transactionId ? r.transactionId : "(no id)", r.url ? r.url : "(no URL)");
  MmsTransaction* t = r.url ? SVC_mms_startRetrieve(wap, &r) : NULL;
  if (!t) return;
  int32_t result = SVC_mms_run(t, FETCH_MS);
  MmsTransactionStatus s;
  SVC_mms_transactionStatus(t, &s);
  uint8_t* bytes = NULL;
  uint32_t length = 0;
  MmsPdu* message = SVC_mms_takeReply(t, &bytes, &length);
  if (message) print_message(message, length);
  if (result == MMS_OK)
    printf("answered %s with %s\n", SVC_mms_typeName(s.answerType), s.answerTransactionId);
  else
    printf("failed: %s (HTTP status %d)\n", SVC_mms_resultName(result), (int)s.replyStatus);
  SVC_mms_endTransaction(t);
  SVC_mms_free(message); /* the record points into bytes: free it first */
  free(bytes);
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: mms_receive GATEWAY-IP MMSC-URL [COUNT]\n");
    return 2;
  }
  int want = argc == 4 ? atoi(argv[3]) : 1, fetched = 0;
  SVC_common_setLogLevel(WAPSTACK_LOG_ERRORS);
  struct inbox in = {{NULL}, 0};
  WspInstance* wap = SVC_wsp_createInstance(1, NULL, 0);
  if (!wap) return 1;
  SVC_wsp_setPushCallback(wap, on_push, &in);
  /* Messages come larger than Kannel's default Client-SDU-Size of 8000. */
  SVC_wsp_setParam(wap, argv[1], 9201, 300000, 300000);
  if (SVC_wsp_begin(wap) != 1 || SVC_wsp_ready(wap) != 0) {
    fprintf(stderr, "mms_receive: no session with %s\n", argv[1]);
    SVC_wsp_destroyInstance(wap);
    return 1;
  }
  uint32_t since = waptime_getElapsedMs();
  while (fetched < want && waptime_getElapsedMs() - since < IDLE_MS) {
    SVC_wsp_pollPush(wap, 1000);
    for (int i = 0; i < in.count; ++i) {
      fetch(wap, in.waiting[i], argv[2]);
      SVC_mms_free(in.waiting[i]);
      ++fetched;
      since = waptime_getElapsedMs();
    }
    in.count = 0;
    fflush(stdout);
  }
  SVC_wsp_exit(wap); /* sends the session's Disconnect */
  SVC_wsp_destroyInstance(wap);
  return fetched >= want ? 0 : 1;
}
