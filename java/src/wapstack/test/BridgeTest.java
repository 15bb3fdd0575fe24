package wapstack.test;

import android.content.ContentValues;
import com.android.mms.push.PushUtil;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Drives the three natives in a real JVM (run it under -Xcheck:jni) and
 * checks each call's result and its exact sequence of puts.
 */
public final class BridgeTest {
    enum Kind { SI, SL, CO }

    record Case(String name, Kind kind, byte[] data, int length, boolean result, List<String> puts) {}

    private static final List<Case> CASES = new ArrayList<>();
    private static int failures = 0;

    // ---- building documents ------------------------------------------------

    static byte[] b(int... v) {
        byte[] out = new byte[v.length];
        for (int i = 0; i < v.length; i++) out[i] = (byte) v[i];
        return out;
    }

    /** STR_I: the token, the text's bytes and the terminator. */
    static byte[] strI(byte[] text) {
        return cat(b(0x03), text, b(0x00));
    }

    static byte[] strI(String text) {
        return strI(text.getBytes(StandardCharsets.UTF_8));
    }

    static byte[] text(String s) {
        return cat(s.getBytes(StandardCharsets.UTF_8), b(0x00));
    }

    static byte[] cat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts) out.writeBytes(p);
        return out.toByteArray();
    }

    /** WBXML header: version 1.2, public id, charset UTF-8 (106), no string table. */
    static byte[] wbxml(int publicId, byte[] body) {
        return cat(b(0x02, publicId, 0x6A, 0x00), body);
    }

    static byte[] si(byte[] body) {
        return wbxml(0x05, body);
    }

    static byte[] sl(byte[] body) {
        return wbxml(0x06, body);
    }

    static byte[] co(byte[] body) {
        return wbxml(0x07, body);
    }

    /** A push PDU: transaction id, PDU type Push, uintvar header length, headers, body. */
    static byte[] pdu(byte[] headers, byte[] body) {
        ByteArrayOutputStream len = new ByteArrayOutputStream();
        int n = headers.length;
        if (n >= 0x80) len.write(0x80 | (n >> 7));
        len.write(n & 0x7F);
        return cat(b(0x01, 0x06), len.toByteArray(), headers, body);
    }

    static final byte[] CONTENT_TYPE_COC = b(0xB2);

    static byte[] contentUri(String uri) {
        return cat(b(0xB0), text(uri));
    }

    static byte[] pushFlag(int flag) {
        return b(0xB4, 0x80 | flag);
    }

    static final byte[] CO_OBJECT = co(cat(b(0x45, 0x86, 0x06), strI("c.example/obj"), b(0x01, 0x01)));

    static void add(String name, Kind kind, byte[] data, boolean result, String... puts) {
        CASES.add(new Case(name, kind, data, data.length, result, List.of(puts)));
    }

    static void addCases() {
        // Service Loading.
        add("sl href with prefix and suffix", Kind.SL,
            sl(cat(b(0x85, 0x0A), strI("abc"), b(0x85, 0x01))), true,
            "href byte[] http://www.abc.com/", "content byte[] ", "charset Long 106", "action Long 5");
        add("sl without href", Kind.SL, sl(b(0x85, 0x01)), true,
            "href byte[] ", "content byte[] ", "charset Long 106", "action Long 5");
        add("sl cache with content", Kind.SL,
            sl(cat(b(0xC5, 0x07, 0x08), strI("x"), b(0x01), strI("hello"), b(0x01))), true,
            "href byte[] x", "content byte[] hello", "charset Long 106", "action Long 7");
        add("sl body without attributes", Kind.SL, sl(b(0x05, 0x01)), false);
        add("sl href bytes as sent", Kind.SL,
            sl(cat(b(0x85, 0x08), strI(b('A', 0x80, 'B', 0xF0, 0x9F, 0x98, 0x80)), b(0x01))), true,
            "href byte[] A\u0080B\u00F0\u009F\u0098\u0080", "content byte[] ", "charset Long 106",
            "action Long 5");

        // Service Indication.
        add("si minimal, si_id from href, no dates", Kind.SI,
            si(cat(b(0x45, 0xC6, 0x0C), strI("a.example/x"), b(0x01), strI("Hello"), b(0x01, 0x01))), true,
            "href byte[] http://a.example/x", "si_id byte[] http://a.example/x", "content byte[] Hello",
            "charset Long 106", "action Long 7");
        add("si with id, dates and action", Kind.SI,
            si(cat(b(0x45, 0xC6, 0x0D), strI("ex"), b(0x85, 0x11), strI("id1"),
                   b(0x0A, 0xC3, 0x07, 0x20, 0x09, 0x06, 0x30, 0x12, 0x00, 0x00),
                   b(0x10, 0xC3, 0x04, 0x20, 0x10, 0x01, 0x01), b(0x08, 0x01), strI("Hi"), b(0x01, 0x01))),
            true,
            "href byte[] http://www.ex.com/", "si_id byte[] id1", "content byte[] Hi", "charset Long 106",
            "created Long 1246363200", "si_expires Long 1262304000", "action Long 8");
        add("si delete", Kind.SI, si(cat(b(0x45, 0xC6, 0x09, 0x0B), strI("u"), b(0x01, 0x01))), true,
            "href byte[] u", "si_id byte[] u", "content byte[] ", "charset Long 106", "action Long 9");
        add("si indication without content", Kind.SI, si(cat(b(0x45, 0x86, 0x0B), strI("u"), b(0x01, 0x01))),
            false);

        // Cache Operation: header fields, then the two Invalidate keys.
        add("co all five header fields", Kind.CO,
            pdu(cat(CONTENT_TYPE_COC, contentUri("http://c/u"), b(0x8E), text("http://c/l"),
                    b(0x92, 0x04, 0x4A, 0x3B, 0x2C, 0x1D), b(0xB1), text("http://i/"), pushFlag(0x04)),
                CO_OBJECT),
            true,
            "Authenticated Long 0", "Trusted Long 0", "InitiatorUri String http://i/", "Date Long 1245391901",
            "ContentLocation String http://c/l", "ContentUri String http://c/u",
            "InvalidateObjectUri String http://c.example/obj", "InvalidateServiceUri String null");
        add("co push flag 3", Kind.CO, pdu(cat(CONTENT_TYPE_COC, pushFlag(0x03)), CO_OBJECT), true,
            "Authenticated Long 1", "Trusted Long 1", "InvalidateObjectUri String http://c.example/obj",
            "InvalidateServiceUri String null");
        add("co push flag 2", Kind.CO, pdu(cat(CONTENT_TYPE_COC, pushFlag(0x02)), CO_OBJECT), true,
            "Authenticated Long 0", "Trusted Long 1", "InvalidateObjectUri String http://c.example/obj",
            "InvalidateServiceUri String null");
        add("co seven content uris", Kind.CO,
            pdu(cat(CONTENT_TYPE_COC, contentUri("u1"), contentUri("u2"), contentUri("u3"), contentUri("u4"),
                    contentUri("u5"), contentUri("u6"), contentUri("u7")),
                CO_OBJECT),
            true,
            "ContentUri String u7", "ContentUri String u6", "ContentUri String u5", "ContentUri String u4",
            "ContentUri String u3", "InvalidateObjectUri String http://c.example/obj",
            "InvalidateServiceUri String null");
        add("co header block only content type", Kind.CO, pdu(CONTENT_TYPE_COC, CO_OBJECT), true,
            "InvalidateObjectUri String http://c.example/obj", "InvalidateServiceUri String null");
        add("co without invalidate elements", Kind.CO, pdu(CONTENT_TYPE_COC, co(b(0x45, 0x01))), true,
            "InvalidateObjectUri String null", "InvalidateServiceUri String null");
        add("co object and service", Kind.CO,
            pdu(CONTENT_TYPE_COC,
                co(cat(b(0x45, 0x86, 0x08), strI("s/o"), b(0x01, 0x87, 0x07), strI("svc"), b(0x01, 0x01)))),
            true, "InvalidateObjectUri String https://s/o", "InvalidateServiceUri String http://www.svc");
        add("co six-byte header length", Kind.CO,
            cat(b(0x01, 0x06, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0xB2), CO_OBJECT), false);
        add("co header length past the data", Kind.CO, cat(b(0x01, 0x06, 0x7F, 0xB2), CO_OBJECT), false);
        add("co pdu cut in the header length", Kind.CO, b(0x01, 0x06, 0x81), false);
        add("co malformed body with headers", Kind.CO,
            pdu(cat(CONTENT_TYPE_COC, pushFlag(0x03)), co(b(0x45, 0x06, 0x01))), false);
        add("co undecodable fields skipped", Kind.CO,
            pdu(cat(CONTENT_TYPE_COC, b(0x80, 0x80), text("junk"), contentUri("ok")), CO_OBJECT), true,
            "ContentUri String ok", "InvalidateObjectUri String http://c.example/obj",
            "InvalidateServiceUri String null");

        // Text that is not valid UTF-8, or needs surrogates, reaches Java as
        // well-defined Strings.
        add("co uris with invalid and four-byte UTF-8", Kind.CO,
            pdu(cat(CONTENT_TYPE_COC, b(0xB0, 'x', 0xC3, '(', 0x00), b(0xB1, 'i', 0xE2, 0x82, 0x00)),
                co(cat(b(0x45, 0x86, 0x05), strI(b('A', 0x80, 'B')), b(0x01, 0x87, 0x05),
                       strI(b('s', 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0, 0x80, 0xC3, 0xA9)), b(0x01, 0x01)))),
            true,
            "InitiatorUri String i\\uFFFD", "ContentUri String x\\uFFFD(",
            "InvalidateObjectUri String A\\uFFFDB",
            "InvalidateServiceUri String s\\uD83D\\uDE00\\uFFFD\\uFFFD\\uFFFD\\u00E9");
    }

    // ---- running -----------------------------------------------------------

    static boolean call(Kind kind, byte[] data, int length, ContentValues values) {
        return switch (kind) {
            case SI -> PushUtil.nativeParseSi(data, length, values);
            case SL -> PushUtil.nativeParseSl(data, length, values);
            case CO -> PushUtil.nativeParseCo(data, length, values);
        };
    }

    static String run(Case c) {
        ContentValues values = new ContentValues();
        boolean result = call(c.kind(), c.data(), c.length(), values);
        return result + " " + values.puts();
    }

    static String expected(Case c) {
        return c.result() + " " + c.puts();
    }

    static void check(String what, String got, String want) {
        if (!got.equals(want)) {
            failures++;
            System.out.println("FAIL " + what + "\n  got:  " + got + "\n  want: " + want);
        }
    }

    static void checkCases() {
        for (Case c : CASES) check(c.name(), run(c), expected(c));
    }

    /** Lengths the Java caller gets wrong, and a missing record. */
    static void checkArguments() {
        byte[] doc = sl(cat(b(0x85, 0x08), strI("x"), b(0x01)));
        byte[] padded = Arrays.copyOf(doc, doc.length + 8);
        Arrays.fill(padded, doc.length, padded.length, (byte) 0x04);  // malformed if read
        ContentValues values = new ContentValues();
        check("only length bytes are parsed", PushUtil.nativeParseSl(padded, doc.length, values) + " " + values.puts(),
              "true [href byte[] x, content byte[] , charset Long 106, action Long 5]");
        for (int length : new int[] {-1, doc.length + 1}) {
            values = new ContentValues();
            check("length " + length, PushUtil.nativeParseSl(doc, length, values) + " " + values.puts(), "false []");
        }
        check("null values", String.valueOf(PushUtil.nativeParseSl(doc, doc.length, null)), "false");
        check("null array", String.valueOf(PushUtil.nativeParseSi(null, 0, new ContentValues())), "false");
    }

    /** A put that throws stops the puts; the exception reaches the caller. */
    static void checkThrowingPut() {
        Case si = CASES.stream().filter(c -> c.kind() == Kind.SI && c.result()).findFirst().orElseThrow();
        for (String key : new String[] {"href", "charset", "action"}) {
            ContentValues values = new ContentValues();
            values.failOnKey = key;
            String outcome;
            try {
                outcome = "returned " + PushUtil.nativeParseSi(si.data(), si.length(), values);
            } catch (IllegalStateException e) {
                outcome = "threw " + e.getMessage();
            }
            List<String> before = si.puts().subList(0, indexOfKey(si.puts(), key));
            check("throwing put " + key, outcome + " " + values.puts(), "threw put refused: " + key + " " + before);
        }
    }

    static int indexOfKey(List<String> puts, String key) {
        for (int i = 0; i < puts.size(); i++) {
            if (puts.get(i).startsWith(key + " ")) return i;
        }
        throw new IllegalArgumentException(key);
    }

    /** Eight threads on different documents give the single-threaded results. */
    static void checkThreads() throws InterruptedException {
        final int threads = 8, iterations = 400;
        AtomicInteger mismatches = new AtomicInteger();
        List<Thread> all = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int start = t;
            Thread thread = new Thread(() -> {
                for (int i = 0; i < iterations; i++) {
                    Case c = CASES.get((start * 5 + i) % CASES.size());
                    if (!run(c).equals(expected(c))) mismatches.incrementAndGet();
                }
            });
            all.add(thread);
            thread.start();
        }
        for (Thread thread : all) thread.join();
        check("threads", mismatches.get() + " mismatches", "0 mismatches");
    }

    // ---- the push fixtures -------------------------------------------------

    /**
     * Length of the well-formed UTF-8 sequence at i, or minus the length of
     * the maximal ill-formed subpart there (`wap push` writes one U+FFFD for it).
     */
    static int utf8Sequence(byte[] s, int i) {
        int c = s[i] & 0xFF, need, lo = 0x80, hi = 0xBF;
        if (c < 0x80) return 1;
        if (c >= 0xC2 && c <= 0xDF) { need = 2; }
        else if (c >= 0xE0 && c <= 0xEF) { need = 3; if (c == 0xE0) lo = 0xA0; else if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 4; if (c == 0xF0) lo = 0x90; else if (c == 0xF4) hi = 0x8F; }
        else return -1;
        for (int k = 1; k < need; k++) {
            int b = i + k < s.length ? s[i + k] & 0xFF : -1;
            if (k == 1 ? b < lo || b > hi : b < 0x80 || b > 0xBF) return -k;
        }
        return need;
    }

    static void jsonString(StringBuilder out, byte[] s) {
        ByteArrayOutputStream b = new ByteArrayOutputStream();
        b.write('"');
        for (int i = 0; i < s.length;) {
            int c = s[i] & 0xFF;
            if (c == '"' || c == '\\') {
                b.write('\\');
                b.write(c);
                i++;
            } else if (c < 0x20) {
                b.writeBytes(String.format("\\u%04x", c).getBytes(StandardCharsets.US_ASCII));
                i++;
            } else {
                int len = utf8Sequence(s, i);
                if (len < 0) {
                    b.writeBytes(new byte[] {(byte) 0xEF, (byte) 0xBF, (byte) 0xBD});
                    i -= len;
                } else {
                    b.write(s, i, len);
                    i += len;
                }
            }
        }
        b.write('"');
        out.append(new String(b.toByteArray(), StandardCharsets.UTF_8));
    }

    /** The recorded puts as `wap push` prints them. */
    static String json(ContentValues values) {
        StringBuilder out = new StringBuilder("{");
        for (Object[] e : values.entries()) {
            if (out.length() > 1) out.append(',');
            jsonString(out, ((String) e[0]).getBytes(StandardCharsets.UTF_8));
            out.append(':');
            Object v = e[1];
            if (v == null) out.append("null");
            else if (v instanceof Long l) out.append(l);
            else if (v instanceof byte[] bytes) jsonString(out, bytes);
            else jsonString(out, ((String) v).getBytes(StandardCharsets.UTF_8));
        }
        return out.append('}').toString();
    }

    /** Every fixture of the push parsers through its native (CO wrapped in a push PDU). */
    static int checkFixtures(Path root) throws IOException {
        int count = 0;
        for (String dir : new String[] {"si", "sl", "co"}) {
            List<Path> expects;
            try (var files = Files.list(root.resolve("tests/push/fixtures").resolve(dir))) {
                expects = files.filter(p -> p.toString().endsWith(".expect")).sorted().toList();
            }
            for (Path expect : expects) {
                List<String> lines = Files.readAllLines(expect, StandardCharsets.UTF_8);
                String[] head = lines.get(1).split(" ");
                boolean want = head[1].equals("1");
                String name = expect.getFileName().toString().replace(".expect", "");
                byte[] doc = Files.readAllBytes(expect.resolveSibling(name + ".wbxml"));
                Kind kind = Kind.valueOf(head[0].toUpperCase());
                byte[] data = kind == Kind.CO ? pdu(CONTENT_TYPE_COC, doc) : doc;
                ContentValues values = new ContentValues();
                boolean got = call(kind, data, data.length, values);
                check("fixture " + name, got + " " + json(values), want + " " + (want ? lines.get(2) : "{}"));
                count++;
            }
        }
        return count;
    }

    public static void main(String[] args) throws Exception {
        addCases();
        checkCases();
        int fixtures = args.length > 0 ? checkFixtures(Path.of(args[0])) : 0;
        if (fixtures == 0) check("fixtures found", "0", "at least one");
        checkArguments();
        checkThrowingPut();
        checkThreads();
        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("bridge: " + CASES.size() + " documents and " + fixtures + " fixtures, all checks passed");
    }
}
