# SPDX-License-Identifier: MIT
# Writes the Debian copyright file (the machine-readable format, version 1.0)
# from LICENSE, so that the licence text is kept in one place.
#
#   cmake -DSource=LICENSE -DOutput=<file> -DPackage=tabconv
#         -DContact="Name <address>" [-DHomepage=URL] -P DebianCopyright.cmake
#
# LICENSE is the MIT licence: its title line, one or more "Copyright (c)"
# lines, then the permission notice, which becomes the License paragraph
# under Debian's name for this licence, Expat.

foreach(Name IN ITEMS Source Output Package Contact)
  if("${${Name}}" STREQUAL "")
    message(FATAL_ERROR "DebianCopyright.cmake needs -D${Name}=...")
  endif()
endforeach()

file(READ "${Source}" Text)
if(NOT Text MATCHES "^MIT License\n")
  message(FATAL_ERROR "${Source} does not start with \"MIT License\"; "
                      "say its licence in cmake/DebianCopyright.cmake")
endif()
string(REGEX REPLACE "^MIT License\n\n" "" Text "${Text}")

# The copyright lines, then the notice after the blank line that follows them.
set(Holders "")
while(Text MATCHES "^Copyright \\(c\\) ([^\n]+)\n")
  string(APPEND Holders "\n ${CMAKE_MATCH_1}")
  string(LENGTH "Copyright (c) ${CMAKE_MATCH_1}\n" Taken)
  string(SUBSTRING "${Text}" ${Taken} -1 Text)
endwhile()
if(Holders STREQUAL "")
  message(FATAL_ERROR "${Source} has no \"Copyright (c)\" line after its title")
endif()
string(STRIP "${Text}" Text)

# Continuation lines start with a space; an empty line is written " .".
string(REGEX REPLACE "\n\n" "\n.\n" Notice "${Text}")
string(REPLACE "\n" "\n " Notice "${Notice}")

string(REGEX REPLACE "^\n" "" Holders "${Holders}")
set(Header "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND Header "Upstream-Name: ${Package}\nUpstream-Contact: ${Contact}\n")
if(NOT "${Homepage}" STREQUAL "")
  string(APPEND Header "Source: ${Homepage}\n")
endif()
file(WRITE "${Output}" "${Header}\nFiles: *\nCopyright:${Holders}\nLicense: Expat\n ${Notice}\n")
