# What a build ships: the Debian package of the program for the architecture
# being built, with its copyright file, changelog and manual page, and the
# tests of the shipped binary and package.

# Debian's architecture name and what `file` says of a program built for it.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(TAVRIN_DEB_ARCH i386)
  set(TAVRIN_ELF_PATTERN "^ELF 32-bit LSB [a-z ]*executable, Intel 80386,")
elseif(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "x86_64-linux-gnu")
  set(TAVRIN_DEB_ARCH amd64)
  set(TAVRIN_ELF_PATTERN "^ELF 64-bit LSB [a-z ]*executable, x86-64,")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Tavrin developers")
set(CPACK_PACKAGE_CONTACT "Tavrin developers <tavrin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client and test tool for an SMS gateway server")
# Debian shows the long description as it is: lines kept under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Sends text messages through the HTTP interface of an SMS gateway server,"
    "reads the messages it has received, and scans the local networks for"
    "gateway servers and the state of their modems.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the runtime packages (Qt 5 Core and Network among them)
# of the architecture the binary was built for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TAVRIN_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TAVRIN_DEB_ARCH})
endif()
include(CPack)

# Debian's tools strip debugging symbols and the compilers' .comment notes;
# CPack's strip leaves the notes, so they go here, from every installed copy.
install(CODE "
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tavrin>\")
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${installed}\"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"objcopy could not remove .comment from \${installed}\")
  endif()")

# The manual page states this build's settings. roff reads a backslash as an
# escape, would show a plain "-" as a hyphen and could break the line at a space.
string(REPLACE "\\" "\\e" man_password "${TAVRIN_DEFAULT_PASSWORD}")
string(REPLACE "-" "\\-" man_password "${man_password}")
string(REPLACE " " "\\ " man_password "${man_password}")
if(man_password STREQUAL "")
  set(TAVRIN_MAN_PASSWORD "the empty password")
else()
  set(TAVRIN_MAN_PASSWORD "\\fB${man_password}\\fP")
endif()
if(TAVRIN_ANSI_COLOR)
  set(TAVRIN_MAN_COLOUR "\\fBon\\fP")
else()
  set(TAVRIN_MAN_COLOUR "\\fBoff\\fP")
endif()

# Compressed as Debian wants them: the most, and without name or time.
set(TAVRIN_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TAVRIN_PACKAGING_DIR}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tavrin.1.in ${TAVRIN_PACKAGING_DIR}/tavrin.1 @ONLY)
foreach(document changelog tavrin.1)
  execute_process(COMMAND gzip -9 -n -c ${document}
                  WORKING_DIRECTORY ${TAVRIN_PACKAGING_DIR}
                  OUTPUT_FILE ${TAVRIN_PACKAGING_DIR}/${document}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${TAVRIN_PACKAGING_DIR}/${document}")
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TAVRIN_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TAVRIN_PACKAGING_DIR}/tavrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tavrin)

if(TAVRIN_BUILD_TESTS AND TAVRIN_DEB_ARCH)
  enable_testing()
  add_test(NAME deliverable.binary
           COMMAND ${CMAKE_COMMAND}
               -DBINARY=$<TARGET_FILE:tavrin>
               -DELF_PATTERN=${TAVRIN_ELF_PATTERN}
               -DLIBDIR=/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
               "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
               -P ${CMAKE_CURRENT_LIST_DIR}/check_binary.cmake)
  add_test(NAME deliverable.package
           COMMAND ${CMAKE_COMMAND}
               -DCPACK=${CMAKE_CPACK_COMMAND}
               -DCPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
               -DOUT_DIR=${CMAKE_BINARY_DIR}/package-check
               -DDEB_FILE=tavrin_${PROJECT_VERSION}_${TAVRIN_DEB_ARCH}.deb
               -DDEB_ARCH=${TAVRIN_DEB_ARCH}
               -DVERSION=${PROJECT_VERSION}
               -DBINARY=$<TARGET_FILE:tavrin>
               "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
               -P ${CMAKE_CURRENT_LIST_DIR}/check_package.cmake)
  set_tests_properties(deliverable.binary deliverable.package PROPERTIES
      ENVIRONMENT "LC_ALL=C.UTF-8"
      TIMEOUT 300)
  # cpack and lintian each take a minute and more on a busy machine.
  set_tests_properties(deliverable.package PROPERTIES TIMEOUT 600)
endif()
