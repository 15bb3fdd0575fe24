/*
 * Fallbacks for native-method registration and for logging to standard error, each compiled only
 * when the build macros say the platform's own library is not used.
 */
#include "bridge/platform.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

#if !defined(WAPSTACK_ANDROID_PLATFORM)
int jniRegisterNativeMethods(JNIEnv* env, const char* className,
                             const JNINativeMethod* methods, int count) {
  jclass cls = env->FindClass(className);
  if (cls == nullptr) return -1;
  jint rc = env->RegisterNatives(cls, methods, count);
  // DeleteLocalRef may be called with an exception pending, so the class reference is released
  // even when RegisterNatives failed.
  env->DeleteLocalRef(cls);
  return rc < 0 ? -1 : 0;
}
#endif

#if !WAPSTACK_LIBLOG
int __android_log_print(int priority, const char* tag, const char* format, ...) {
  (void)priority;
  int written = 0;
  if (tag != nullptr) written = std::fprintf(stderr, "%s: ", tag);
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  return n < 0 ? n : written + n;
}
#endif

}  // extern "C"
