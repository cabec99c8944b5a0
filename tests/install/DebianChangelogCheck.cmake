# SPDX-License-Identifier: MIT
# Runs cmake/DebianChangelog.cmake on one case and checks what it writes, or
# the line it stops at.
#
#   cmake -DCase=<name> -DScript=<source>/cmake/DebianChangelog.cmake
#         -DCaseDir=<source>/tests/install/changelog -DWorkDir=<folder> -P DebianChangelogCheck.cmake
#
# Case Sample turns changelog/Sample.md into changelog/Sample.debian exactly,
# EmptyUnreleasedIsLeftOut a small CHANGELOG.md into its text; each other case
# is a CHANGELOG.md that must be refused with its message.

foreach(Name IN ITEMS Case Script CaseDir WorkDir)
  if("${${Name}}" STREQUAL "")
    message(FATAL_ERROR "DebianChangelogCheck.cmake needs -D${Name}=...")
  endif()
endforeach()

set(Head "# Changelog\n\n## [Unreleased]\n\n- Pending.\n\n")
set(Version 2.1.0)
if(Case STREQUAL "Sample")
  set(Source "${CaseDir}/Sample.md")
  set(Expected "${CaseDir}/Sample.debian")
elseif(Case STREQUAL "EmptyUnreleasedIsLeftOut")
  set(Text "# Changelog\n\n## [Unreleased]\n\n### Added\n\n## [2.1.0] - 2024-02-05\n\n- New.\n")
  string(CONCAT ExpectedText "tabconv (2.1.0) unstable; urgency=medium\n\n  * New.\n\n"
                       " -- The Team <team@example.org>  Mon, 05 Feb 2024 12:00:00 +0000\n")
elseif(Case STREQUAL "NewestReleaseIsNotTheVersion")
  set(Text "${Head}## [2.0.0] - 2023-01-01\n\n- Old.\n")
  set(Error "md:7: the newest release is 2.0.0, the project's version is 2.1.0")
elseif(Case STREQUAL "HeadingWithoutDate")
  set(Text "${Head}## [2.1.0]\n\n- New.\n")
  set(Error "md:7: expected \"## \\[Unreleased\\]\" or \"## \\[X.Y.Z\\] - YYYY-MM-DD\", not: ## \\[2.1.0\\]")
elseif(Case STREQUAL "NoSuchMonth")
  set(Text "${Head}## [2.1.0] - 2024-13-01\n\n- New.\n")
  set(Error "md:7: no such date")
elseif(Case STREQUAL "ParagraphInASection")
  set(Text "${Head}## [2.1.0] - 2024-02-29\n\nSome prose.\n")
  set(Error "md:9: expected \"### Kind\", \"- change\" or the change's next line, not: Some prose.")
elseif(Case STREQUAL "ReleaseWithoutChanges")
  set(Text "${Head}## [2.1.0] - 2024-02-29\n\n### Added\n\n## [2.0.0] - 2023-01-01\n\n- Old.\n")
  set(Error "md:7: this release lists no changes")
elseif(Case STREQUAL "UnreleasedAfterARelease")
  set(Text "# Changelog\n\n## [2.1.0] - 2024-02-29\n\n- New.\n\n## [Unreleased]\n\n- Pending.\n")
  set(Error "md:7: the Unreleased section comes once, before every release")
elseif(Case STREQUAL "NoRelease")
  set(Text "${Head}")
  set(Error "no release \"## \\[2.1.0\\] - YYYY-MM-DD\"")
else()
  message(FATAL_ERROR "no case ${Case}")
endif()

file(REMOVE_RECURSE "${WorkDir}")
file(MAKE_DIRECTORY "${WorkDir}")
if(DEFINED Text)
  set(Source "${WorkDir}/CHANGELOG.md")
  file(WRITE "${Source}" "${Text}")
endif()
set(Output "${WorkDir}/changelog")
# The Unreleased entry is dated now, or at SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} 1700000000)
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DSource=${Source}" "-DOutput=${Output}" -DPackage=tabconv
          "-DVersion=${Version}" "-DMaintainer=The Team <team@example.org>" -P "${Script}"
  RESULT_VARIABLE Result
  OUTPUT_VARIABLE Messages
  ERROR_VARIABLE Messages)

if(DEFINED Error)
  # CMake wraps long messages; join the lines again before looking.
  string(REGEX REPLACE "\n +" " " Joined "${Messages}")
  if(Result EQUAL 0 OR NOT Joined MATCHES "${Error}")
    message(FATAL_ERROR "expected a refusal matching\n  ${Error}\ngot status ${Result}:\n${Messages}")
  endif()
  if(EXISTS "${Output}")
    message(FATAL_ERROR "${Output} was written although the changelog was refused")
  endif()
else()
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "DebianChangelog.cmake failed (${Result}):\n${Messages}")
  endif()
  file(READ "${Output}" Got)
  if(DEFINED ExpectedText)
    set(Want "${ExpectedText}")
  else()
    file(READ "${Expected}" Want)
  endif()
  if(NOT Got STREQUAL Want)
    message(FATAL_ERROR "${Output} differs from what was expected:\n${Got}\nexpected:\n${Want}")
  endif()
endif()
file(REMOVE_RECURSE "${WorkDir}")
