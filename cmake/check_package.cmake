# Builds the Debian package from a configured build directory and checks its
# control fields and contents, runs the packaged program once, has lintian
# judge the package, and checks its changelog, copyright file and manual page
# against the program.
# Inputs: CPACK (the cpack program), CPACK_CONFIG, OUT_DIR (scratch, emptied
# first), DEB_FILE, DEB_ARCH, VERSION (the project's), BINARY (the built
# program the packaged one must behave like), EMULATOR (what runs the build's
# programs; empty when they run natively).
cmake_minimum_required(VERSION 3.16)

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
control_field(Version version)
control_field(Architecture architecture)
control_field(Depends depends)
control_field(Maintainer maintainer)
control_field(Description description)
if(NOT package STREQUAL "tavrin" OR NOT version STREQUAL "${VERSION}"
   OR NOT architecture STREQUAL "${DEB_ARCH}")
  message(FATAL_ERROR "${DEB_FILE}: Package \"${package}\", Version \"${version}\", "
                      "Architecture \"${architecture}\"")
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
foreach(file usr/bin/tavrin usr/share/doc/tavrin/copyright usr/share/doc/tavrin/changelog.gz
        usr/share/man/man1/tavrin.1.gz)
  string(REPLACE "." "\\." pattern "${file}")
  if(NOT contents MATCHES "[ \t]\\./${pattern}\n")
    message(FATAL_ERROR "${DEB_FILE} does not hold ./${file}:\n${contents}")
  endif()
endforeach()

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

# The program's banner names its version and its copyright notice, which the
# changelog and the copyright file must repeat.
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT packaged MATCHES "V${version_pattern}\n")
  message(FATAL_ERROR "the banner does not name version ${VERSION}:\n${packaged}")
endif()
if(NOT packaged MATCHES "(Copyright \\(C\\) ([^.\n]+)\\. All rights reserved\\. http://[^ \n]+)")
  message(FATAL_ERROR "the banner carries no copyright notice:\n${packaged}")
endif()
set(notice "${CMAKE_MATCH_1}")
set(holder "${CMAKE_MATCH_2}")

function(require_program name out)
  find_program(found NAMES ${name} NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR "${name} not found: scripts/setup installs it")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
require_program(lintian lintian)
require_program(dpkg-parsechangelog dpkg_parsechangelog)
require_program(gzip gzip)
require_program(groff groff)
require_program(mandoc mandoc)

# What lintian may still say, each for a reason; any other tag, of any level,
# fails. hardening-no-fortify-functions: the build defines _FORTIFY_SOURCE=2,
# which lintian sees only by checked calls in the binary, and the compiler
# proves the program's fortifiable calls in bounds, so it checks none at run
# time. copyright-without-copyright-notice is overridden in the package: the
# holder's notice names no year.
set(accepted_tags
    "I: tavrin: hardening-no-fortify-functions [usr/bin/tavrin]"
    "O: tavrin: copyright-without-copyright-notice")
execute_process(COMMAND "${lintian}" --display-info --display-experimental --pedantic
                        --show-overrides --tag-display-limit 0 "${deb}"
                OUTPUT_VARIABLE report ERROR_VARIABLE lintian_errors RESULT_VARIABLE status
                TIMEOUT 480)
# 1 only says that tags were found, which the lines below judge.
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "lintian failed on ${DEB_FILE} (${status}):\n${report}${lintian_errors}")
endif()
message(STATUS "lintian:\n${report}")
string(REPLACE "\n" ";" report_lines "${report}")
foreach(line IN LISTS report_lines)
  # N: lines are the notes that go with an override.
  if(line MATCHES "^[A-Z]: " AND NOT line MATCHES "^N: " AND NOT line IN_LIST accepted_tags)
    message(FATAL_ERROR "lintian on ${DEB_FILE}: ${line}\n${report}")
  endif()
endforeach()

# Writes the packaged file, inflated, to destination and reads it into out.
function(inflated file destination out)
  execute_process(COMMAND "${gzip}" -dc "${root}/${file}"
                  OUTPUT_FILE "${destination}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DEB_FILE}: gzip cannot read ${file}")
  endif()
  file(READ "${destination}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

inflated(usr/share/doc/tavrin/changelog.gz "${OUT_DIR}/changelog" changelog)
foreach(field Source Version)
  execute_process(COMMAND "${dpkg_parsechangelog}" -l "${OUT_DIR}/changelog" -S ${field}
                  OUTPUT_VARIABLE value ERROR_VARIABLE errors RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "dpkg-parsechangelog cannot read the changelog:\n${errors}${changelog}")
  endif()
  set(changelog_${field} "${value}")
endforeach()
if(NOT changelog_Source STREQUAL "tavrin" OR NOT changelog_Version STREQUAL "${VERSION}")
  message(FATAL_ERROR "the changelog is of ${changelog_Source} ${changelog_Version}, "
                      "not of tavrin ${VERSION}")
endif()

file(READ "${root}/usr/share/doc/tavrin/copyright" copyright)
string(FIND "${copyright}" "${notice}" notice_at)
if(NOT copyright MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
   OR NOT copyright MATCHES "\nCopyright: ${holder}\n" OR notice_at LESS 0)
  message(FATAL_ERROR "the copyright file is not machine-readable with the holder ${holder} "
                      "and the notice \"${notice}\":\n${copyright}")
endif()

# The manual page: free of groff's and mandoc's warnings, and its options are
# the help's.
set(page_file "${OUT_DIR}/tavrin.1")
inflated(usr/share/man/man1/tavrin.1.gz "${page_file}" page)
execute_process(COMMAND "${groff}" -man -Tutf8 -K utf8 -ww -z "${page_file}"
                OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww warns of the manual page:\n${warnings}")
endif()
execute_process(COMMAND "${mandoc}" -T lint -W warning "${page_file}"
                OUTPUT_VARIABLE lint ERROR_VARIABLE lint RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT lint STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint warns of the manual page:\n${lint}")
endif()

function(sorted_letters text pattern out)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  set(letters "")
  foreach(match IN LISTS found)
    string(REGEX REPLACE ".*-([A-Za-z]).*" "\\1" letter "${match}")
    list(APPEND letters "${letter}")
  endforeach()
  list(REMOVE_DUPLICATES letters)
  list(SORT letters)
  set(${out} "${letters}" PARENT_SCOPE)
endfunction()
# The help's forms, such as "Tavrin -h [ip地址] -p [端口号] ...".
sorted_letters("${packaged}" " -[A-Za-z] " help_options)
# The page's option list: each ".TP" of OPTIONS, tagged ".B \-x" or ".BI \-x ...".
set(heading "\n.SH OPTIONS\n")
string(FIND "${page}" "${heading}" start)
if(start LESS 0)
  message(FATAL_ERROR "the manual page has no OPTIONS section")
endif()
string(LENGTH "${heading}" heading_length)
math(EXPR start "${start} + ${heading_length} - 1")
string(SUBSTRING "${page}" ${start} -1 options_section)
string(FIND "${options_section}" "\n.SH " end)
string(SUBSTRING "${options_section}" 0 ${end} options_section)
sorted_letters("${options_section}" "\n\\.TP\n\\.BI? \\\\-[A-Za-z]" page_options)
message(STATUS "options of the help: ${help_options}; of the manual page: ${page_options}")
if(help_options STREQUAL "" OR NOT help_options STREQUAL page_options)
  message(FATAL_ERROR "the manual page lists the options \"${page_options}\", "
                      "the help \"${help_options}\"")
endif()
