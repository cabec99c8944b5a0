# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
#   cmake --install <build> [--prefix /usr/local]   installs bin/tabconv and
#                                                   its manual page
#   cd <build> && cpack -G DEB                      builds tabconv_<version>_<arch>.deb
#
# Only the program and its manual page are installed: the tests, benchmarks
# and fuzz targets stay in the build tree.
include(GNUInstallDirs)

set(TabconvManPageSource "${PROJECT_SOURCE_DIR}/docs/tabconv.1")

# The page carries the version on its .TH line by hand; keep the two in step.
file(STRINGS "${TabconvManPageSource}" TabconvManPageTitle REGEX "^\\.TH ")
string(FIND "${TabconvManPageTitle}" "\"tabconv ${PROJECT_VERSION}\"" TabconvManPageVersionAt)
if(TabconvManPageVersionAt EQUAL -1)
  message(FATAL_ERROR "docs/tabconv.1 does not name version ${PROJECT_VERSION} on its .TH line "
                      "(${TabconvManPageTitle}); write \"tabconv ${PROJECT_VERSION}\" there.")
endif()

# Directories made by the install are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tabconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian compresses manual pages; -n leaves the name and time out of the
# gzip header, so the same page always gives the same bytes.
find_program(TABCONV_GZIP gzip)
if(TABCONV_GZIP)
  set(TabconvManPage "${PROJECT_BINARY_DIR}/docs/tabconv.1.gz")
  add_custom_command(
    OUTPUT "${TabconvManPage}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${TabconvManPageSource}" "${PROJECT_BINARY_DIR}/docs/tabconv.1"
    COMMAND "${TABCONV_GZIP}" -9nf "${PROJECT_BINARY_DIR}/docs/tabconv.1"
    DEPENDS "${TabconvManPageSource}"
    COMMENT "Compressing the manual page"
    VERBATIM)
else()
  set(TabconvManPage "${PROJECT_BINARY_DIR}/docs/tabconv.1")
  add_custom_command(
    OUTPUT "${TabconvManPage}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${TabconvManPageSource}" "${TabconvManPage}"
    DEPENDS "${TabconvManPageSource}"
    VERBATIM)
endif()
add_custom_target(tabconv_manpage ALL DEPENDS "${TabconvManPage}")
install(FILES "${TabconvManPage}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TABCONV_TESTS)
  # Installs into a folder of the build tree and runs the installed program.
  get_filename_component(TabconvManPageName "${TabconvManPage}" NAME)
  add_test(NAME InstallIntoDestdir
    COMMAND "${CMAKE_COMMAND}"
      "-DBuildDir=${PROJECT_BINARY_DIR}"
      "-DConfig=$<CONFIG>"
      "-DWorkDir=${PROJECT_BINARY_DIR}/tests/install"
      "-DBinDir=${CMAKE_INSTALL_BINDIR}"
      "-DManDir=${CMAKE_INSTALL_MANDIR}/man1"
      "-DManPageName=${TabconvManPageName}"
      "-DManPageSource=${TabconvManPageSource}"
      -P "${PROJECT_SOURCE_DIR}/tests/install/InstallCheck.cmake")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabconv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "tabconv maintainers")
set(CPACK_PACKAGE_CONTACT "tabconv maintainers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "expand tabs into spaces, or contract spaces into tabs")
# Lines kept short: the Debian control file shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "tabconv reads one text file and writes another, either expanding every
tab into the spaces that bring the text to the next tab stop, or
contracting runs of spaces that end on a tab stop into tabs. Tab stops
default to every 8 columns, or are given as a list of columns that goes
on at the distance between the last two.

It is written for text with CR LF line ends: a carriage return starts a
line, a line feed does not move the column.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
