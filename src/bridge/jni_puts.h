// Applying an ordered list of puts to an android.content.ContentValues.
#pragma once

#include <jni.h>

#include <cstddef>

#include "push/push_puts.h"

namespace wapstack::bridge {

// The ids the natives use, looked up once at load time and read-only after.
struct PushUtilJniCache {
  jclass valuesClass;  // global reference to android/content/ContentValues
  jmethodID putString;  // put(String, String)
  jmethodID putLong;    // put(String, Long)
  jmethodID putBytes;   // put(String, byte[])
  jclass longClass;     // global reference to java/lang/Long
  jmethodID longInit;   // Long(long)
};

extern PushUtilJniCache gPushUtilJniCache;

// Fills the cache through env. False when a class or method is missing (the
// JVM's exception is left pending).
bool fillJniCache(JNIEnv* env);

// Calls put on values for each entry in order, deleting the local
// references of each put before the next. Stops at the first failure (an
// allocation refused or an exception thrown by put) and returns false with
// the exception left pending for the Java caller; true when all were made.
bool applyPuts(JNIEnv* env, jobject values, const push::PutList& puts);

}  // namespace wapstack::bridge

extern "C" {

// A new java.lang.Long holding value, or null with an exception pending.
jobject pushutilbridge_newLong(JNIEnv* env, jlong value);

}  // extern "C"
