package com.example.push;

import android.content.ContentValues;
import com.android.mms.push.PushUtil;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Hands push documents to the natives and reads back the fields they put.
 * On a handset the bytes come with the WAP push broadcast; here they are
 * read from files:
 *
 *   PushExample si|sl|co FILE [si|sl|co FILE]...
 */
public final class PushExample {
    private PushExample() {}

    public static void main(String[] args) throws IOException {
        if (args.length == 0 || args.length % 2 != 0) {
            System.err.println("usage: PushExample si|sl|co FILE...");
            System.exit(2);
        }
        boolean allParsed = true;
        for (int i = 0; i < args.length; i += 2) {
            byte[] data = Files.readAllBytes(Path.of(args[i + 1]));
            ContentValues values = new ContentValues();
            System.out.println(args[i + 1] + ":");
            boolean parsed = switch (args[i]) {
                case "si" -> PushUtil.nativeParseSi(data, data.length, values);
                case "sl" -> PushUtil.nativeParseSl(data, data.length, values);
                case "co" -> PushUtil.nativeParseCo(data, data.length, values);
                default -> false;
            };
            if (!parsed) {
                System.out.println("  does not parse as " + args[i]);
                allParsed = false;
            } else if (args[i].equals("co")) {
                printCo(values);
            } else {
                printSiSl(values);
            }
        }
        System.exit(allParsed ? 0 : 1);
    }

    /** SI and SL: href, si_id (SI only) and content are UTF-8 bytes, an empty array when absent. */
    private static void printSiSl(ContentValues values) {
        for (String key : new String[] {"href", "si_id", "content"}) {
            byte[] text = values.getAsByteArray(key);
            if (text != null) print(key, new String(text, StandardCharsets.UTF_8));
        }
        // created and si_expires (seconds since 1970 UTC) are put only when the SI has them.
        for (String key : new String[] {"charset", "created", "si_expires", "action"}) {
            if (values.containsKey(key)) print(key, values.getAsLong(key));
        }
    }

    /** CO: the push headers that were present, then the two URIs (Strings, null when absent). */
    private static void printCo(ContentValues values) {
        for (String key : new String[] {"ContentUri", "ContentLocation", "InitiatorUri"}) {
            if (values.containsKey(key)) print(key, values.getAsString(key));
        }
        for (String key : new String[] {"Date", "Authenticated", "Trusted"}) {
            if (values.containsKey(key)) print(key, values.getAsLong(key));
        }
        print("InvalidateObjectUri", values.getAsString("InvalidateObjectUri"));
        print("InvalidateServiceUri", values.getAsString("InvalidateServiceUri"));
    }

    private static void print(String key, String text) {
        System.out.println("  " + key + " = " + (text == null ? "null" : "\"" + text + "\""));
    }

    private static void print(String key, Long number) {
        System.out.println("  " + key + " = " + number);
    }
}
