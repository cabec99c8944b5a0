# SPDX-License-Identifier: MIT
# Installs a build with --strip into a DESTDIR folder under WorkDir with the
# prefix /usr/local, checks that exactly the program (stripped), its manual
# page (unchanged), the copyright file (the licence of LICENSE) and the
# changelog (this version's) arrive, and runs the installed program once on
# a small file. Everything it writes stays under WorkDir, which is removed
# when all is well and kept for a look when something is wrong.
#
#   cmake -DBuildDir=<build> [-DConfig=Release] -DWorkDir=<folder in the build>
#         -DBinDir=bin -DManDir=share/man/man1 -DManPageName=tabconv.1.gz
#         -DManPageSource=<source>/docs/tabconv.1 -DDocDir=share/doc/tabconv
#         -DChangelogName=changelog.gz -DLicenseSource=<source>/LICENSE
#         [-DGnuDir=lib/tabconv/gnu] [-DOtherFiles=a;b]
#         -DVersion=1.0.0 -DReadelf=readelf -P InstallCheck.cmake
#
# OtherFiles: the other files the install puts under the prefix
# (completions, command pages), relative to it.

foreach(Name IN ITEMS BuildDir WorkDir BinDir ManDir ManPageName ManPageSource DocDir ChangelogName
                      LicenseSource Version Readelf)
  if("${${Name}}" STREQUAL "")
    message(FATAL_ERROR "InstallCheck.cmake needs -D${Name}=...")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${WorkDir}")
  message(FATAL_ERROR "WorkDir must be an absolute path, not ${WorkDir}")
endif()

set(Prefix /usr/local)
set(DestDir "${WorkDir}/destdir")
set(RunDir "${WorkDir}/run")
file(REMOVE_RECURSE "${WorkDir}")

# The install itself.
set(ConfigArgs)
if(NOT "${Config}" STREQUAL "")
  set(ConfigArgs --config "${Config}")
endif()
set(ENV{DESTDIR} "${DestDir}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BuildDir}" --prefix "${Prefix}" --strip ${ConfigArgs}
  RESULT_VARIABLE Result
  OUTPUT_VARIABLE Output
  ERROR_VARIABLE Output)
unset(ENV{DESTDIR})
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${Result}):\n${Output}")
endif()

# Exactly the program, its page and its two documents, nothing else (no
# tests, no libraries).
cmake_path(ABSOLUTE_PATH BinDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE ProgramPath)
cmake_path(ABSOLUTE_PATH ManDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE ManPath)
cmake_path(ABSOLUTE_PATH DocDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE DocPath)
set(Program "${DestDir}${ProgramPath}/tabconv")
set(ManPage "${DestDir}${ManPath}/${ManPageName}")
set(Copyright "${DestDir}${DocPath}/copyright")
set(Changelog "${DestDir}${DocPath}/${ChangelogName}")
file(GLOB_RECURSE Installed LIST_DIRECTORIES false "${DestDir}/*")
set(Expected "${Program}" "${ManPage}" "${Copyright}" "${Changelog}")
foreach(Other IN LISTS OtherFiles)
  list(APPEND Expected "${DestDir}${Prefix}/${Other}")
endforeach()
# The links that run it as expand and unexpand, when asked for.
set(GnuLinks)
if(NOT "${GnuDir}" STREQUAL "")
  cmake_path(ABSOLUTE_PATH GnuDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE GnuPath)
  set(GnuLinks "${DestDir}${GnuPath}/expand" "${DestDir}${GnuPath}/unexpand")
  list(APPEND Expected ${GnuLinks})
endif()
list(SORT Installed)
list(SORT Expected)
if(NOT "${Installed}" STREQUAL "${Expected}")
  string(REPLACE ";" "\n  " InstalledLines "${Installed}")
  string(REPLACE ";" "\n  " ExpectedLines "${Expected}")
  message(FATAL_ERROR "installed files:\n  ${InstalledLines}\nexpected:\n  ${ExpectedLines}")
endif()

# The text of an installed file, compressed or not.
function(ReadInstalled Path OutVar)
  if(Path MATCHES "\\.gz$")
    find_program(Gzip gzip REQUIRED)
    execute_process(
      COMMAND "${Gzip}" -dc "${Path}"
      RESULT_VARIABLE Result
      OUTPUT_VARIABLE Text
      ERROR_VARIABLE Errors)
    if(NOT Result EQUAL 0)
      message(FATAL_ERROR "${Path} is not a valid gzip file: ${Errors}")
    endif()
  else()
    file(READ "${Path}" Text)
  endif()
  set(${OutVar} "${Text}" PARENT_SCOPE)
endfunction()

