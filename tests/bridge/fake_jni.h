// A small stand-in for the JVM's function tables, enough for the bridge:
// objects are records owned by the fake, local references are counted, a
// chosen call can be made to fail with an exception, and any call made
// while an exception is pending (other than the few JNI allows) is noted.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace fakejni {

struct Object {
  enum Kind { Class, String, Bytes, Long, Values, Throwable } kind;
  std::string text;  // class name, string bytes, or byte array contents
  int64_t number = 0;
};

struct Put {
  std::string key;
  std::string type;  // "String", "Long" or "byte[]"
  bool isNull = false;
  std::string text;  // String and byte[] values
  int64_t number = 0;
};

class Fake {
 public:
  Fake();
  JNIEnv* env() { return &env_; }
  JavaVM* vm() { return &vm_; }

  // Makes the n-th call (1-based) of those that can throw fail; 0 never.
  int failCall = 0;
  bool getEnvFails = false;
  std::vector<std::string> missingClasses;
  bool registerFails = false;
  std::string throwOnPutKey;  // put under this key throws

  jobject newValues();
  jbyteArray newArray(const std::vector<uint8_t>& bytes);

  // What happened.
  int throwingCalls = 0;
  int registrationLookup = 0;  // the number of the call that looked up PushUtil
  int liveLocalRefs = 0;
  int liveGlobalRefs = 0;
  int elementsHeld = 0;
  bool pending = false;
  std::vector<std::string> misuse;  // calls made with an exception pending
  std::vector<Put> puts;
  std::string registeredClass;
  std::vector<std::string> registered;  // "name signature"
  std::vector<void*> registeredFns;

  // Internal: used by the table's functions.
  Object* make(Object::Kind kind, std::string text = {}, bool local = true);
  bool mayThrow(const char* what);  // false when this call is made to fail
  void check(const char* what);     // notes misuse when an exception is pending

 private:
  // The function tables by the type of the pointers to them: a JDK's jni.h
  // and the Android platform's name these structures differently.
  std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>> table_{};
  std::remove_const_t<std::remove_pointer_t<decltype(JavaVM::functions)>> vmTable_{};
  JNIEnv env_{};
  JavaVM vm_{};
  std::vector<std::unique_ptr<Object>> objects_;
};

}  // namespace fakejni
