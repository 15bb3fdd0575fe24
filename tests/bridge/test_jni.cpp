// The bridge against a fake JVM: registration, the load-time log lines, the
// puts each native makes, and every JNI failure on the way (no call with an
// exception pending, elements released, no local reference left).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "bridge/document_puts.h"
#include "bridge/mutf8.h"
#include "fake_jni.h"
#include "support/android_log.h"
#include "wapstack/bridge.h"
#include "wapstack/log.h"

namespace {

using fakejni::Fake;
using Native = jboolean (*)(JNIEnv*, jobject, jbyteArray, jint, jobject);

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Wraps text as a WBXML inline string: the token 0x03, the bytes, then a zero, so strI("Hi") gives
// 03 48 69 00. The text must hold no zero byte of its own, since the reader would end the string
// there.
std::vector<uint8_t> strI(const std::string& s) {
  std::vector<uint8_t> out;
  out.reserve(s.size() + 2);
  out.push_back(0x03);
  for (char c : s) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0x00);
  return out;
}

// An SI document with every key, and a CO push PDU with header fields.
const std::vector<uint8_t> kSi = cat({{0x02, 0x05, 0x6A, 0x00, 0x45, 0xC6, 0x0C}, strI("a/x"), {0x11}, strI("id"),
                                      {0x0A, 0xC3, 0x07, 0x20, 0x09, 0x06, 0x30, 0x12, 0x00, 0x00, 0x01},
                                      strI("Hi"), {0x01, 0x01}});
// The first four bytes are the WBXML header: version, public identifier, charset 0x6A (106, UTF-8)
// and an empty string table. The tag byte 0x85 has the attribute bit but not the content bit, so
// the single 0x01 closes the attribute list and no element end follows.
const std::vector<uint8_t> kSl = cat({{0x02, 0x06, 0x6A, 0x00, 0x85, 0x07, 0x09}, strI("b"), {0x01}});
// The header length goes out as one byte, which is a complete WSP uintvar only below 128. The
// block here is 2 + 2 + 2 = 6 bytes, so 0x06 is written.
std::vector<uint8_t> coPdu() {
  std::vector<uint8_t> headers = cat({{0xB2, 0xB0}, {'u', 0x00}, {0xB4, 0x83}});
  // The text holds U+1F600, four bytes in UTF-8, because only characters beyond U+FFFF are spelled
  // differently in modified UTF-8 as surrogate pairs.
  std::vector<uint8_t> body = cat({{0x02, 0x07, 0x6A, 0x00, 0x45, 0x86, 0x05}, strI("o\xF0\x9F\x98\x80"),
                                   {0x01, 0x01}});
  return cat({{0x01, 0x06, static_cast<uint8_t>(headers.size())}, headers, body});
}

// Loads the bridge into a fake of its own. The three natives stay null unless exactly three
// functions were registered, and they are told apart by position alone, so the registration order
// has to remain SI, SL, CO.
struct Loaded {
  Fake fake;
  jint version = 0;
  Native si = nullptr, sl = nullptr, co = nullptr;
  Loaded() {
    version = JNI_OnLoad(fake.vm(), nullptr);
    if (fake.registeredFns.size() == 3) {
      si = reinterpret_cast<Native>(fake.registeredFns[0]);
      sl = reinterpret_cast<Native>(fake.registeredFns[1]);
      co = reinterpret_cast<Native>(fake.registeredFns[2]);
    }
  }
};

// The puts the plain builder makes for the same bytes, in the fake's terms.
std::vector<std::string> expectedPuts(int which, const std::vector<uint8_t>& bytes) {
  wapstack::bridge::DocumentPuts doc;
  int32_t n = static_cast<int32_t>(bytes.size());
  bool ok = which == 0 ? doc.parseSi(bytes.data(), n) : which == 1 ? doc.parseSl(bytes.data(), n)
                                                                    : doc.parseCoPdu(bytes.data(), n);
  EXPECT_TRUE(ok);
  std::vector<std::string> out;
  const auto& puts = doc.puts();
  for (size_t i = 0; i < puts.count; ++i) {
    const auto& p = puts.items[i];
    switch (p.kind) {
      case wapstack::push::PutKind::TextBytes:
        // A byte array without text is expected as an empty value, while a String without text is
        // expected as the word null. The made() side prints null for either type when the put was
        // null, so a null byte array would not match.
        out.push_back(std::string(p.key) + " byte[] " + (p.text ? p.text : ""));
        break;
      case wapstack::push::PutKind::String: {
        // What reaches NewStringUTF: the text as modified UTF-8.
        std::string t = "null";
        if (p.text != nullptr) {
          // The result is read back as a C string, so the capacity has to leave room for the
          // terminator as well as for characters that grow in the conversion.
          std::vector<char> m(wapstack::bridge::modifiedUtf8Capacity(std::strlen(p.text)));
          wapstack::bridge::toModifiedUtf8(reinterpret_cast<const unsigned char*>(p.text), std::strlen(p.text),
                                           m.data());
          t = m.data();
        }
        out.push_back(std::string(p.key) + " String " + t);
        break;
      }
      case wapstack::push::PutKind::Long:
        out.push_back(std::string(p.key) + " Long " + std::to_string(p.number));
        break;
    }
  }
  return out;
}

