# The Android switch: the one place where a handset build differs. The NDK's
# toolchain file sets ANDROID.
#  - Diagnostics go to liblog (src/common/log.cpp), linked in every Android
#    build; the bridge's load errors go there too.
#  - The bridge registers its natives with its own jniRegisterNativeMethods
#    over RegisterNatives (src/bridge/platform.cpp): the NDK has no
#    libnativehelper. A platform build (inside the Android source tree, where
#    libnativehelper exists) sets WAPSTACK_ANDROID_PLATFORM and uses the
#    platform's.
#  - The shared library keeps the plain name libwapstack.so (top CMakeLists).
# docs/android.md walks through the build.
set(WAPSTACK_PLATFORM_LIBS "")
set(WAPSTACK_PLATFORM_DEFINITIONS "")
if(ANDROID)
  list(APPEND WAPSTACK_PLATFORM_LIBS log)
  if(WAPSTACK_ANDROID_PLATFORM)
    list(APPEND WAPSTACK_PLATFORM_LIBS nativehelper)
    list(APPEND WAPSTACK_PLATFORM_DEFINITIONS WAPSTACK_ANDROID_PLATFORM)
  endif()
elseif(WAPSTACK_ANDROID_PLATFORM)
  message(FATAL_ERROR "WAPSTACK_ANDROID_PLATFORM needs an Android toolchain (ANDROID is not set)")
endif()
