// SPDX-License-Identifier: MIT
// The EditorConfig properties of one file: every .editorconfig from the
// file's folder up to the root of the file system, or up to one that says
// `root = true`, is read; the sections whose globs match the file apply,
// those further up first, so that nearer files and later sections win. Then
// the defaults among indent_style, indent_size and tab_width are filled in.
//
// A run keeps one EditorConfigCache: each folder's .editorconfig is read and
// its globs compiled once, the first time a file below it is resolved, so a
// tree of thousands of files costs one read per folder. The cache is not to
// be shared between threads without a lock (each thread may keep its own).
//
//   EditorConfigCache Cache;   // .editorconfig, the newest behaviour
//   ResolvedProperties Properties;
//   if (ResolveEditorConfig(Cache, "src/main.c", Properties)) {
//       const IndentRule Rule = IndentRuleOf(Properties);
//       // Rule.Style: Tab, Space, or Unset (leave the file alone);
//       // Rule.TabWidth: 0 when no width is given.
//   }
//   for (const EditorConfigProblem& Problem : Cache.Problems) {
//       // DescribeProblem(Problem) on standard error; the rest of each
//       // file still applies
//   }
//   Cache.Problems.clear();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editorconfig/Glob.h"
#include "editorconfig/Parse.h"

// A version of the EditorConfig format, for the behaviours that changed.
struct EditorConfigVersion {
    uint32_t Major;
    uint32_t Minor;
    uint32_t Patch;
};

// The version this reader follows.
inline constexpr EditorConfigVersion NewestEditorConfigVersion = {0, 17, 2};

// Reads "X.Y.Z" (or "X.Y") into Out.
bool ParseEditorConfigVersion(std::string_view Text, EditorConfigVersion& Out);

// One .editorconfig, compiled.
struct EditorConfigFile {
    size_t FolderLength; // of the folder that holds it, in the paths resolved
    bool Root;
    struct Section {
        CompiledGlob Glob;
        uint32_t FirstPair;
        uint32_t PairCount;
    };
    std::vector<Section> Sections;
    std::vector<EditorConfigPair> Pairs;
};

struct EditorConfigCache {
    std::string FileName = ".editorconfig"; // a plain name, without a slash
    EditorConfigVersion Version = NewestEditorConfigVersion;
    // Problems found in the files read so far, each once, in the order
    // found; the caller reports and clears them.
    std::vector<EditorConfigProblem> Problems;

    // Kept by the resolver.
    std::string WorkingFolder;
    std::vector<EditorConfigFile> Files;
    // By folder: the files that apply there, the furthest up first.
    std::unordered_map<std::string, std::vector<uint32_t>> Chains;
    GlobScratch Scratch;
};

// The properties of a file, in the order they were first set.
struct ResolvedProperties {
    std::vector<EditorConfigPair> Pairs;
};

// Resolves the properties of the file Path (absolute, or relative to the
// working folder; it need not exist). False only when Path is empty or the
// working folder cannot be found.
bool ResolveEditorConfig(EditorConfigCache& Cache, std::string_view Path,
                         ResolvedProperties& Out);

// The value of Key, or nullptr.
const std::string* FindProperty(const ResolvedProperties& Properties, std::string_view Key);

enum class IndentStyle : uint8_t {
    Unset,   // no indent_style, or `unset`
    Tab,     // indentation by tabs
    Space,   // indentation by spaces
    Unknown, // a value that is neither
};

// What check and fix need from a file's properties.
struct IndentRule {
    IndentStyle Style;
    // The distance between tab stops: tab_width, else indent_size when it
    // is a number; 0 when neither is a whole number from 1 to MaxTabWidth.
    uint32_t TabWidth;
};

inline constexpr uint32_t MaxTabWidth = 1000;

IndentRule IndentRuleOf(const ResolvedProperties& Properties);