// Renders the recorded puts in the same "key type value" form as expectedPuts, so two vectors can
// be compared whole, order included. Null is tested first because a null Long would otherwise
// print its default number, 0.
std::vector<std::string> made(const Fake& f) {
  std::vector<std::string> out;
  for (const auto& p : f.puts) {
    std::string v = p.isNull ? "null" : p.type == "Long" ? std::to_string(p.number) : p.text;
    out.push_back(p.key + " " + p.type + " " + v);
  }
  return out;
}

TEST(BridgeJni, LoadRegistersTheThreeNativesInOrder) {
  Loaded l;
  // 0x10004 is JNI_VERSION_1_4, the version JNI_OnLoad reports on success; the failure tests
  // expect -1 in its place.
  EXPECT_EQ(l.version, 0x10004);
  EXPECT_EQ(l.fake.registeredClass, "com/android/mms/push/PushUtil");
  // The signature reads byte array, int, ContentValues, returning boolean, which are the
  // parameters of Native after the environment and the object. The leading space matches the
  // fake's "name signature" records.
  const std::string sig = " ([BILandroid/content/ContentValues;)Z";
  EXPECT_EQ(l.fake.registered,
            (std::vector<std::string>{"nativeParseSi" + sig, "nativeParseSl" + sig, "nativeParseCo" + sig}));
  EXPECT_EQ(l.fake.liveLocalRefs, 0);
  EXPECT_EQ(l.fake.liveGlobalRefs, 2);  // ContentValues and Long
  EXPECT_TRUE(l.fake.misuse.empty());
}

// The load errors: error priority, a null tag, the text as worded.
std::string loadLine(const std::string& text) { return testutil::LoggedLines::line('E', nullptr, text); }
const std::string kGetEnvLine = loadLine("ERROR: GetEnv failed for register_android_wap_pushutilbridge().\n");
const std::string kRegisterLine =
    loadLine("ERROR: register_android_wap_push_pushutilbridge native registration failed\n");

TEST(BridgeJni, LoadFailuresLogTheirLine) {
  struct Case {
    const char* what;
    void (*setup)(Fake&);
  } cases[] = {
      {"no environment", [](Fake& f) { f.getEnvFails = true; }},
      {"no ContentValues", [](Fake& f) { f.missingClasses = {"android/content/ContentValues"}; }},
      {"no Long", [](Fake& f) { f.missingClasses = {"java/lang/Long"}; }},
#if !defined(WAPSTACK_ANDROID_PLATFORM)  // libnativehelper ends the process instead (below)
      {"no PushUtil", [](Fake& f) { f.missingClasses = {"com/android/mms/push/PushUtil"}; }},
      {"registration refused", [](Fake& f) { f.registerFails = true; }},
#endif
  };
  for (const Case& c : cases) {
    Fake fake;
    c.setup(fake);
    testutil::LoggedLines log;
    log.start();
    jint rc = JNI_OnLoad(fake.vm(), nullptr);
    // Only a failed GetEnv has a line of its own. A missing class and a refused registration share
    // the other one.
    EXPECT_EQ(log.stop(), fake.getEnvFails ? kGetEnvLine : kRegisterLine) << c.what;
    EXPECT_EQ(rc, -1) << c.what;
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(fake.misuse.empty()) << c.what << ": " << fake.misuse.front();
    EXPECT_EQ(fake.liveLocalRefs, 0) << c.what;
  }
  // Every lookup failing in turn is a refused registration, never a crash:
  // the bridge's own, then our registration's look-up of PushUtil.
  int lookups = 0;
  {
    // A clean load tells how many calls that can throw are made up to and including the look-up of
    // PushUtil. The loop below then fails calls 1 to that number, one per load.
    Loaded good;
    lookups = good.fake.registrationLookup;
  }
#if defined(WAPSTACK_ANDROID_PLATFORM)
  --lookups;  // libnativehelper's ends the process (below)
#endif
  // Without this check, a count of zero would let the loop below run no rounds and the test pass
  // without testing anything.
  ASSERT_GT(lookups, 1);
  for (int k = 1; k <= lookups; ++k) {
    Fake fake;
    fake.failCall = k;
    testutil::LoggedLines log;
    log.start();
    jint rc = JNI_OnLoad(fake.vm(), nullptr);
    EXPECT_EQ(log.stop(), kRegisterLine) << k;
    EXPECT_EQ(rc, -1) << k;
    EXPECT_TRUE(fake.misuse.empty()) << k << ": " << fake.misuse.front();
  }
}

