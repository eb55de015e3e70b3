# Read by cpack in a cross build (CPACK_PROJECT_CONFIG_FILE), once the
# program is built: the package's Depends line. dpkg-shlibdeps cannot give
# it there, since it looks the program's libraries up in this machine's dpkg
# database, which has no C library of the target's architecture without
# multiarch.
#
# The C++ runtime is linked in, so every library the program names must be
# one of libc6's; the version is the newest of the GLIBC_ symbol versions
# it needs, as Debian's symbols file of libc6 maps them (a native build's
# dpkg-shlibdeps gives the same line).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
execute_process(COMMAND ${CPACK_TARVEX_OBJDUMP} -p ${CPACK_TARVEX_PROGRAM}
                OUTPUT_VARIABLE tarvex_headers RESULT_VARIABLE tarvex_failed ERROR_VARIABLE tarvex_error)
if(tarvex_failed)
  message(FATAL_ERROR "${CPACK_TARVEX_OBJDUMP} -p ${CPACK_TARVEX_PROGRAM}: ${tarvex_error}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" tarvex_needed "${tarvex_headers}")
foreach(entry ${tarvex_needed})
  string(REGEX REPLACE "NEEDED +" "" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|libpthread\\.so\\.0|libdl\\.so\\.2|librt\\.so\\.1|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "${CPACK_TARVEX_PROGRAM} needs ${library}, which is not libc6's: the package's Depends "
                        "(cmake/debian-depends.cmake) must name the package that brings it")
  endif()
endforeach()
string(REGEX MATCHALL "GLIBC_[0-9][0-9.]*" tarvex_versions "${tarvex_headers}")
set(tarvex_newest 0)
foreach(version ${tarvex_versions})
  string(REPLACE "GLIBC_" "" version "${version}")
  if(version VERSION_GREATER tarvex_newest)
    set(tarvex_newest ${version})
  endif()
endforeach()
if(tarvex_newest STREQUAL "0")
  message(FATAL_ERROR "${CPACK_TARVEX_PROGRAM} names no GLIBC_ symbol version: ${tarvex_headers}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${tarvex_newest})")
