#include "fake_jni.h"

#include <cstdarg>
#include <cstring>

namespace fakejni {
namespace {

// The table functions receive no Fake, so they find it here; constructing another one redirects
// every table to it.
Fake* gFake = nullptr;  // one fake at a time

Object* obj(jobject o) { return reinterpret_cast<Object*>(o); }
jobject ref(Object* o) { return reinterpret_cast<jobject>(o); }

// Method ids are the addresses of these names.
const char kPutString[] = "put(String,String)";
const char kPutLong[] = "put(String,Long)";
const char kPutBytes[] = "put(String,byte[])";
const char kLongInit[] = "Long(long)";

jclass FindClass(JNIEnv*, const char* name) {
  gFake->check("FindClass");
  if (std::strcmp(name, "com/android/mms/push/PushUtil") == 0) gFake->registrationLookup = gFake->throwingCalls + 1;
  if (!gFake->mayThrow("FindClass")) return nullptr;
  for (const std::string& missing : gFake->missingClasses) {
    if (missing == name) {
      gFake->pending = true;
      return nullptr;
    }
  }
  return reinterpret_cast<jclass>(gFake->make(Object::Class, name));
}

// Class, name and signature must match exactly: put with (Ljava/lang/String;[B)V gives kPutBytes.
// No match leaves an exception pending and returns null, as a JVM does.
jmethodID GetMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  gFake->check("GetMethodID");
  if (!gFake->mayThrow("GetMethodID")) return nullptr;
  std::string c = obj(cls)->text, n = name, s = sig;
  const char* id = nullptr;
  if (c == "android/content/ContentValues" && n == "put") {
    if (s == "(Ljava/lang/String;Ljava/lang/String;)V") id = kPutString;
    if (s == "(Ljava/lang/String;Ljava/lang/Long;)V") id = kPutLong;
    if (s == "(Ljava/lang/String;[B)V") id = kPutBytes;
  } else if (c == "java/lang/Long" && n == "<init>" && s == "(J)V") {
    id = kLongInit;
  }
  if (id == nullptr) gFake->pending = true;
  return reinterpret_cast<jmethodID>(const_cast<char*>(id));
}

jobject NewGlobalRef(JNIEnv*, jobject o) {
  gFake->check("NewGlobalRef");
  ++gFake->liveGlobalRefs;
  // The global reference is the same handle as the local one, and it stays usable after the local
  // one is deleted because deletion frees nothing.
  return o;
}

// The delete functions skip check because JNI allows them while an exception is pending, which is
// when cleanup often runs.
void DeleteGlobalRef(JNIEnv*, jobject) { --gFake->liveGlobalRefs; }
void DeleteLocalRef(JNIEnv*, jobject o) {
  if (o != nullptr) --gFake->liveLocalRefs;
}

jboolean ExceptionCheck(JNIEnv*) { return gFake->pending ? JNI_TRUE : JNI_FALSE; }

jint ThrowNew(JNIEnv*, jclass, const char*) {
  gFake->pending = true;
  return 0;
}

jstring NewStringUTF(JNIEnv*, const char* text) {
  gFake->check("NewStringUTF");
  // A null text returns before mayThrow, so it does not use up a number for failCall.
  if (text == nullptr) return nullptr;
  if (!gFake->mayThrow("NewStringUTF")) return nullptr;
  return reinterpret_cast<jstring>(gFake->make(Object::String, text));
}

jbyteArray NewByteArray(JNIEnv*, jsize n) {
  gFake->check("NewByteArray");
  if (!gFake->mayThrow("NewByteArray")) return nullptr;
  return reinterpret_cast<jbyteArray>(gFake->make(Object::Bytes, std::string(static_cast<size_t>(n), '\0')));
}

void SetByteArrayRegion(JNIEnv*, jbyteArray a, jsize start, jsize n, const jbyte* bytes) {
  gFake->check("SetByteArrayRegion");
  std::memcpy(&obj(a)->text[static_cast<size_t>(start)], bytes, static_cast<size_t>(n));
}

jsize GetArrayLength(JNIEnv*, jarray a) {
  gFake->check("GetArrayLength");
  return static_cast<jsize>(obj(a)->text.size());
}

jbyte* GetByteArrayElements(JNIEnv*, jbyteArray a, jboolean* isCopy) {
  gFake->check("GetByteArrayElements");
  if (!gFake->mayThrow("GetByteArrayElements")) return nullptr;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  // A copy of exactly the array's bytes, so that ASan sees any read past it.
  const std::string& t = obj(a)->text;
  // An empty array gets one element and any other exactly its size, so 5 bytes give a 5-element
  // copy.
  auto* copy = new jbyte[t.size() + (t.empty() ? 1 : 0)];
  std::memcpy(copy, t.data(), t.size());
  ++gFake->elementsHeld;
  return copy;
}

// The mode is ignored and nothing is written back, so changes made to the elements never reach the
// array.
void ReleaseByteArrayElements(JNIEnv*, jbyteArray, jbyte* elements, jint) {
  delete[] elements;
  --gFake->elementsHeld;
}

// The C++ wrapper in jni.h passes its arguments on as a va_list, so this form is the one it
// reaches; the variadic one below forwards here. A wrong constructor is noted, yet an object is
// still returned so that the run goes on.
jobject NewObjectV(JNIEnv*, jclass cls, jmethodID id, va_list args) {
  gFake->check("NewObject");
  if (!gFake->mayThrow("NewObject")) return nullptr;
  if (reinterpret_cast<const char*>(id) != kLongInit || obj(cls)->text != "java/lang/Long") {
    gFake->misuse.push_back("NewObject with a wrong constructor");
  }
  Object* o = gFake->make(Object::Long);
  o->number = va_arg(args, jlong);
  return ref(o);
}

jobject NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  jobject o = NewObjectV(env, cls, id, args);
  va_end(args);
  return o;
}

