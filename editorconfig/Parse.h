// SPDX-License-Identifier: MIT
// Reading the text of one .editorconfig file: a preamble (where `root =
// true` stops the search for files further up), then sections, each a glob
// in brackets followed by `key = value` pairs. Lines that start with `;` or
// `#` are comments; a `;` or `#` later in a line is part of it. Keys are
// lower-cased, and so are the values of the properties the format defines.
//
// A line that cannot be read is reported with its file and line number and
// left out; everything else in the file still counts, so that one typo does
// not throw away a project's settings. The pairs under a section header that
// cannot be read belong to no section.
//
//   ParsedEditorConfig File;
//   std::vector<EditorConfigProblem> Problems;
//   ParseEditorConfig(Text, "/src/.editorconfig", File, Problems);
//   for (const EditorConfigSection& Section : File.Sections) {
//       // Section.Glob, and File.Pairs[Section.FirstPair ...]
//   }
//   for (const EditorConfigProblem& Problem : Problems) {
//       // "/src/.editorconfig:7: ..." on standard error
//   }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest key, value and section name read (in characters): the least
// every reader must take is 1024, 4096 and 1024; a longer line is reported
// and left out. Section names go up to 4096 since globs may be long.
inline constexpr size_t MaxKeyLength = 1024;
inline constexpr size_t MaxValueLength = 4096;
inline constexpr size_t MaxSectionNameLength = 4096;

// Something wrong in an .editorconfig: its file, its line (1 for the first;
// 0 when it concerns the whole file) and what is wrong.
struct EditorConfigProblem {
    std::string File;
    uint32_t Line;
    std::string Message;
};

struct EditorConfigPair {
    std::string Key;   // lower-case
    std::string Value; // lower-case for the properties the format defines
};

struct EditorConfigSection {
    std::string Glob; // the text between the brackets
    uint32_t Line;
    uint32_t FirstPair; // into ParsedEditorConfig::Pairs
    uint32_t PairCount;
};

struct ParsedEditorConfig {
    bool Root = false; // `root = true` in the preamble
    std::vector<EditorConfigSection> Sections;
    std::vector<EditorConfigPair> Pairs;
};

// Reads Text, the contents of the file FileName (named in problems only),
// into Out, and appends a problem for each line that cannot be read. False
// when there was at least one.
bool ParseEditorConfig(std::string_view Text, std::string_view FileName, ParsedEditorConfig& Out,
                       std::vector<EditorConfigProblem>& Problems);

// The text of Problem as one line: "FILE:LINE: MESSAGE" (or "FILE: MESSAGE").
std::string DescribeProblem(const EditorConfigProblem& Problem);
