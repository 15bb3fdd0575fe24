/* push_parse: decodes WAP Push documents (SI, SL and CO) and prints their
 * fields.
 *
 *   push_parse FILE...         each FILE a WBXML document
 *   push_parse --pdu FILE...   each FILE a WSP Push PDU; its body is parsed
 *
 * The parser is chosen by the document's WBXML public identifier. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wapstack/wapstack.h>

#define MAX_DOCUMENT 65536 /* push documents are far smaller */

/* The whole file in a malloc'ed block (the caller frees it), or NULL. */
static uint8_t* read_file(const char* path, int32_t* length) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  uint8_t* data = malloc(MAX_DOCUMENT + 1);
  size_t n = data ? fread(data, 1, MAX_DOCUMENT + 1, f) : 0;
  int failed = ferror(f) || n > MAX_DOCUMENT;
  fclose(f);
  if (!data || failed) {
    free(data);
    return NULL;
  }
  *length = (int32_t)n;
  return data;
}

/* The body of a connectionless WSP Push PDU: transaction id, PDU type 0x06,
 * the headers' length as a uintvar, the headers, then the document. */
static int pdu_body(const uint8_t** data, int32_t* length) {
  if (*length < 3 || (*data)[1] != 0x06) return 0;
  const uint8_t* position = *data + 2;
  int32_t remaining = *length - 2;
  uint32_t headers = 0;
  if (SVC_pushcommon_decodeUintVar(&position, &remaining, &headers) != 1 || headers > (uint32_t)remaining)
    return 0;
  *data = position + headers;
  *length = remaining - (int32_t)headers;
  return 1;
}

static const char* or_none(const char* text) { return text ? text : "(none)"; }

/* Action codes start at 5 in both SI and SL. */
static const char* action_name(const char* const* names, int count, int32_t action) {
  return action >= 5 && action < 5 + count ? names[action - 5] : "?";
}

static void print_charset(uint32_t mibEnum) {
  const char* name = SVC_wsp_decodeCharSet((int32_t)mibEnum); /* constant table text */
  printf("  charset   %u (%s)\n", (unsigned)mibEnum, or_none(name));
}

/* created and si-expires are seconds since 1970 UTC (unsigned: to 2106),
 * 0 when absent. */
static void print_date(const char* field, uint32_t seconds) {
  if (seconds == 0) return;
  printf("  %-9s %s\n", field, waptime_getGMTTimeStr(&seconds)); /* static buffer */
}

static int print_si(const uint8_t* data, int32_t length) {
  static const char* const actions[] = {"signal-none", "signal-low", "signal-medium", "signal-high", "delete"};
  SINode* si = NULL;
  int32_t rc = PUSH_ParseSI(data, &length, &si);
  if (rc != 1) return rc;
  printf("SI\n  href      %s\n  si-id     %s\n", or_none(si->href), or_none(si->siId));
  printf("  action    %d (%s)\n", (int)si->action, action_name(actions, 5, si->action));
  print_date("created", si->created);
  print_date("expires", si->expires);
  print_charset(si->charset);
  printf("  content   %s\n", or_none(si->content));
  PUSH_FreeSINode(si); /* frees its strings too */
  return 1;
}

static int print_sl(const uint8_t* data, int32_t length) {
  static const char* const actions[] = {"execute-low", "execute-high", "cache"};
  SLNode* sl = NULL;
  int32_t rc = PUSH_ParseSL(data, &length, &sl);
  if (rc != 1) return rc;
  printf("SL\n  href      %s\n", or_none(sl->href));
  printf("  action    %d (%s)\n", (int)sl->action, action_name(actions, 3, sl->action));
  print_charset(sl->charset);
  printf("  content   %s\n", or_none(sl->content));
  PUSH_FreeSLNode(sl);
  return 1;
}

static int print_co(const uint8_t* data, int32_t length) {
  CONode* co = NULL;
  int32_t rc = PUSH_ParseCO(data, &length, &co); /* length: reduced by the bytes read */
  if (rc != 1) return rc;
  printf("CO\n  object    %s\n  service   %s\n", or_none(co->objectUri), or_none(co->serviceUri));
  print_charset(co->charset);
  printf("  content   %s\n", or_none(co->content));
  SVC_co_free(co);
  return 1;
}

/* Chooses the parser by the public identifier after the version byte:
 * 0x05 SI, 0x06 SL, 0x07 CO. 1 when the document was printed. */
static int print_document(const char* path, const uint8_t* data, int32_t length) {
  const uint8_t* position = data + 1;
  int32_t remaining = length - 1;
  uint32_t publicId = 0;
  if (length < 2 || SVC_pushcommon_decodeUintVar(&position, &remaining, &publicId) != 1) publicId = 0;
  printf("%s: ", path);
  int32_t rc;
  switch (publicId) {
    case 0x05: rc = print_si(data, length); break;
    case 0x06: rc = print_sl(data, length); break;
    case 0x07: rc = print_co(data, length); break;
    default: printf("not an SI, SL or CO document\n"); return 0;
  }
  if (rc != 1) printf("does not parse (%d)\n", (int)rc);
  return rc == 1;
}

int main(int argc, char** argv) {
  int pdu = argc > 1 && strcmp(argv[1], "--pdu") == 0;
  if (argc < 2 + pdu) {
    fprintf(stderr, "usage: push_parse [--pdu] FILE...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1 + pdu; i < argc; ++i) {
    int32_t length = 0;
    uint8_t* file = read_file(argv[i], &length);
    const uint8_t* document = file;
    if (!file) {
      fprintf(stderr, "push_parse: cannot read %s\n", argv[i]);
      ++failures;
    } else if (pdu && !pdu_body(&document, &length)) {
      fprintf(stderr, "push_parse: %s is not a WSP Push PDU\n", argv[i]);
      ++failures;
    } else if (!print_document(argv[i], document, length)) {
      ++failures;
    }
    free(file);
  }
  return failures ? 1 : 0;
}
