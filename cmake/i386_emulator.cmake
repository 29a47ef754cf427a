# Chooses how the programs of the 32-bit build run on this machine: natively,
# or under qemu-i386 where the kernel refuses 32-bit programs. The choice is
# CMAKE_CROSSCOMPILING_EMULATOR, which test discovery, the unit tests and the
# end-to-end tests all go through.
#
# The environment variable TAVRIN_I386_EMULATOR forces it: "none" runs
# natively, "qemu-i386" or a path to it runs everything under the emulator.
# Unset, a tiny program built here decides. Each configure run chooses again.

set(choice "$ENV{TAVRIN_I386_EMULATOR}")

function(find_emulator name out)
  if(IS_ABSOLUTE "${name}")
    set(found "${name}")
  else()
    find_program(found NAMES "${name}" NO_CACHE)
  endif()
  if(NOT found OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${name} not found: install Debian's qemu-user (scripts/setup does)")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Whether a program of this build's architecture runs here.
function(runs_natively out)
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/i386-probe")
  file(WRITE "${dir}/probe.cpp" "int main() { return 0; }\n")
  try_compile(built "${dir}/build" SOURCES "${dir}/probe.cpp"
              COPY_FILE "${dir}/probe" OUTPUT_VARIABLE log)
  if(NOT built)
    message(FATAL_ERROR "cannot build a 32-bit x86 program:\n${log}")
  endif()
  execute_process(COMMAND "${dir}/probe" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(status STREQUAL "0")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(choice STREQUAL "none")
  runs_natively(native)
  if(NOT native)
    message(FATAL_ERROR "TAVRIN_I386_EMULATOR=none, but this kernel does not run 32-bit programs: "
                        "unset it or set it to qemu-i386")
  endif()
  set(emulator "")
  set(how "native (TAVRIN_I386_EMULATOR=none)")
elseif(NOT choice STREQUAL "")
  find_emulator("${choice}" emulator)
  set(how "under qemu-i386 (TAVRIN_I386_EMULATOR=${choice})")
else()
  runs_natively(native)
  if(native)
    set(emulator "")
    set(how "native")
  else()
    find_emulator(qemu-i386 emulator)
    set(how "under qemu-i386 (this kernel does not run 32-bit programs)")
  endif()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator}")
message(STATUS "i386 programs run ${how}")

# Tests discovered under the other choice name the wrong runner: relinking the
# unit tests discovers them again.
if(DEFINED CACHE{TAVRIN_TEST_RUNNER} AND NOT "${TAVRIN_TEST_RUNNER}" STREQUAL "${emulator}")
  file(REMOVE "${CMAKE_BINARY_DIR}/tests/tavrin_unit")
endif()
set(TAVRIN_TEST_RUNNER "${emulator}" CACHE INTERNAL "What runs the programs of this build")
set(TAVRIN_TEST_RUNNER_HOW "${how}" CACHE INTERNAL "How the programs of this build run")
