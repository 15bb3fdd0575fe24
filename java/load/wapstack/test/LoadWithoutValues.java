package wapstack.test;

/**
 * Loads libwapstack.so where android.content.ContentValues does not exist,
 * so that its JNI_OnLoad refuses the load and logs why. Prints "refused"
 * and the error the JVM raised, or "loaded" when the load went through.
 */
public final class LoadWithoutValues {
    private LoadWithoutValues() {}

    public static void main(String[] args) {
        try {
            System.loadLibrary("wapstack");
            System.out.println("loaded");
        } catch (LinkageError e) {
            System.out.println("refused: " + e.getClass().getName());
        }
    }
}
