/* A C program that uses wapstack as another project would: the version of
 * the headers and of the library, a push document parsed (C++ inside the
 * library, so a static link needs the C++ runtime) and a charset name. */
#include <stdio.h>
#include <string.h>

#include <wapstack/wapstack.h>

/* An SL document (samples/push/sl_offer.wbxml). */
static const uint8_t kSl[] = {
    0x03, 0x06, 0x6a, 0x00, 0x85, 0x0c, 0x03, 0x73, 0x68, 0x6f, 0x70, 0x2e, 0x65, 0x78,
    0x61, 0x6d, 0x70, 0x6c, 0x65, 0x00, 0x88, 0x03, 0x6f, 0x66, 0x66, 0x65, 0x72, 0x73,
    0x2f, 0x74, 0x6f, 0x64, 0x61, 0x79, 0x2e, 0x77, 0x6d, 0x6c, 0x00, 0x06, 0x01};

int main(void) {
  if (strcmp(SVC_common_getVersion(), WAPSTACK_VERSION_STRING) != 0) {
    fprintf(stderr, "headers %s, library %s\n", WAPSTACK_VERSION_STRING, SVC_common_getVersion());
    return 1;
  }
  printf("wapstack %s (%d.%d.%d)\n", SVC_common_getVersion(), WAPSTACK_VERSION_MAJOR,
         WAPSTACK_VERSION_MINOR, WAPSTACK_VERSION_PATCH);
  int32_t length = (int32_t)sizeof kSl;
  SLNode* node = NULL;
  if (PUSH_ParseSL(kSl, &length, &node) != 1) return 1;
  printf("sl %s action %d\n", node->href, (int)node->action);
  PUSH_FreeSLNode(node);
  printf("charset GBK %d\n", (int)SVC_common_getCharsetFromName("GBK"));
  return 0;
}
