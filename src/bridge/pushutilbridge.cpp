// The JNI face of the push parsers: registration at load time and the three
// natives of com.android.mms.push.PushUtil. Everything up to the ordered put
// list is plain code (bridge/document_puts.h); only the registration and the
// application of the puts touch the JVM.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bridge/document_puts.h"
#include "bridge/jni_puts.h"
#include "bridge/mutf8.h"
#include "bridge/platform.h"
#include "common/log.h"
#include "common/mem.h"
#include "wapstack/bridge.h"

namespace wapstack::bridge {

PushUtilJniCache gPushUtilJniCache = {};

namespace {

constexpr jint kJniVersion = 0x10004;  // JNI_VERSION_1_4
constexpr const char* kPushUtilClass = "com/android/mms/push/PushUtil";
constexpr const char* kNativeSignature = "([BILandroid/content/ContentValues;)Z";

// Local references of a put are deleted on every path out of it.
class LocalRef {
 public:
  LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

// A Java String from UTF-8 text of n bytes. Text that is already valid
// modified UTF-8 (nearly all of it) is passed as it is; the rest is
// rewritten first, on the stack when short. Null with an exception pending
// when the JVM is out of memory.
jstring newString(JNIEnv* env, const char* text, size_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (passesUnchanged(bytes, n) && text[n] == '\0') return env->NewStringUTF(text);
  char small[256];
  char* out = nullptr;
  // On a 32-bit handset three times a very long text would wrap around.
  if (n <= (SIZE_MAX - 1) / 3) {
    size_t need = modifiedUtf8Capacity(n);
    out = need <= sizeof small ? small : static_cast<char*>(wapstack::memAlloc(need));
  }
  if (out == nullptr) {
    jclass oom = env->FindClass("java/lang/OutOfMemoryError");
    if (oom != nullptr) {
      env->ThrowNew(oom, "modified UTF-8 text");
      env->DeleteLocalRef(oom);
    }
    return nullptr;
  }
  toModifiedUtf8(bytes, n, out);
  jstring s = env->NewStringUTF(out);
  if (out != small) wapstack::memFree(out);
  return s;
}

bool makePut(JNIEnv* env, jobject values, const push::Put& put) {
  const PushUtilJniCache& cache = gPushUtilJniCache;
  LocalRef key(env, env->NewStringUTF(put.key));
  if (env->ExceptionCheck()) return false;
  jobject raw = nullptr;
  jmethodID method = nullptr;
  switch (put.kind) {
    case push::PutKind::TextBytes: {
      size_t n = put.text != nullptr ? std::strlen(put.text) : 0;
      jbyteArray array = env->NewByteArray(static_cast<jsize>(n));
      if (env->ExceptionCheck() || array == nullptr) return false;
      if (n > 0) {
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(put.text));
      }
      raw = array;
      method = cache.putBytes;
      break;
    }
    case push::PutKind::String:
      if (put.text != nullptr) {
        raw = newString(env, put.text, std::strlen(put.text));
        if (env->ExceptionCheck()) {
          if (raw != nullptr) env->DeleteLocalRef(raw);
          return false;
        }
      }
      method = cache.putString;
      break;
    case push::PutKind::Long:
      raw = pushutilbridge_newLong(env, put.number);
      if (env->ExceptionCheck() || raw == nullptr) {
        if (raw != nullptr) env->DeleteLocalRef(raw);
        return false;
      }
      method = cache.putLong;
      break;
  }
  LocalRef value(env, raw);
  env->CallVoidMethod(values, method, key.get(), value.get());
  return !env->ExceptionCheck();
}

// Runs one native: reads the array, builds the put list with parse and
// applies it. The array's elements are released on every path.
template <class Parse>
jboolean runNative(JNIEnv* env, jbyteArray data, jint length, jobject values, Parse parse) {
  if (data == nullptr || values == nullptr || length < 0) return JNI_FALSE;
  // The parsers read exactly length bytes; never more than the array holds.
  if (length > env->GetArrayLength(data)) return JNI_FALSE;
  jbyte* elements = env->GetByteArrayElements(data, nullptr);
  if (elements == nullptr) return JNI_FALSE;
  bool ok = false;
  {
    DocumentPuts doc;
    if (parse(doc, reinterpret_cast<const uint8_t*>(elements), static_cast<int32_t>(length))) {
      ok = applyPuts(env, values, doc.puts());
    }
  }
  env->ReleaseByteArrayElements(data, elements, JNI_ABORT);
  return ok ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeParseSi(JNIEnv* env, jobject, jbyteArray data, jint length, jobject values) {
  return runNative(env, data, length, values,
                   [](DocumentPuts& d, const uint8_t* p, int32_t n) { return d.parseSi(p, n); });
}

jboolean nativeParseSl(JNIEnv* env, jobject, jbyteArray data, jint length, jobject values) {
  return runNative(env, data, length, values,
                   [](DocumentPuts& d, const uint8_t* p, int32_t n) { return d.parseSl(p, n); });
}

jboolean nativeParseCo(JNIEnv* env, jobject, jbyteArray data, jint length, jobject values) {
  return runNative(env, data, length, values,
                   [](DocumentPuts& d, const uint8_t* p, int32_t n) { return d.parseCoPdu(p, n); });
}

const JNINativeMethod kNatives[] = {
    {const_cast<char*>("nativeParseSi"), const_cast<char*>(kNativeSignature), reinterpret_cast<void*>(nativeParseSi)},
    {const_cast<char*>("nativeParseSl"), const_cast<char*>(kNativeSignature), reinterpret_cast<void*>(nativeParseSl)},
    {const_cast<char*>("nativeParseCo"), const_cast<char*>(kNativeSignature), reinterpret_cast<void*>(nativeParseCo)},
};

jclass globalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (local == nullptr) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

}  // namespace

bool fillJniCache(JNIEnv* env) {
  PushUtilJniCache c = {};
  c.valuesClass = globalClass(env, "android/content/ContentValues");
  if (c.valuesClass == nullptr) return false;
  c.putString = env->GetMethodID(c.valuesClass, "put", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (c.putString != nullptr) c.putLong = env->GetMethodID(c.valuesClass, "put", "(Ljava/lang/String;Ljava/lang/Long;)V");
  if (c.putLong != nullptr) c.putBytes = env->GetMethodID(c.valuesClass, "put", "(Ljava/lang/String;[B)V");
  if (c.putBytes != nullptr) c.longClass = globalClass(env, "java/lang/Long");
  if (c.longClass != nullptr) c.longInit = env->GetMethodID(c.longClass, "<init>", "(J)V");
  if (c.longInit == nullptr) {
    env->DeleteGlobalRef(c.valuesClass);
    if (c.longClass != nullptr) env->DeleteGlobalRef(c.longClass);
    return false;
  }
  gPushUtilJniCache = c;
  return true;
}

bool applyPuts(JNIEnv* env, jobject values, const push::PutList& puts) {
  for (size_t i = 0; i < puts.count; ++i) {
    if (!makePut(env, values, puts.items[i])) return false;
  }
  return true;
}

}  // namespace wapstack::bridge

using wapstack::bridge::gPushUtilJniCache;

extern "C" {

jobject pushutilbridge_newLong(JNIEnv* env, jlong value) {
  return env->NewObject(gPushUtilJniCache.longClass, gPushUtilJniCache.longInit, value);
}

WAPSTACK_API int register_android_wap_pushutilbridge(JNIEnv* env) {
  if (!wapstack::bridge::fillJniCache(env)) return -1;
  return jniRegisterNativeMethods(env, wapstack::bridge::kPushUtilClass, wapstack::bridge::kNatives,
                                  static_cast<int>(sizeof wapstack::bridge::kNatives / sizeof wapstack::bridge::kNatives[0]));
}

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved) {
  (void)reserved;
  JNIEnv* env = nullptr;
  const bool logErrors = wapstack::log_enabled(wapstack::LogLevel::Errors);
  if (vm->GetEnv(reinterpret_cast<void**>(&env), wapstack::bridge::kJniVersion) != JNI_OK) {
    if (logErrors)
      __android_log_print(ANDROID_LOG_ERROR, nullptr,
                          "ERROR: GetEnv failed for register_android_wap_pushutilbridge().\n");
    return -1;
  }
  if (register_android_wap_pushutilbridge(env) < 0) {
    if (logErrors)
      __android_log_print(ANDROID_LOG_ERROR, nullptr,
                          "ERROR: register_android_wap_push_pushutilbridge native registration failed\n");
    return -1;
  }
  return wapstack::bridge::kJniVersion;
}

}  // extern "C"
