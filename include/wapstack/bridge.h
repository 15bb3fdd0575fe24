/* The Java bridge: the native methods of com.android.mms.push.PushUtil.
 *
 * This header includes <jni.h> and is therefore not part of wapstack.h. The
 * library is normally loaded with System.loadLibrary("wapstack"), whose
 * JNI_OnLoad (declared by <jni.h>) registers the natives and returns
 * JNI_VERSION_1_4, or -1 after writing an error line to the Android log.
 *
 * The natives, all "([BILandroid/content/ContentValues;)Z":
 *   nativeParseSi(byte[] document, int length, ContentValues values)
 *   nativeParseSl(byte[] document, int length, ContentValues values)
 *   nativeParseCo(byte[] pushPdu,  int length, ContentValues values)
 * parse the first `length` bytes of the array and put the fields into
 * `values` in a fixed order; false (nothing put) when the document does not
 * parse. A Java exception thrown by a put stops the puts: the native returns
 * false with the exception pending. The natives keep no state between calls
 * and may run on several threads at once. */
#ifndef WAPSTACK_BRIDGE_H
#define WAPSTACK_BRIDGE_H

#include <jni.h>

#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Looks up the ContentValues put methods and the Long constructor (kept for
 * the life of the process) and registers the three natives on
 * com/android/mms/push/PushUtil. For a host that embeds the library without
 * System.loadLibrary (and so without JNI_OnLoad). 0 on success; negative
 * when a class or method is missing or the JVM refuses the registration, the
 * JVM's exception then left pending. */
WAPSTACK_API int register_android_wap_pushutilbridge(JNIEnv* env);

WAPSTACK_END_DECLS

#endif
