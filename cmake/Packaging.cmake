# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
#   cmake --install <build> --strip [--prefix /usr/local]
#       installs bin/tabconv, its manual page, the copyright file and
#       changelog in share/doc/tabconv (--strip strips the program), and the
#       links expand and unexpand to it in lib/tabconv/gnu, a folder a user
#       puts first on PATH to have tabconv run those commands
#   cd <build> && cpack -G DEB
#       builds tabconv_<version>_<arch>.deb, the program stripped
#
#   -DTABCONV_MAINTAINER="Name <address>"   the package's maintainer
#   -DTABCONV_HOMEPAGE=https://...           its Homepage field (none if empty)
#
# The tests, benchmarks and fuzz targets stay in the build tree.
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

# The links that run tabconv as expand and unexpand, relative so that they
# hold in a staging folder and in the package. Not in bin: coreutils owns
# those names there.
set(TABCONV_GNU_DIR lib/tabconv/gnu)
set(TabconvGnuLinks)
file(RELATIVE_PATH TabconvGnuTarget "/usr/${TABCONV_GNU_DIR}" "/usr/${CMAKE_INSTALL_BINDIR}/tabconv")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/gnu-links")
foreach(Command IN ITEMS expand unexpand)
  file(CREATE_LINK "${TabconvGnuTarget}" "${PROJECT_BINARY_DIR}/gnu-links/${Command}" SYMBOLIC)
  list(APPEND TabconvGnuLinks "${PROJECT_BINARY_DIR}/gnu-links/${Command}")
endforeach()
install(FILES ${TabconvGnuLinks} DESTINATION ${TABCONV_GNU_DIR})

# The package's maintainer and home page, which its copyright file and
# changelog name too.
set(TABCONV_MAINTAINER "tabconv developers <developers@tabconv.invalid>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(TABCONV_HOMEPAGE "" CACHE STRING "Homepage of the Debian package (an http or https URL; none when empty)")
if(NOT TABCONV_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "TABCONV_MAINTAINER must be \"Name <address>\", not \"${TABCONV_MAINTAINER}\"")
endif()
if(NOT TABCONV_HOMEPAGE STREQUAL "" AND NOT TABCONV_HOMEPAGE MATCHES "^https?://[^ ]+$")
  message(FATAL_ERROR "TABCONV_HOMEPAGE must be an http or https URL, not \"${TABCONV_HOMEPAGE}\"")
endif()
# Rewritten only when they change, so the files that name them are made again.
set(TabconvPackageFields "${PROJECT_BINARY_DIR}/docs/package-fields.txt")
set(TabconvFields "${TABCONV_MAINTAINER}\n${TABCONV_HOMEPAGE}\n")
set(TabconvFieldsBefore "")
if(EXISTS "${TabconvPackageFields}")
  file(READ "${TabconvPackageFields}" TabconvFieldsBefore)
endif()
if(NOT TabconvFields STREQUAL TabconvFieldsBefore)
  file(WRITE "${TabconvPackageFields}" "${TabconvFields}")
endif()

# Debian compresses manual pages and changelogs; -n leaves the name and time
# out of the gzip header, so the same text always gives the same bytes.
# Without gzip the files are installed as they are.
find_program(TABCONV_GZIP gzip)
function(TabconvCompressed Plain OutVar)
  if(TABCONV_GZIP)
    add_custom_command(
      OUTPUT "${Plain}.gz"
      COMMAND "${TABCONV_GZIP}" -9nkf "${Plain}"
      DEPENDS "${Plain}"
      VERBATIM)
    set(${OutVar} "${Plain}.gz" PARENT_SCOPE)
  else()
    set(${OutVar} "${Plain}" PARENT_SCOPE)
  endif()
endfunction()

add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/docs/tabconv.1"
  COMMAND "${CMAKE_COMMAND}" -E copy "${TabconvManPageSource}" "${PROJECT_BINARY_DIR}/docs/tabconv.1"
  DEPENDS "${TabconvManPageSource}"
  VERBATIM)
TabconvCompressed("${PROJECT_BINARY_DIR}/docs/tabconv.1" TabconvManPage)

# The Debian changelog and copyright file, made from CHANGELOG.md and LICENSE.
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/docs/changelog"
  COMMAND "${CMAKE_COMMAND}"
    "-DSource=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    "-DOutput=${PROJECT_BINARY_DIR}/docs/changelog"
    -DPackage=tabconv
    "-DVersion=${PROJECT_VERSION}"
    "-DMaintainer=${TABCONV_MAINTAINER}"
    -P "${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake"
          "${TabconvPackageFields}"
  COMMENT "Writing CHANGELOG.md as a Debian changelog"
  VERBATIM)
