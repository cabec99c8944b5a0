# SPDX-License-Identifier: MIT
# Writes the Debian copyright file (the machine-readable format, version 1.0)
# from LICENSE, so that the licence text is kept in one place.
#
#   cmake -DSource=LICENSE -DOutput=<file> -DPackage=tabconv
#         -DContact="Name <address>" [-DHomepage=URL] -P DebianCopyright.cmake
#
# LICENSE is the MIT licence: its title line, one or more "Copyright (c)"
# lines, then the permission notice, which becomes the License paragraph
# under Debian's name for this licence, Expat. The paragraphs of utf8proc,
# which is linked into the program, follow.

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
# utf8proc is linked into the program, for the display widths of /W: its
# holders and licences, as Debian's libutf8proc-dev gives them, with the
# Unicode data licence of its tables (utf8proc_data.c) in full.
set(Linked [=[
Files: utf8proc/*
Copyright: 2009, 2013 Public Software Group e. V., Berlin, Germany
 2014-2018 Steven G. Johnson, Jiahao Chen, Tony Kelman,
 Jonas Fonseca, and other contributors
License: Expat
Comment: utf8proc, from Debian's libutf8proc-dev, is linked into the program
 for the display widths of UTF-8 characters (/W).

Files: utf8proc/utf8proc_data.c
Copyright: 1991-2007 Unicode, Inc.
License: Unicode

License: Unicode
 Permission is hereby granted, free of charge, to any person obtaining a
 copy of the Unicode data files and any associated documentation (the "Data
 Files") or Unicode software and any associated documentation (the
 "Software") to deal in the Data Files or Software without restriction,
 including without limitation the rights to use, copy, modify, merge,
 publish, distribute, and/or sell copies of the Data Files or Software, and
 to permit persons to whom the Data Files or Software are furnished to do
 so, provided that (a) the above copyright notice(s) and this permission
 notice appear with all copies of the Data Files or Software, (b) both the
 above copyright notice(s) and this permission notice appear in associated
 documentation, and (c) there is clear notice in each modified Data File or
 in the Software as well as in the documentation associated with the Data
 File(s) or Software that the data or software has been modified.
 .
 THE DATA FILES AND SOFTWARE ARE PROVIDED "AS IS", WITHOUT WARRANTY OF ANY
 KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF
 MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF
 THIRD PARTY RIGHTS. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR HOLDERS
 INCLUDED IN THIS NOTICE BE LIABLE FOR ANY CLAIM, OR ANY SPECIAL INDIRECT OR
 CONSEQUENTIAL DAMAGES, OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF
 USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER
 TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR
 PERFORMANCE OF THE DATA FILES OR SOFTWARE.
 .
 Except as contained in this notice, the name of a copyright holder shall
 not be used in advertising or otherwise to promote the sale, use or other
 dealings in these Data Files or Software without prior written
 authorization of the copyright holder.
]=])
file(WRITE "${Output}"
     "${Header}\nFiles: *\nCopyright:${Holders}\nLicense: Expat\n ${Notice}\n\n${Linked}")
