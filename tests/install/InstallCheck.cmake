# SPDX-License-Identifier: MIT
# Installs a build into a DESTDIR folder under WorkDir with the prefix
# /usr/local, checks that exactly the program and its manual page arrive (the
# page unchanged), and runs the installed program once on a small file.
# Everything it writes stays under WorkDir, which is removed when all is well
# and kept for a look when something is wrong.
#
#   cmake -DBuildDir=<build> [-DConfig=Release] -DWorkDir=<folder in the build>
#         -DBinDir=bin -DManDir=share/man/man1 -DManPageName=tabconv.1.gz
#         -DManPageSource=<source>/docs/tabconv.1 -P InstallCheck.cmake

foreach(Name IN ITEMS BuildDir WorkDir BinDir ManDir ManPageName ManPageSource)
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
  COMMAND "${CMAKE_COMMAND}" --install "${BuildDir}" --prefix "${Prefix}" ${ConfigArgs}
  RESULT_VARIABLE Result
  OUTPUT_VARIABLE Output
  ERROR_VARIABLE Output)
unset(ENV{DESTDIR})
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${Result}):\n${Output}")
endif()

# Exactly the program and its page, nothing else (no tests, no libraries).
cmake_path(ABSOLUTE_PATH BinDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE ProgramPath)
cmake_path(ABSOLUTE_PATH ManDir BASE_DIRECTORY "${Prefix}" NORMALIZE OUTPUT_VARIABLE ManPath)
set(Program "${DestDir}${ProgramPath}/tabconv")
set(ManPage "${DestDir}${ManPath}/${ManPageName}")
file(GLOB_RECURSE Installed LIST_DIRECTORIES false "${DestDir}/*")
set(Expected "${Program}" "${ManPage}")
list(SORT Installed)
list(SORT Expected)
if(NOT "${Installed}" STREQUAL "${Expected}")
  string(REPLACE ";" "\n  " InstalledLines "${Installed}")
  string(REPLACE ";" "\n  " ExpectedLines "${Expected}")
  message(FATAL_ERROR "installed files:\n  ${InstalledLines}\nexpected:\n  ${ExpectedLines}")
endif()

# The installed page is the page of the source tree.
if(ManPageName MATCHES "\\.gz$")
  find_program(Gzip gzip REQUIRED)
  execute_process(
    COMMAND "${Gzip}" -dc "${ManPage}"
    RESULT_VARIABLE Result
    OUTPUT_VARIABLE InstalledPage
    ERROR_VARIABLE Errors)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "${ManPage} is not a valid gzip file: ${Errors}")
  endif()
else()
  file(READ "${ManPage}" InstalledPage)
endif()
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

file(REMOVE_RECURSE "${WorkDir}")
