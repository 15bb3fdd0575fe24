package wapstack.test;

import android.content.ContentValues;
import com.android.mms.push.PushUtil;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Calls per second of nativeParseSi on one document, each call into a fresh
 * ContentValues as the platform's callers do. Prints "calls_per_second N".
 * Arguments: the document's path and the seconds to measure.
 */
public final class BridgeBench {
    public static void main(String[] args) throws Exception {
        byte[] doc = Files.readAllBytes(Path.of(args[0]));
        ContentValues.describe = false;
        double seconds = args.length > 1 ? Double.parseDouble(args[1]) : 3.0;
        long sink = 0;
        // Warm-up: let the JIT compile the caller and the recording class.
        long warmEnd = System.nanoTime() + 1_000_000_000L;
        while (System.nanoTime() < warmEnd) {
            ContentValues v = new ContentValues();
            if (PushUtil.nativeParseSi(doc, doc.length, v)) sink += v.entries().size();
        }
        long calls = 0;
        long start = System.nanoTime();
        long end = start + (long) (seconds * 1e9);
        long now;
        do {
            for (int i = 0; i < 1000; i++) {
                ContentValues v = new ContentValues();
                if (PushUtil.nativeParseSi(doc, doc.length, v)) sink += v.entries().size();
            }
            calls += 1000;
            now = System.nanoTime();
        } while (now < end);
        System.out.println("calls_per_second " + (long) (calls / ((now - start) / 1e9)) + " sink " + sink);
    }
}
