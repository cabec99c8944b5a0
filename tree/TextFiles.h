// SPDX-License-Identifier: MIT
// Which files are text: the rule that keeps conversions away from images,
// programs, archives and text in the wide Unicode encodings.
//
//   uint8_t Start[BinaryProbeBytes];
//   size_t Got = ...;  // the first bytes of the file, fewer for a short file
//   if (LooksBinary({Start, Got})) { /* skip it */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// How much of a file's start the rule looks at.
inline constexpr size_t BinaryProbeBytes = 8192;

// Whether a file that starts with Start (its first BinaryProbeBytes bytes, or
// all of a shorter file) is binary: it holds a NUL byte there, or it starts
// with the byte order mark of UTF-16 or UTF-32 in either byte order.
bool LooksBinary(std::span<const uint8_t> Start);