TabconvCompressed("${PROJECT_BINARY_DIR}/docs/changelog" TabconvChangelog)
set(TabconvCopyright "${PROJECT_BINARY_DIR}/docs/copyright")
add_custom_command(
  OUTPUT "${TabconvCopyright}"
  COMMAND "${CMAKE_COMMAND}"
    "-DSource=${PROJECT_SOURCE_DIR}/LICENSE"
    "-DOutput=${TabconvCopyright}"
    -DPackage=tabconv
    "-DContact=${TABCONV_MAINTAINER}"
    "-DHomepage=${TABCONV_HOMEPAGE}"
    -P "${PROJECT_SOURCE_DIR}/cmake/DebianCopyright.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/cmake/DebianCopyright.cmake"
          "${TabconvPackageFields}"
  COMMENT "Writing LICENSE as a Debian copyright file"
  VERBATIM)

# A page for each command, cross-referenced with tabconv(1).
set(TabconvCommandPages)
foreach(Command IN ITEMS expand unexpand check fix editorconfig)
  set(Page "${PROJECT_BINARY_DIR}/docs/tabconv-${Command}.1")
  add_custom_command(
    OUTPUT "${Page}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/docs/tabconv-${Command}.1" "${Page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/tabconv-${Command}.1"
    VERBATIM)
  TabconvCompressed("${Page}" Installed)
  list(APPEND TabconvCommandPages "${Installed}")
  get_filename_component(InstalledName "${Installed}" NAME)
  list(APPEND TabconvOtherInstalled "${CMAKE_INSTALL_MANDIR}/man1/${InstalledName}")
endforeach()

add_custom_target(tabconv_docs ALL DEPENDS "${TabconvManPage}" ${TabconvCommandPages} "${TabconvChangelog}"
                                           "${TabconvCopyright}")
install(FILES "${TabconvManPage}" ${TabconvCommandPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${TabconvChangelog}" "${TabconvCopyright}" DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TABCONV_TESTS)
  # Installs into a folder of the build tree and runs the installed program.
  get_filename_component(TabconvManPageName "${TabconvManPage}" NAME)
  get_filename_component(TabconvChangelogName "${TabconvChangelog}" NAME)
  add_test(NAME InstallIntoDestdir
    COMMAND "${CMAKE_COMMAND}"
      "-DBuildDir=${PROJECT_BINARY_DIR}"
      "-DConfig=$<CONFIG>"
      "-DWorkDir=${PROJECT_BINARY_DIR}/tests/install"
      "-DBinDir=${CMAKE_INSTALL_BINDIR}"
      "-DManDir=${CMAKE_INSTALL_MANDIR}/man1"
      "-DManPageName=${TabconvManPageName}"
      "-DManPageSource=${TabconvManPageSource}"
      "-DDocDir=${CMAKE_INSTALL_DOCDIR}"
      "-DGnuDir=${TABCONV_GNU_DIR}"
      "-DChangelogName=${TabconvChangelogName}"
      "-DLicenseSource=${PROJECT_SOURCE_DIR}/LICENSE"
      "-DVersion=${PROJECT_VERSION}"
      "-DReadelf=${CMAKE_READELF}"
      "-DOtherFiles=${TabconvOtherInstalled}"
      -P "${PROJECT_SOURCE_DIR}/tests/install/InstallCheck.cmake")

  # CHANGELOG.md as a Debian changelog: a sample, and the forms it refuses.
  foreach(Case IN ITEMS Sample EmptyUnreleasedIsLeftOut NewestReleaseIsNotTheVersion HeadingWithoutDate NoSuchMonth
                        ParagraphInASection ReleaseWithoutChanges UnreleasedAfterARelease NoRelease)
    add_test(NAME DebianChangelog.${Case}
      COMMAND "${CMAKE_COMMAND}"
        -DCase=${Case}
        "-DScript=${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake"
        "-DCaseDir=${PROJECT_SOURCE_DIR}/tests/install/changelog"
        "-DWorkDir=${PROJECT_BINARY_DIR}/tests/changelog/${Case}"
        -P "${PROJECT_SOURCE_DIR}/tests/install/DebianChangelogCheck.cmake")
  endforeach()
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabconv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "tabconv developers")
set(CPACK_PACKAGE_CONTACT "${TABCONV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "expand tabs into spaces, or contract spaces into tabs")
# Lines kept short: the Debian control file shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "tabconv reads one text file and writes another, either expanding every
tab into the spaces that bring the text to the next tab stop, or
contracting runs of spaces that end on a tab stop into tabs. Tab stops
default to every 8 columns, or are given as a list of columns that goes
on at the distance between the last two.

It is written for text with CR LF line ends: a carriage return starts a
line, a line feed does not move the column.

It also runs as expand and unexpand, with the command lines and behaviour
of GNU coreutils' programs: as tabconv expand or tabconv unexpand, or
through the links in /usr/lib/tabconv/gnu, a folder to put first on PATH.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABCONV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TABCONV_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
