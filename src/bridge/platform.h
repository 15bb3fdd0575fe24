// The two platform services the bridge uses. On Android they come from
// libnativehelper and liblog; elsewhere (a desktop JVM, the tests) the
// library carries its own small versions with the same calling shape.
#pragma once

#include <jni.h>

#if defined(__ANDROID__)
#include <android/log.h>
#include <nativehelper/JNIHelp.h>
#else

// Android log priority used for the bridge's load-time errors.
#define ANDROID_LOG_ERROR 6

extern "C" {

// Binds count (name, signature, function) entries to the class named with
// slashes. Returns 0, or -1 when the class is not found or the JVM refuses
// the table (the JVM's exception is left pending for the loader to report).
int jniRegisterNativeMethods(JNIEnv* env, const char* className,
                             const JNINativeMethod* methods, int count);

// Formats like printf and writes the text to standard error. The tag, when
// not null, precedes the text as "tag: ". Returns the bytes written.
int __android_log_print(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // extern "C"

#endif
