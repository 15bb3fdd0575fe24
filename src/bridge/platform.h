// The two platform services the bridge uses: jniRegisterNativeMethods and
// __android_log_print. Where each comes from (cmake/Android.cmake decides):
//   - an Android platform build (WAPSTACK_ANDROID_PLATFORM), in the Android
//     tree or on the host against Debian's builds: libnativehelper and
//     liblog;
//   - an NDK build: liblog, and our own jniRegisterNativeMethods, since the
//     NDK has no libnativehelper;
//   - elsewhere (a desktop JVM, the tests): our own versions of both, with
//     the same calling shape.
#pragma once

#include <jni.h>

#include "common/log.h"

#if WAPSTACK_LIBLOG
#include <android/log.h>
#else

// Android log priority used for the bridge's load-time errors.
#define ANDROID_LOG_ERROR 6

extern "C" {

// Formats like printf and writes the text to standard error. The tag, when
// not null, precedes the text as "tag: ". Returns the bytes written.
int __android_log_print(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // extern "C"

#endif

#if defined(WAPSTACK_ANDROID_PLATFORM)
#include <nativehelper/JNIHelp.h>
#else

extern "C" {

// Binds count (name, signature, function) entries to the class named with
// slashes. Returns 0, or -1 when the class is not found or the JVM refuses
// the table (the JVM's exception is left pending for the loader to report).
int jniRegisterNativeMethods(JNIEnv* env, const char* className,
                             const JNINativeMethod* methods, int count);

}  // extern "C"

#endif
