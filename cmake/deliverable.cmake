# What a build ships: the Debian package of the program for the architecture
# being built, and the tests that the shipped binary is of that architecture.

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
               -DBINARY=$<TARGET_FILE:tavrin>
               "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
               -P ${CMAKE_CURRENT_LIST_DIR}/check_package.cmake)
  set_tests_properties(deliverable.binary deliverable.package PROPERTIES
      ENVIRONMENT "LC_ALL=C.UTF-8"
      TIMEOUT 300)
endif()
