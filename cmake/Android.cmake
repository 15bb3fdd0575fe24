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
# WAPSTACK_ANDROID_PLATFORM off Android is the platform build on the host,
# against Debian's builds of the platform's own liblog and libnativehelper
# (android-liblog-dev, android-libnativehelper-dev): the Android-only code is
# then compiled, linked and run by the tests (scripts/test.sh, build-android).
# docs/android.md walks through the builds.
set(WAPSTACK_PLATFORM_LIBS "")
set(WAPSTACK_PLATFORM_DEFINITIONS "")
set(WAPSTACK_PLATFORM_INCLUDE_DIRS "")
if(ANDROID)
  list(APPEND WAPSTACK_PLATFORM_LIBS log)
  if(WAPSTACK_ANDROID_PLATFORM)
    list(APPEND WAPSTACK_PLATFORM_LIBS nativehelper)
    list(APPEND WAPSTACK_PLATFORM_DEFINITIONS WAPSTACK_ANDROID_PLATFORM)
  endif()
elseif(WAPSTACK_ANDROID_PLATFORM)
  # Headers under <include>/android (android/log.h, nativehelper/JNIHelp.h),
  # libraries in <libdir>/android.
  find_path(WAPSTACK_ANDROID_INCLUDE_DIR NAMES android/log.h nativehelper/JNIHelp.h PATH_SUFFIXES android)
  find_library(WAPSTACK_LIBLOG NAMES log PATH_SUFFIXES android)
  find_library(WAPSTACK_LIBNATIVEHELPER NAMES nativehelper PATH_SUFFIXES android)
  if(NOT WAPSTACK_ANDROID_INCLUDE_DIR OR NOT EXISTS ${WAPSTACK_ANDROID_INCLUDE_DIR}/nativehelper/JNIHelp.h
     OR NOT WAPSTACK_LIBLOG OR NOT WAPSTACK_LIBNATIVEHELPER)
    message(FATAL_ERROR "WAPSTACK_ANDROID_PLATFORM off Android needs the host builds of liblog and "
                        "libnativehelper (Debian: android-liblog-dev android-libnativehelper-dev)")
  endif()
  list(APPEND WAPSTACK_PLATFORM_LIBS ${WAPSTACK_LIBNATIVEHELPER} ${WAPSTACK_LIBLOG})
  list(APPEND WAPSTACK_PLATFORM_DEFINITIONS WAPSTACK_ANDROID_PLATFORM)
  # jni.h is the platform's own, beside JNIHelp.h, as in the Android tree:
  # libnativehelper's headers are written against it, not against a JDK's.
  set(WAPSTACK_PLATFORM_INCLUDE_DIRS ${WAPSTACK_ANDROID_INCLUDE_DIR} ${WAPSTACK_ANDROID_INCLUDE_DIR}/nativehelper)
  message(STATUS "wapstack: Android platform build on the host (${WAPSTACK_LIBLOG}, ${WAPSTACK_LIBNATIVEHELPER})")
endif()