# The program is stripped: no symbol table.
execute_process(
  COMMAND "${Readelf}" -S -W "${Program}"
  RESULT_VARIABLE Result
  OUTPUT_VARIABLE Sections
  ERROR_VARIABLE Errors)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "${Readelf} cannot read ${Program}: ${Errors}")
endif()
if(Sections MATCHES "\\.symtab")
  message(FATAL_ERROR "${Program} is not stripped:\n${Sections}")
endif()

# The copyright file is in the machine-readable form and gives LICENSE's
# holders and notice, line by line, under the name Debian knows the licence by.
file(READ "${Copyright}" CopyrightText)
if(NOT CopyrightText MATCHES "^Format: [^\n]*copyright-format/1.0/\n" OR NOT CopyrightText MATCHES "\nLicense: Expat\n")
  message(FATAL_ERROR "${Copyright} is not in the machine-readable format:\n${CopyrightText}")
endif()
file(STRINGS "${LicenseSource}" LicenseLines)
list(REMOVE_ITEM LicenseLines "MIT License")
foreach(Line IN LISTS LicenseLines)
  string(REGEX REPLACE "^Copyright \\(c\\) " "" Line "${Line}")
  string(FIND "${CopyrightText}" " ${Line}\n" At)
  if(At EQUAL -1)
    message(FATAL_ERROR "${Copyright} lacks the line \"${Line}\" of ${LicenseSource}:\n${CopyrightText}")
  endif()
endforeach()

# The changelog is a Debian one, and names this version.
ReadInstalled("${Changelog}" ChangelogText)
string(REGEX MATCH "^tabconv \\([^)]+\\) [^;]+; urgency=[a-z]+\n" FirstLine "${ChangelogText}")
string(FIND "\n${ChangelogText}" "\ntabconv (${Version}) " VersionAt)
if(FirstLine STREQUAL "" OR VersionAt EQUAL -1)
  message(FATAL_ERROR "${Changelog} is not a Debian changelog naming ${Version}:\n${ChangelogText}")
endif()

# The installed page is the page of the source tree.
ReadInstalled("${ManPage}" InstalledPage)
file(READ "${ManPageSource}" SourcePage)
if(NOT "${InstalledPage}" STREQUAL "${SourcePage}")
  message(FATAL_ERROR "${ManPage} differs from ${ManPageSource}")
endif()

# The installed program runs: a, tab, b, CR, LF.
file(WRITE "${RunDir}/in.txt" "a\tb\r\n")
execute_process(
  COMMAND "${Program}" in.txt out.txt
  WORKING_DIRECTORY "${RunDir}"
  RESULT_VARIABLE Result
  OUTPUT_VARIABLE Output
  ERROR_VARIABLE Errors)
if(NOT Result EQUAL 0 OR NOT "${Output}" STREQUAL "\nTab expansion completed.\n" OR NOT "${Errors}" STREQUAL "")
  message(FATAL_ERROR "${Program} exited with ${Result}\nstandard output:\n${Output}\n"
                      "standard error:\n${Errors}")
endif()
if(NOT EXISTS "${RunDir}/out.txt")
  message(FATAL_ERROR "${Program} did not write ${RunDir}/out.txt")
endif()
file(READ "${RunDir}/out.txt" OutputBytes HEX)
# "a", seven spaces to the stop at column 9, "b", CR, LF.
set(ExpectedBytes "6120202020202020620d0a")
if(NOT OutputBytes STREQUAL ExpectedBytes)
  message(FATAL_ERROR "${Program} wrote ${OutputBytes}, expected ${ExpectedBytes}")
endif()

# The links lead to the program and run it as expand.
foreach(Link IN LISTS GnuLinks)
  if(NOT IS_SYMLINK "${Link}")
    message(FATAL_ERROR "${Link} is not a symbolic link")
  endif()
  file(REAL_PATH "${Link}" Target)
  file(REAL_PATH "${Program}" ProgramTarget)
  if(NOT Target STREQUAL ProgramTarget)
    message(FATAL_ERROR "${Link} leads to ${Target}, not to ${Program}")
  endif()
endforeach()
if(GnuLinks)
  list(GET GnuLinks 0 Expand)
  execute_process(
    COMMAND "${Expand}" -t 4 in.txt
    WORKING_DIRECTORY "${RunDir}"
    RESULT_VARIABLE Result
    OUTPUT_FILE "${RunDir}/expanded.txt"
    ERROR_VARIABLE Errors)
  file(READ "${RunDir}/expanded.txt" OutputBytes HEX)
  # "a", three spaces to column 4, "b", CR, LF.
  if(NOT Result EQUAL 0 OR NOT OutputBytes STREQUAL "61202020620d0a" OR NOT Errors STREQUAL "")
    message(FATAL_ERROR "${Expand} -t 4 exited with ${Result}: ${OutputBytes} ${Errors}")
  endif()
endif()

file(REMOVE_RECURSE "${WorkDir}")
