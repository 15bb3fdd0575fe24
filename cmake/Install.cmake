# Install rules: the public headers, libwapstack.so (SONAME libwapstack.so.0)
# and libwapstack.a, the wap tool and its manual page, the CMake package
# (find_package(wapstack): wapstack::wapstack, wapstack::wapstack_static),
# wapstack.pc, and the licence (Apache-2.0) in share/doc/wapstack. Every installed file finds the others relative to itself, so
# `cmake --install BUILD --prefix DIR` works for any DIR.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WAPSTACK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wapstack)
set(WAPSTACK_LICENSE Apache-2.0)  # SPDX identifier of LICENSE
set(WAPSTACK_LICENSE_DIR ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${WAPSTACK_LICENSE_DIR})

install(TARGETS wapstack_shared wapstack_static EXPORT wapstackTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${WAPSTACK_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wapstack)

install(EXPORT wapstackTargets NAMESPACE wapstack:: DESTINATION ${WAPSTACK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wapstackConfig.cmake.in
  ${PROJECT_BINARY_DIR}/wapstackConfig.cmake INSTALL_DESTINATION ${WAPSTACK_CMAKE_DIR}
  PATH_VARS WAPSTACK_LICENSE_DIR)
# The SONAME's major number is the compatibility promise.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wapstackConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wapstackConfig.cmake ${PROJECT_BINARY_DIR}/wapstackConfigVersion.cmake
  DESTINATION ${WAPSTACK_CMAKE_DIR})

# wapstack.pc: the prefix is found from the file's own place (${pcfiledir})
# unless the library folder was given as an absolute path.
function(wapstack_pc_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(WAPSTACK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(WAPSTACK_PC_PREFIX "\${pcfiledir}/${up}")
endif()
wapstack_pc_dir(WAPSTACK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
wapstack_pc_dir(WAPSTACK_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
# A static link (pkg-config --static) needs what the archive leaves open.
set(WAPSTACK_PC_LIBS_PRIVATE "")
foreach(lib IN LISTS WAPSTACK_PLATFORM_LIBS WAPSTACK_CXX_RUNTIME_LIBS)
  if(lib MATCHES "^-" OR IS_ABSOLUTE "${lib}")
    string(APPEND WAPSTACK_PC_LIBS_PRIVATE " ${lib}")
  else()
    string(APPEND WAPSTACK_PC_LIBS_PRIVATE " -l${lib}")
  endif()
endforeach()
string(STRIP "${WAPSTACK_PC_LIBS_PRIVATE}" WAPSTACK_PC_LIBS_PRIVATE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wapstack.pc.in ${PROJECT_BINARY_DIR}/wapstack.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wapstack.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET wap)
  install(TARGETS wap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(WAPSTACK_MANPAGE)
    install(FILES ${WAPSTACK_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
