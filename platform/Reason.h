// SPDX-License-Identifier: MIT
// The system's reason for a failure, as the end of a message line: the
// description of an errno value in parentheses, written into a buffer of the
// caller's, so that a message can be put together without allocating.
//
//   const int Error = errno; // right where the call failed
//   char Room[ReasonRoom];
//   const std::string_view Pieces[] = {"Unable to open input file: ", Name,
//                                      DescribeReason(Error, Room)};
//   // "Unable to open input file: secret.txt (Permission denied)"
#pragma once

#include <cstddef>
#include <string_view>

// Bytes that DescribeReason may write.
inline constexpr size_t ReasonRoom = 96;

// " (DESCRIPTION)" for errno Error, in Room: the C library's description,
// untranslated ("Permission denied"), or "Unknown error N" for a value it
// does not know. Empty when Error is 0: no reason is known.
std::string_view DescribeReason(int Error, char (&Room)[ReasonRoom]);
