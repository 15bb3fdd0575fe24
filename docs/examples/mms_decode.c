/* mms_decode: decodes an MMS PDU and prints what a handset needs of it: for
 * a notification the message to fetch and the M-NotifyResp.ind to answer
 * with, for a retrieved message its sender, subject and parts.
 *
 *   mms_decode FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <wapstack/wapstack.h>

#define MAX_PDU (1024 * 1024)

/* Returns a malloc'ed block that the caller frees, or NULL when the file does not open or memory
   runs out. An empty file still gives a block, with *length 0, so main passes it on to the
   decoder. */
static uint8_t* read_file(const char* path, uint32_t* length) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  uint8_t* data = malloc(MAX_PDU);
  /* Without a block nothing is read, but control still reaches fclose, so the handle is released
     either way. */
  size_t n = data ? fread(data, 1, MAX_PDU, f) : 0;
  fclose(f);
  *length = (uint32_t)n;
  return data;
}

/* nth counts from 0 among the fields with this code; a field that cannot be had prints nothing, so
   callers need not test for it first. */
static void print_address(const MmsPdu* pdu, uint8_t code, uint32_t nth, const char* label) {
  MmsAddress a;
  if (SVC_mms_address(pdu, code, nth, &a) != MMS_OK) return;
  if (a.kind == MMS_ADDRESS_INSERT)
    printf("%s: (inserted by the MMSC)\n", label);
  else
    printf("%s: %s%s%s\n", label, a.address, a.type ? " type " : "", a.type ? a.type : "");
}

static void notification(const MmsPdu* pdu) {
  uint64_t size = 0;
  MmsTime expiry;
  /* The result is not checked; size starts at 0 so that there is a defined value to print. */
  SVC_mms_number(pdu, MMS_MESSAGE_SIZE, &size);
  printf("fetch: %s (%llu bytes)\n", SVC_mms_text(pdu, MMS_CONTENT_LOCATION), (unsigned long long)size);
  if (SVC_mms_time(pdu, MMS_EXPIRY, &expiry) == MMS_OK)
    printf("expires: %s %llu s\n", expiry.relative ? "in" : "at", (unsigned long long)expiry.seconds);
  /* The answer once the message is in: Retrieved, with the same id. */
  const char* tid = SVC_mms_text(pdu, MMS_TRANSACTION_ID);
  uint8_t reply[256];
  int32_t n = SVC_mms_encodeNotifyResp(tid ? tid : "", pdu->version, MMS_STATUS_RETRIEVED, 0, reply, sizeof reply);
  printf("reply:");
  /* n is signed, so a zero or negative result runs no pass and leaves a bare "reply:". */
  for (int32_t i = 0; i < n; ++i) printf(" %02x", reply[i]);
  printf("\n");
}

static void retrieved(const MmsPdu* pdu) {
  for (uint32_t i = 0; i < SVC_mms_count(pdu, MMS_TO); ++i) print_address(pdu, MMS_TO, i, "to");
  printf("root: %s\n", pdu->start ? pdu->start : "(the first part)");
  for (uint32_t i = 0; i < pdu->partCount; ++i) {
    const MmsPart* p = &pdu->parts[i];
    printf("part %u: %s, %u bytes at %u", i, p->contentType ? p->contentType : "?", p->length, p->offset);
    if (p->contentLocation) printf(", %s", p->contentLocation);
    /* Only short text is shown inline: a part of 39 bytes prints, one of 40 does not. The length
       tested is the part's own, not that of the utf8 string. */
    if (p->text.utf8 && p->length < 40) printf(": %s", p->text.utf8);
    printf("\n");
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: mms_decode FILE\n");
    return 2;
  }
  uint32_t length = 0;
  uint8_t* bytes = read_file(argv[1], &length);
  if (!bytes) {
    fprintf(stderr, "mms_decode: cannot read %s\n", argv[1]);
    return 2;
  }
  MmsPdu* pdu = NULL;
  MmsError error;
  int32_t r = SVC_mms_decode(bytes, length, 0, &pdu, &error);
  if (r != MMS_OK) {
    fprintf(stderr, "mms_decode: %s at offset %u: %s\n", SVC_mms_resultName(r), error.offset, error.message);
    free(bytes);
    return 1;
  }
  /* The version byte holds major and minor in its two halves: 0x12 gives 1 and 2, printed as "MMS
     1.2". */
  printf("%s, MMS %u.%u\n", pdu->typeName ? pdu->typeName : "unknown type", pdu->version >> 4, pdu->version & 15);
  print_address(pdu, MMS_FROM, 0, "from");
  const char* subject = SVC_mms_text(pdu, MMS_SUBJECT);
  if (subject) printf("subject: %s\n", subject);
  if (pdu->messageType == MMS_M_NOTIFICATION_IND) notification(pdu);
  if (pdu->messageType == MMS_M_RETRIEVE_CONF) retrieved(pdu);
  /* Warnings accompany a successful decode, so they leave the exit status at 0. */
  for (uint32_t i = 0; i < pdu->warningCount; ++i) printf("warning: %s\n", pdu->warnings[i].message);
  SVC_mms_free(pdu); /* the record points into bytes: free it first */
  free(bytes);
  return 0;
}
