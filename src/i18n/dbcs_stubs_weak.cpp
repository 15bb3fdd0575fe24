// Placeholders for the double-byte converters until their tables are built:
// weak, so the real definitions replace them. They decode nothing and encode
// every character as a question mark.
#include "wapstack/i18n.h"

extern "C" {

__attribute__((weak)) WAPSTACK_API int32_t i18n_gb2312ToWcs(const uint8_t*, int32_t, uint16_t*, int32_t,
                                                            int32_t* consumed) {
  if (consumed) *consumed = 0;
  return 0;
}
__attribute__((weak)) WAPSTACK_API int32_t i18n_gbkToWcs(const uint8_t*, int32_t, uint16_t*, int32_t,
                                                         int32_t* consumed) {
  if (consumed) *consumed = 0;
  return 0;
}
__attribute__((weak)) WAPSTACK_API int32_t i18n_big5ToWcs(const uint8_t*, int32_t, uint16_t*, int32_t,
                                                          int32_t* consumed) {
  if (consumed) *consumed = 0;
  return 0;
}

static int32_t questionMark(uint8_t* destination, int32_t room) {
  if (destination && room >= 1) destination[0] = 0x3F;
  return 1;
}
__attribute__((weak)) WAPSTACK_API int32_t i18n_gb2312_wcToGb(uint16_t, uint8_t* destination, int32_t room) {
  return questionMark(destination, room);
}
__attribute__((weak)) WAPSTACK_API int32_t i18n_gbk_wcToGb(uint16_t, uint8_t* destination, int32_t room) {
  return questionMark(destination, room);
}
__attribute__((weak)) WAPSTACK_API int32_t i18n_big5_wcToBig5(uint16_t, uint8_t* destination, int32_t room) {
  return questionMark(destination, room);
}

}  // extern "C"
