package com.android.mms.push;

import android.content.ContentValues;

/**
 * The Java side of libwapstack's push natives. Loading the library registers
 * them on this class, so the package, the class name and the three
 * signatures ([BILandroid/content/ContentValues;)Z must stay as they are.
 * Each parses the first {@code length} bytes of {@code data}, puts the
 * fields into {@code values} and returns true, or puts nothing and returns
 * false when the document does not parse. They keep no state and may run on
 * several threads at once.
 */
public final class PushUtil {
    static {
        System.loadLibrary("wapstack");
    }

    private PushUtil() {}

    /** A Service Indication: the bare WBXML document. */
    public static native boolean nativeParseSi(byte[] data, int length, ContentValues values);

    /** A Service Loading: the bare WBXML document. */
    public static native boolean nativeParseSl(byte[] data, int length, ContentValues values);

    /** A Cache Operation: the whole WSP Push PDU, headers and document. */
    public static native boolean nativeParseCo(byte[] data, int length, ContentValues values);
}