void CallVoidMethodV(JNIEnv*, jobject target, jmethodID id, va_list args) {
  gFake->check("CallVoidMethod");
  if (!gFake->mayThrow("CallVoidMethod")) return;
  // The arguments come off the list in Java order, key then value, and both are taken before
  // anything is judged.
  auto* key = obj(va_arg(args, jobject));
  auto* value = obj(va_arg(args, jobject));
  if (obj(target)->kind != Object::Values || key == nullptr || key->kind != Object::String) {
    gFake->misuse.push_back("put on a wrong receiver or key");
    return;
  }
  Put p;
  p.key = key->text;
  const char* m = reinterpret_cast<const char*>(id);
  // The method id decides which kind the value must have; a null value fits all three overloads
  // and is recorded as isNull.
  Object::Kind want = m == kPutString ? Object::String : m == kPutLong ? Object::Long : Object::Bytes;
  p.type = m == kPutString ? "String" : m == kPutLong ? "Long" : "byte[]";
  if (value == nullptr) {
    p.isNull = true;
  } else if (value->kind != want) {
    gFake->misuse.push_back("put with a value of the wrong type under " + p.key);
  } else {
    p.text = value->text;
    p.number = value->number;
  }
  // A put that throws is not recorded, so puts holds only those that completed.
  if (p.key == gFake->throwOnPutKey) {
    gFake->pending = true;
    return;
  }
  gFake->puts.push_back(p);
}

void CallVoidMethod(JNIEnv* env, jobject target, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  CallVoidMethodV(env, target, id, args);
  va_end(args);
}

jint RegisterNatives(JNIEnv*, jclass cls, const JNINativeMethod* methods, jint n) {
  gFake->check("RegisterNatives");
  if (gFake->registerFails) {
    gFake->pending = true;
    return -1;
  }
  // A later registration replaces the class name but appends to both lists, which stay parallel:
  // registered[i] describes registeredFns[i].
  gFake->registeredClass = obj(cls)->text;
  for (jint i = 0; i < n; ++i) {
    gFake->registered.push_back(std::string(methods[i].name) + " " + methods[i].signature);
    gFake->registeredFns.push_back(methods[i].fnPtr);
  }
  return 0;
}

jint GetEnv(JavaVM*, void** env, jint version) {
  // On failure env is left untouched, so the caller must go by the return code.
  if (gFake->getEnvFails || version != 0x10004) return JNI_EVERSION;
  *env = gFake->env();
  return JNI_OK;
}

}  // namespace

// Table entries not set here stay null, so a JNI function newly used by the bridge needs its own
// entry.
Fake::Fake() {
  gFake = this;
  table_.FindClass = FindClass;
  table_.GetMethodID = GetMethodID;
  table_.NewGlobalRef = NewGlobalRef;
  table_.DeleteGlobalRef = DeleteGlobalRef;
  table_.DeleteLocalRef = DeleteLocalRef;
  table_.ExceptionCheck = ExceptionCheck;
  table_.ThrowNew = ThrowNew;
  table_.NewStringUTF = NewStringUTF;
  table_.NewByteArray = NewByteArray;
  table_.SetByteArrayRegion = SetByteArrayRegion;
  table_.GetArrayLength = GetArrayLength;
  table_.GetByteArrayElements = GetByteArrayElements;
  table_.ReleaseByteArrayElements = ReleaseByteArrayElements;
  table_.NewObject = NewObject;
  table_.NewObjectV = NewObjectV;
  table_.CallVoidMethod = CallVoidMethod;
  table_.CallVoidMethodV = CallVoidMethodV;
  table_.RegisterNatives = RegisterNatives;
  vmTable_.GetEnv = GetEnv;
  // These point into this object, so a Fake must stay where it was constructed.
  env_.functions = &table_;
  vm_.functions = &vmTable_;
}

Object* Fake::make(Object::Kind kind, std::string text, bool local) {
  // Each record has its own allocation, so its address, which serves as the handle, stays valid
  // when the vector grows.
  objects_.push_back(std::make_unique<Object>(Object{kind, std::move(text), 0}));
  if (local) ++liveLocalRefs;
  return objects_.back().get();
}

bool Fake::mayThrow(const char*) {
  // With failCall 3, two calls pass and the third leaves an exception pending. The count is raised
  // before the comparison, so the first call compares 1 and a failCall of 0 never matches.
  if (++throwingCalls == failCall) {
    pending = true;
    return false;
  }
  return true;
}

// Only takes a note; the call itself still goes ahead.
void Fake::check(const char* what) {
  if (pending) misuse.push_back(std::string(what) + " with an exception pending");
}

// Made for the test and not counted as local, so liveLocalRefs reflects only references the table
// functions handed out.
jobject Fake::newValues() { return ref(make(Object::Values, "values", false)); }

jbyteArray Fake::newArray(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<jbyteArray>(make(Object::Bytes, std::string(bytes.begin(), bytes.end()), false));
}

}  // namespace fakejni