#if defined(WAPSTACK_ANDROID_PLATFORM)
// The platform's jniRegisterNativeMethods does not return a failure: a
// class it cannot find, or natives the JVM refuses, end the process with
// its own fatal log line, on the handset as here.
TEST(BridgeJniDeathTest, PlatformRegistrationFailuresEndTheProcess) {
  // The statement runs in a child process, so the fake is built inside it, and the text is matched
  // against what the child writes to standard error.
  EXPECT_DEATH(
      {
        Fake fake;
        fake.missingClasses = {"com/android/mms/push/PushUtil"};
        JNI_OnLoad(fake.vm(), nullptr);
      },
      "unable to find class 'com/android/mms/push/PushUtil'");
  EXPECT_DEATH(
      {
        Fake fake;
        fake.registerFails = true;
        JNI_OnLoad(fake.vm(), nullptr);
      },
      "RegisterNatives failed for 'com/android/mms/push/PushUtil'");
}
#endif

TEST(BridgeJni, LoadFailureLinesFollowTheLogLevel) {
  for (int32_t level : {WAPSTACK_LOG_OFF, WAPSTACK_LOG_ERRORS}) {
    Fake fake;
    fake.getEnvFails = true;
    SVC_common_setLogLevel(level);
    testutil::LoggedLines log;
    log.start();
    jint rc = JNI_OnLoad(fake.vm(), nullptr);
    // The level decides only whether the line is written; the load fails with -1 at both levels.
    EXPECT_EQ(log.stop(), level == WAPSTACK_LOG_OFF ? "" : kGetEnvLine) << level;
    EXPECT_EQ(rc, -1) << level;
  }
  // The loop ends at the errors level, which would otherwise stay in force for tests that run
  // later in the same process.
  SVC_common_setLogLevel(WAPSTACK_LOG_ALL);
}

TEST(BridgeJni, NativesMakeThePutsOfTheBuilder) {
  Loaded l;
  const std::vector<uint8_t> co = coPdu();
  struct Case {
    const char* what;
    Native Loaded::*fn;
    int which;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"si", &Loaded::si, 0, kSi}, {"sl", &Loaded::sl, 1, kSl}, {"co", &Loaded::co, 2, co}};
  for (const Case& c : cases) {
    // One loaded bridge serves all three cases, so puts left from the case before would be
    // compared with this one's.
    l.fake.puts.clear();
    jbyteArray data = l.fake.newArray(c.bytes);
    jboolean ok = (l.*c.fn)(l.fake.env(), nullptr, data, static_cast<jint>(c.bytes.size()), l.fake.newValues());
    EXPECT_EQ(ok, JNI_TRUE) << c.what;
    EXPECT_EQ(made(l.fake), expectedPuts(c.which, c.bytes)) << c.what;
    EXPECT_EQ(l.fake.liveLocalRefs, 0) << c.what;
    EXPECT_EQ(l.fake.elementsHeld, 0) << c.what;
    EXPECT_TRUE(l.fake.misuse.empty()) << c.what << ": " << l.fake.misuse.front();
  }
  // The CO URI reaches NewStringUTF as modified UTF-8: a surrogate pair.
  EXPECT_EQ(l.fake.puts.back().key, "InvalidateServiceUri");
  // Depends on the CO case running last and on the text being its last put but one. U+1F600 less
  // 0x10000 is 0xF600, which splits into D83D and DE00; each half is then encoded in three bytes,
  // ED A0 BD and ED B8 80.
  EXPECT_EQ(l.fake.puts[l.fake.puts.size() - 2].text, "o\xED\xA0\xBD\xED\xB8\x80");
}

