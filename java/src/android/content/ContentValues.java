package android.content;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Stand-in for the platform's ContentValues that records every put, in
 * order, as one line: key, the Java type of the value, and the value.
 * byte[] values are shown byte for byte (as ISO-8859-1), Strings with every
 * character outside printable ASCII as a backslash-u escape.
 */
public class ContentValues {
    private final List<String> puts = new ArrayList<>();
    private final List<Object[]> entries = new ArrayList<>();
    /** False to keep only entries(), as a plain map would (for timing). */
    public static boolean describe = true;
    /** When set, a put under this key throws instead of recording. */
    public String failOnKey;

    public void put(String key, String value) {
        record(key, "String", describe ? (value == null ? "null" : escape(value)) : null);
        entries.add(new Object[] {key, value});
    }

    public void put(String key, Long value) {
        record(key, "Long", describe ? String.valueOf(value) : null);
        entries.add(new Object[] {key, value});
    }

    public void put(String key, byte[] value) {
        record(key, "byte[]", describe ? (value == null ? "null" : new String(value, StandardCharsets.ISO_8859_1)) : null);
        entries.add(new Object[] {key, value});
    }

    // Overloads the real class has as well; the natives must not pick them.
    public void put(String key, Integer value) {
        record(key, "Integer", String.valueOf(value));
    }

    public void put(String key, Boolean value) {
        record(key, "Boolean", String.valueOf(value));
    }

    // Readers the real class has, for programs written against it: the
    // value last put under the key, as that class gives it.
    public boolean containsKey(String key) {
        return last(key) != null;
    }

    public byte[] getAsByteArray(String key) {
        Object[] e = last(key);
        return e != null && e[1] instanceof byte[] ? (byte[]) e[1] : null;
    }

    public Long getAsLong(String key) {
        Object[] e = last(key);
        return e != null && e[1] instanceof Number ? Long.valueOf(((Number) e[1]).longValue()) : null;
    }

    public String getAsString(String key) {
        Object[] e = last(key);
        return e != null && e[1] != null ? e[1].toString() : null;
    }

    private Object[] last(String key) {
        for (int i = entries.size() - 1; i >= 0; i--) {
            if (entries.get(i)[0].equals(key)) return entries.get(i);
        }
        return null;
    }

    public List<String> puts() {
        return puts;
    }

    /** Every put as {key, value} with the value object as given. */
    public List<Object[]> entries() {
        return entries;
    }

    private void record(String key, String type, String value) {
        if (key != null && key.equals(failOnKey)) {
            throw new IllegalStateException("put refused: " + key);
        }
        if (describe) puts.add(key + " " + type + " " + value);
    }

    public static String escape(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                b.append(c);
            } else {
                b.append(String.format("\\u%04X", (int) c));
            }
        }
        return b.toString();
    }
}
