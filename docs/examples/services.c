/* services: the text services the push parsers and the client use, called
 * directly: GBK text to UTF-8 and back, a relative URL resolved and split,
 * and base64 both ways. Every output buffer is the caller's; the library
 * keeps nothing between calls. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wapstack/wapstack.h>

/* "中文 text" in GBK. */
static const uint8_t kGbk[] = {0xD6, 0xD0, 0xCE, 0xC4, ' ', 't', 'e', 'x', 't'};

static int charsets(void) {
  int32_t gbk = SVC_common_getCharsetFromName("GBK"); /* CharsetId 936 */
  /* A null destination asks for the size; the output is not terminated. */
  int32_t need = SVC_common_mbsToUtf8(gbk, kGbk, (int32_t)sizeof kGbk, NULL, 0, NULL);
  uint8_t* utf8 = need > 0 ? malloc((size_t)need) : NULL;
  if (!utf8) return 0;
  int32_t consumed = 0;
  int32_t n = SVC_common_mbsToUtf8(gbk, kGbk, (int32_t)sizeof kGbk, utf8, need, &consumed);
  printf("GBK (%d) %d bytes -> UTF-8 %d bytes: %.*s\n", (int)gbk, (int)consumed, (int)n, (int)n, (const char*)utf8);

  uint8_t back[sizeof kGbk];
  int32_t m = SVC_common_utf8ToMbs(gbk, utf8, n, back, (int32_t)sizeof back, NULL);
  printf("UTF-8 -> GBK %d bytes, %s\n", (int)m,
         m == (int32_t)sizeof kGbk && memcmp(back, kGbk, sizeof kGbk) == 0 ? "the same" : "different");
  free(utf8);
  return n > 0;
}

static const char* or_none(const char* text) { return text ? text : "(none)"; }

static int urls(void) {
  const char* base = "http://wap.example.com/news/today/index.wml";
  const char* reference = "../sport/scores.wml?team=2#top";
  /* Room the header names: 3 x (both lengths) + 1. */
  size_t size = 3 * (strlen(base) + strlen(reference)) + 1;
  char* resolved = malloc(size);
  if (!resolved || !SVC_common_resolveURLChecked(base, reference, resolved, size)) {
    free(resolved);
    return 0;
  }
  printf("%s + %s\n  = %s\n", base, reference, resolved);

  UriComp parts; /* the record is ours, its strings the library's */
  int ok = SVC_common_parseUrlComponents(resolved, &parts, URICOMP_MASK_SPLIT);
  if (ok)
    printf("  host %s, path %s, query %s, fragment %s\n", or_none(parts.host), or_none(parts.path),
           or_none(parts.query), or_none(parts.fragment));
  SVC_common_freeUriComp(&parts); /* on failure too: parts may be half made */
  free(resolved);
  return ok;
}

static int base64(void) {
  const uint8_t* text = (const uint8_t*)"Aladdin:open sesame";
  int32_t length = (int32_t)strlen((const char*)text);
  /* A null output asks for the size; *inLength returns the bytes consumed. */
  int32_t need = SVC_common_encodeBase64(NULL, 0, text, &length);
  uint8_t* encoded = need > 0 ? malloc((size_t)need) : NULL;
  if (!encoded) return 0;
  int32_t n = SVC_common_encodeBase64(encoded, need, text, &length);
  printf("base64 %.*s\n", (int)n, (const char*)encoded);

  int32_t inLength = n;
  need = SVC_common_decodeBase64(NULL, 0, encoded, &inLength);
  uint8_t* decoded = need > 0 ? malloc((size_t)need) : NULL;
  int32_t m = decoded ? SVC_common_decodeBase64(decoded, need, encoded, &inLength) : -1;
  if (m >= 0) printf("  decodes to %.*s\n", (int)m, (const char*)decoded);
  free(decoded);
  free(encoded);
  return m >= 0;
}

int main(void) {
  int failures = !charsets();
  failures += !urls();
  failures += !base64();
  if (failures) fprintf(stderr, "services: %d of the three failed\n", failures);
  return failures ? 1 : 0;
}
