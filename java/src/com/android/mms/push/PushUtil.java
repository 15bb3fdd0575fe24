package com.android.mms.push;

import android.content.ContentValues;

/** The Java peer of the push natives; loading the library registers them. */
public final class PushUtil {
    static {
        System.loadLibrary("wapstack");
    }

    private PushUtil() {}

    /** A bare SI document (WBXML); its fields go into values. */
    public static native boolean nativeParseSi(byte[] data, int length, ContentValues values);

    /** A bare SL document (WBXML). */
    public static native boolean nativeParseSl(byte[] data, int length, ContentValues values);

    /** A whole WSP push PDU whose body is a CO document. */
    public static native boolean nativeParseCo(byte[] data, int length, ContentValues values);
}
