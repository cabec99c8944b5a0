# SPDX-License-Identifier: MIT
# Writes CHANGELOG.md (Keep a Changelog) as a Debian changelog, the form that
# /usr/share/doc/<package>/changelog.gz of a native package must have, so that
# the project keeps one record of its changes.
#
#   cmake -DSource=CHANGELOG.md -DOutput=<file> -DPackage=tabconv
#         -DVersion=<project version> -DMaintainer="Name <address>"
#         -P DebianChangelog.cmake
#
# Each "## [X.Y.Z] - YYYY-MM-DD" section becomes an entry for version X.Y.Z
# dated that day; "## [Unreleased]", when it lists anything, becomes the
# first entry, version <Version>+unreleased, distribution UNRELEASED, dated
# now (or at SOURCE_DATE_EPOCH). Each "### Kind" heading becomes "* Kind:"
# with its items under it, wrapped to fit 80 columns. The newest release must
# be Version. A heading with no items is left out, a release with none is
# refused. Anything else in a section stops the build with the line's
# number, so that the record stays in its form.

foreach(Name IN ITEMS Source Output Package Version Maintainer)
  if("${${Name}}" STREQUAL "")
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${Name}=...")
  endif()
endforeach()

set(Width 78)
set(MonthNames Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(DayNames Sun Mon Tue Wed Thu Fri Sat)
set(MonthShifts 0 3 2 5 0 3 5 1 4 6 2 4)

function(Fail LineNumber Text)
  message(FATAL_ERROR "${Source}:${LineNumber}: ${Text}")
endfunction()

# The date line of a Debian entry for YYYY-MM-DD, at noon UTC.
# Minute is the minute past noon: releases of one day get later times the
# newer they are, since Debian wants each entry newer than the one below.
function(DebianDate Year Month Day Minute OutVar)
  # The weekday by Sakamoto's method; 0 is Sunday.
  math(EXPR MonthIndex "${Month} - 1")
  list(GET MonthShifts ${MonthIndex} Shift)
  set(Y ${Year})
  if(Month LESS 3)
    math(EXPR Y "${Y} - 1")
  endif()
  math(EXPR Weekday "(${Y} + ${Y} / 4 - ${Y} / 100 + ${Y} / 400 + ${Shift} + ${Day}) % 7")
  list(GET DayNames ${Weekday} DayName)
  list(GET MonthNames ${MonthIndex} MonthName)
  if(Day LESS 10)
    set(Day "0${Day}")
  endif()
  if(Minute LESS 10)
    set(Minute "0${Minute}")
  endif()
  set(${OutVar} "${DayName}, ${Day} ${MonthName} ${Year} 12:${Minute}:00 +0000" PARENT_SCOPE)
endfunction()

# Appends Text to Out as lines of at most Width columns, the first after
# FirstPrefix and the rest after RestPrefix; a word longer than a line stays
# whole.
function(AppendWrapped OutVar FirstPrefix RestPrefix Text)
  set(Out "${${OutVar}}")
  set(Prefix "${FirstPrefix}")
  while(NOT "${Text}" STREQUAL "")
    string(LENGTH "${Prefix}" PrefixLength)
    math(EXPR Room "${Width} - ${PrefixLength}")
    string(LENGTH "${Text}" TextLength)
    if(TextLength LESS_EQUAL Room)
      set(Piece "${Text}")
      set(Text "")
    else()
      math(EXPR Probe "${Room} + 1")
      string(SUBSTRING "${Text}" 0 ${Probe} Head)
      string(FIND "${Head}" " " Break REVERSE)
      if(Break LESS_EQUAL 0)
        string(FIND "${Text}" " " Break)
        if(Break EQUAL -1)
          set(Break ${TextLength})
        endif()
      endif()
      string(SUBSTRING "${Text}" 0 ${Break} Piece)
      string(SUBSTRING "${Text}" ${Break} -1 Text)
      string(STRIP "${Text}" Text)
    endif()
    string(APPEND Out "${Prefix}${Piece}\n")
    set(Prefix "${RestPrefix}")
  endwhile()
  set(${OutVar} "${Out}" PARENT_SCOPE)
endfunction()

# The entry being read: its head and trailer lines, its body, and the item
# being gathered from a bullet and the lines that carry it on.
set(Entries "")
set(EntryHead "")
set(EntryTrailer "")
set(EntryBody "")
set(EntryLine 0)
set(Item "")
set(Kind "")
set(ItemIndented FALSE)
set(SeenRelease FALSE)
set(SeenUnreleased FALSE)

macro(FinishItem)
  if(NOT "${Item}" STREQUAL "")
    # A heading is written with its first item, so that one with none is
    # left out.
    if(NOT "${Kind}" STREQUAL "")
      string(APPEND EntryBody "  * ${Kind}:\n")
      set(Kind "")
    endif()
    if(ItemIndented)
      AppendWrapped(EntryBody "    - " "      " "${Item}")
    else()
      AppendWrapped(EntryBody "  * " "    " "${Item}")
    endif()
    set(Item "")
  endif()
endmacro()

macro(FinishEntry)
  FinishItem()
  if(NOT "${EntryHead}" STREQUAL "")
    if("${EntryBody}" STREQUAL "")
      if(NOT EntryHead MATCHES " UNRELEASED;")
        Fail(${EntryLine} "this release lists no changes")
      endif()
    else()
      string(APPEND Entries "${EntryHead}\n\n${EntryBody}\n${EntryTrailer}\n\n")
    endif()
  endif()
  set(EntryHead "")
  set(EntryBody "")
endmacro()

file(READ "${Source}" Text)
string(APPEND Text "\n")
# How many releases each day has, for the times of those of one day.
string(REGEX MATCHALL "\n## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\] - [0-9-]+" ReleaseHeadings "\n${Text}")
foreach(Heading IN LISTS ReleaseHeadings)
  string(REGEX REPLACE ".* - " "" HeadingDate "${Heading}")
  if(NOT DEFINED ReleasesOn_${HeadingDate})
    set(ReleasesOn_${HeadingDate} 0)
  endif()
  math(EXPR ReleasesOn_${HeadingDate} "${ReleasesOn_${HeadingDate}} + 1")
endforeach()
set(LineNumber 0)
set(Start 0)
string(LENGTH "${Text}" TextLength)
while(Start LESS TextLength)
  # One line at a time by position, so that brackets and semicolons in the
  # text never meet CMake's lists.
  string(SUBSTRING "${Text}" ${Start} -1 Rest)
  string(FIND "${Rest}" "\n" End)
  string(SUBSTRING "${Rest}" 0 ${End} Line)
  math(EXPR Start "${Start} + ${End} + 1")
  math(EXPR LineNumber "${LineNumber} + 1")
  string(REGEX REPLACE "[ \t\r]+$" "" Line "${Line}")

  if(Line MATCHES "^## ")
    FinishEntry()
    set(EntryLine ${LineNumber})
    if(Line MATCHES "^## \\[?Unreleased\\]?$")
      if(SeenRelease OR SeenUnreleased)
        Fail(${LineNumber} "the Unreleased section comes once, before every release")
      endif()
      set(SeenUnreleased TRUE)
      string(TIMESTAMP Now "%a, %d %b %Y %H:%M:%S +0000" UTC)
      set(EntryHead "${Package} (${Version}+unreleased) UNRELEASED; urgency=medium")
      set(EntryTrailer " -- ${Maintainer}  ${Now}")
    elseif(Line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(Release "${CMAKE_MATCH_1}")
      set(Year "${CMAKE_MATCH_2}")
      math(EXPR Month "${CMAKE_MATCH_3}")
      math(EXPR Day "${CMAKE_MATCH_4}")
      if(Month LESS 1 OR Month GREATER 12 OR Day LESS 1 OR Day GREATER 31)
        Fail(${LineNumber} "no such date: ${Line}")
      endif()
      if(NOT SeenRelease AND NOT Release STREQUAL Version)
        Fail(${LineNumber} "the newest release is ${Release}, the project's version is ${Version}; "
                           "write the section \"## [${Version}] - YYYY-MM-DD\"")
      endif()
      set(SeenRelease TRUE)
      set(HeadingDate "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
      # The releases of this day still below this one.
      math(EXPR ReleasesOn_${HeadingDate} "${ReleasesOn_${HeadingDate}} - 1")
      if(ReleasesOn_${HeadingDate} GREATER 59)
        Fail(${LineNumber} "more than 60 releases on ${HeadingDate}")
      endif()
      DebianDate(${Year} ${Month} ${Day} ${ReleasesOn_${HeadingDate}} Date)
      set(EntryHead "${Package} (${Release}) unstable; urgency=medium")
      set(EntryTrailer " -- ${Maintainer}  ${Date}")
    else()
      Fail(${LineNumber} "expected \"## [Unreleased]\" or \"## [X.Y.Z] - YYYY-MM-DD\", not: ${Line}")
    endif()
  elseif("${EntryLine}" EQUAL 0 OR Line MATCHES "^\\[[^]]+\\]: ")
    # The title and introduction, and link references: not changes.
  elseif(Line STREQUAL "")
    FinishItem()
  elseif(Line MATCHES "^### (.+)$")
    FinishItem()
    set(Kind "${CMAKE_MATCH_1}")
    set(ItemIndented TRUE)
  elseif(Line MATCHES "^[-*] +(.+)$")
    FinishItem()
    set(Item "${CMAKE_MATCH_1}")
  elseif(Line MATCHES "^ +(.+)$" AND NOT "${Item}" STREQUAL "")
    string(APPEND Item " ${CMAKE_MATCH_1}")
  else()
    Fail(${LineNumber} "expected \"### Kind\", \"- change\" or the change's next line, not: ${Line}")
  endif()

  if(Line MATCHES "^## ")
    set(Kind "")
    set(ItemIndented FALSE)
  endif()
endwhile()
FinishEntry()

if(NOT SeenRelease)
  Fail(${LineNumber} "no release \"## [${Version}] - YYYY-MM-DD\"")
endif()
string(REGEX REPLACE "\n\n$" "\n" Entries "${Entries}")
file(WRITE "${Output}" "${Entries}")
