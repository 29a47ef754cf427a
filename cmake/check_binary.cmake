# Checks that a built program is of the expected architecture and that the
# dynamic loader resolves its Qt libraries from that architecture's library tree.
# Inputs: BINARY, ELF_PATTERN (regex for `file -b`), LIBDIR (e.g. /usr/lib/i386-linux-gnu),
# EMULATOR (what runs the build's programs; empty when they run natively).
execute_process(COMMAND file -b ${BINARY}
                OUTPUT_VARIABLE kind RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT kind MATCHES "${ELF_PATTERN}")
  message(FATAL_ERROR "${BINARY}: file says \"${kind}\", expected a match of \"${ELF_PATTERN}\"")
endif()
message(STATUS "file: ${kind}")

# ldd runs the program's own loader, which the kernel may refuse to run; then
# the loader named in the program runs under the emulator and lists the same.
if(EMULATOR)
  execute_process(COMMAND readelf -l ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "program interpreter: ([^]\n]+)]")
    message(FATAL_ERROR "${BINARY}: readelf names no program interpreter:\n${headers}")
  endif()
  set(list_links ${EMULATOR} ${CMAKE_MATCH_1} --list ${BINARY})
else()
  set(list_links ldd ${BINARY})
endif()
execute_process(COMMAND ${list_links}
                OUTPUT_VARIABLE links RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR links MATCHES "not found")
  message(FATAL_ERROR "${BINARY}: ${list_links} failed or misses a library:\n${links}")
endif()

# /lib is a link to /usr/lib on Debian, and Qt may come from a hardware-capability
# subdirectory (sse2/), so the resolved real path is what is compared.
get_filename_component(libdir_real "${LIBDIR}" REALPATH)
foreach(library libQt5Core.so.5 libQt5Network.so.5)
  if(NOT links MATCHES "[\t ]${library} => ([^ \t\n]+)")
    message(FATAL_ERROR "${BINARY} does not link ${library}:\n${links}")
  endif()
  set(resolved "${CMAKE_MATCH_1}")
  get_filename_component(resolved_real "${resolved}" REALPATH)
  string(FIND "${resolved_real}" "${libdir_real}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${library} resolves to ${resolved} (${resolved_real}), not under ${LIBDIR}")
  endif()
  message(STATUS "${library} => ${resolved_real}")
endforeach()