TEST(BridgeJni, RefusedDocumentsAndArgumentsPutNothing) {
  Loaded l;
  std::vector<uint8_t> badSi = kSi;
  // Byte 5 is the tag 0xC6; clearing its content bit 0x40 leaves 0x86, while the content bytes
  // stay in the document.
  badSi[5] = 0x86;  // indication without content: malformed
  // Each 0x80 says that another length byte follows, so the length takes five of them plus the
  // 0x01. A uintvar holding 32 bits has at most five bytes.
  std::vector<uint8_t> sixByteLength{0x01, 0x06, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0xB2};
  struct Case {
    const char* what;
    Native Loaded::*fn;
    std::vector<uint8_t> bytes;
    // Kept apart from the bytes so that a case can state a length the array does not have: 12 for
    // the 11 bytes of kSl, or -1.
    jint length;
  } cases[] = {
      {"malformed si", &Loaded::si, badSi, static_cast<jint>(badSi.size())},
      {"six-byte header length", &Loaded::co, sixByteLength, static_cast<jint>(sixByteLength.size())},
      {"length past the array", &Loaded::sl, kSl, static_cast<jint>(kSl.size()) + 1},
      {"negative length", &Loaded::sl, kSl, -1},
      {"empty", &Loaded::co, {}, 0},
  };
  for (const Case& c : cases) {
    l.fake.puts.clear();
    jbyteArray data = l.fake.newArray(c.bytes);
    EXPECT_EQ((l.*c.fn)(l.fake.env(), nullptr, data, c.length, l.fake.newValues()), JNI_FALSE) << c.what;
    EXPECT_TRUE(l.fake.puts.empty()) << c.what;
    EXPECT_EQ(l.fake.elementsHeld, 0) << c.what;
    EXPECT_EQ(l.fake.liveLocalRefs, 0) << c.what;
  }
  // The null array and the null ContentValues are each tried with the other argument valid, so
  // neither check can hide behind the other.
  EXPECT_EQ(l.si(l.fake.env(), nullptr, nullptr, 0, l.fake.newValues()), JNI_FALSE);
  EXPECT_EQ(l.si(l.fake.env(), nullptr, l.fake.newArray(kSi), static_cast<jint>(kSi.size()), nullptr), JNI_FALSE);
  EXPECT_TRUE(l.fake.misuse.empty());
}

// Each JNI call of a native that can throw is made to fail in turn, and a
// put that throws stops the rest.
TEST(BridgeJni, AFailedCallStopsThePutsAndLeavesTheException) {
  const std::vector<uint8_t> co = coPdu();
  struct Case {
    const char* what;
    Native Loaded::*fn;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"si", &Loaded::si, kSi}, {"sl", &Loaded::sl, kSl}, {"co", &Loaded::co, co}};
  for (const Case& c : cases) {
    Loaded l;
    l.fake.puts.clear();
    // Loading has already used up some of the calls that can throw. Counting from here makes round
    // k fail the native's own k-th call: after 5 calls at load, round 1 fails call 6.
    int base = l.fake.throwingCalls;
    size_t allPuts = 0;
    for (int k = 1;; ++k) {
      l.fake.throwingCalls = base;
      l.fake.failCall = base + k;
      // The exception of the round before is still pending. Left set, it would mark this round's
      // calls as misuse and the loop would never see a clean run.
      l.fake.pending = false;
      l.fake.puts.clear();
      jbyteArray data = l.fake.newArray(c.bytes);
      jboolean ok = (l.*c.fn)(l.fake.env(), nullptr, data, static_cast<jint>(c.bytes.size()), l.fake.newValues());
      if (!l.fake.pending) {  // nothing failed: every call is done
        EXPECT_EQ(ok, JNI_TRUE) << c.what;
        EXPECT_GT(allPuts, 0u) << c.what;
        break;
      }
      EXPECT_EQ(ok, JNI_FALSE) << c.what << " " << k;
      EXPECT_EQ(l.fake.elementsHeld, 0) << c.what << " " << k;
      EXPECT_EQ(l.fake.liveLocalRefs, 0) << c.what << " " << k;
      EXPECT_TRUE(l.fake.misuse.empty()) << c.what << " " << k << ": " << l.fake.misuse.front();
      // The added one makes this at least 1 after any failed round, so the check at the loop's end
      // proves that at least one call was made to fail before the clean run.
      allPuts = std::max(allPuts, l.fake.puts.size() + 1);
      // Ends the test if the exception keeps appearing, since the loop has no other bound.
      ASSERT_LT(k, 200) << c.what;
    }
    // A put that throws: only the puts before it were made.
    l.fake.failCall = 0;
    l.fake.pending = false;
    l.fake.puts.clear();
    // The key is chosen to fall in the middle of each list: charset is the fourth put of SI and
    // the third of SL, Trusted the second of CO. That leaves 3, 2 and 1 puts made before it.
    l.fake.throwOnPutKey = c.fn == &Loaded::co ? "Trusted" : "charset";
    jboolean ok = (l.*c.fn)(l.fake.env(), nullptr, l.fake.newArray(c.bytes), static_cast<jint>(c.bytes.size()),
                            l.fake.newValues());
    EXPECT_EQ(ok, JNI_FALSE) << c.what;
    // The native must return with the exception still pending, as that is how the Java caller gets
    // to see it.
    EXPECT_TRUE(l.fake.pending) << c.what;
    EXPECT_EQ(l.fake.puts.size(), c.fn == &Loaded::si ? 3u : c.fn == &Loaded::sl ? 2u : 1u) << c.what;
    EXPECT_TRUE(l.fake.misuse.empty()) << c.what << ": " << l.fake.misuse.front();
    EXPECT_EQ(l.fake.elementsHeld, 0) << c.what;
    EXPECT_EQ(l.fake.liveLocalRefs, 0) << c.what;
  }
}

}  // namespace
