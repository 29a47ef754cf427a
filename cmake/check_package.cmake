# Builds the Debian package from a configured build directory and checks its
# control fields and contents, then runs the packaged program once.
# Inputs: CPACK (the cpack program), CPACK_CONFIG, OUT_DIR (scratch, emptied
# first), DEB_FILE, DEB_ARCH, BINARY (the built program the packaged one must
# behave like), EMULATOR (what runs the build's programs; empty when they run
# natively).
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(COMMAND "${CPACK}" --config "${CPACK_CONFIG}" -B "${OUT_DIR}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
set(deb "${OUT_DIR}/${DEB_FILE}")
if(NOT status EQUAL 0 OR NOT EXISTS "${deb}")
  message(FATAL_ERROR "cpack did not make ${DEB_FILE}:\n${log}")
endif()

function(control_field name out)
  execute_process(COMMAND dpkg-deb -f "${deb}" ${name}
                  OUTPUT_VARIABLE value RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -f ${DEB_FILE} ${name} failed")
  endif()
  message(STATUS "${name}: ${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

control_field(Package package)
control_field(Architecture architecture)
control_field(Depends depends)
control_field(Maintainer maintainer)
control_field(Description description)
if(NOT package STREQUAL "tavrin" OR NOT architecture STREQUAL "${DEB_ARCH}")
  message(FATAL_ERROR "${DEB_FILE}: Package \"${package}\", Architecture \"${architecture}\"")
endif()
foreach(runtime libqt5core5a libqt5network5)
  if(NOT depends MATCHES "(^|, )${runtime}( |,|$)")
    message(FATAL_ERROR "${DEB_FILE}: Depends \"${depends}\" lacks ${runtime}")
  endif()
endforeach()
if(maintainer STREQUAL "" OR description STREQUAL "")
  message(FATAL_ERROR "${DEB_FILE}: Maintainer or Description is empty")
endif()

execute_process(COMMAND dpkg-deb -c "${deb}" OUTPUT_VARIABLE contents)
if(NOT contents MATCHES "[ \t]\\./usr/bin/tavrin\n")
  message(FATAL_ERROR "${DEB_FILE} does not hold ./usr/bin/tavrin:\n${contents}")
endif()

# The packaged program is stripped; it must still answer exactly as the built one.
set(root "${OUT_DIR}/root")
execute_process(COMMAND dpkg-deb -x "${deb}" "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x ${DEB_FILE} failed")
endif()

function(run_help program out)
  execute_process(COMMAND ${EMULATOR} "${program}" help
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status TIMEOUT 30)
  set(${out} "status ${status}\nstdout:\n${stdout}\nstderr:\n${stderr}" PARENT_SCOPE)
endfunction()
run_help("${BINARY}" built)
run_help("${root}/usr/bin/tavrin" packaged)
if(NOT built STREQUAL packaged OR NOT built MATCHES "^status 0\n")
  message(FATAL_ERROR "tavrin help differs between build and package:\nbuilt: ${built}\npackaged: ${packaged}")
endif()
