// SPDX-License-Identifier: MIT
// The globs that name the sections of an .editorconfig file: `*` (any text
// but a slash), `**` (any text), `?` (one character but a slash), `[seq]`
// and `[!seq]` (one character in, or not in, seq; taken literally when it
// holds a slash or is never closed), `{a,b}` (either word, nested at will;
// `{word}` alone is literal), `{N1..N2}` (a whole number from N1 to N2, signs
// allowed, no leading zeros), `\` before any character to take it
// literally. A glob with a slash is anchored at the folder of its
// .editorconfig (a leading slash changes nothing more); one without a slash
// matches a file's name in that folder or in any folder below it.
//
// A glob is compiled once into a flat list of steps and matched by running
// all the ways through the list side by side, never by backtracking: a match
// costs at most the length of the path times the number of steps, whatever
// the glob (`**********a` included), and memory is bounded by the number of
// steps.
//
//   CompiledGlob Glob;
//   CompileGlob("src/**/*.{c,h}", Glob);
//   GlobScratch Scratch;                      // reused from match to match
//   MatchGlob(Glob, "src/lib/x.c", Scratch);  // true: a path relative to the
//                                             // .editorconfig's folder
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class GlobOp : uint8_t {
    Byte,     // the byte Value
    AnyChar,  // one character (a UTF-8 sequence) that is not a slash
    Class,    // one character in (or, with Negated, not in) a set of ranges
    Number,   // a whole number in a range
    Star,     // any run of characters without a slash, then on to the next step
    StarStar, // any run of characters, then on to the next step
    Split,    // go on at both Value and Other
    Jump,     // go on at Value
    Match,    // the whole path has matched
};

struct GlobStep {
    GlobOp Op;
    bool Negated;   // Class: the character must be in none of the ranges
    uint32_t Value; // Byte: the byte; Class: first range; Number: its bounds; Split, Jump: a step
    uint32_t Other; // Class: number of ranges; Split: the other step
};

// An inclusive range of code points, for Class steps.
struct GlobRange {
    uint32_t First;
    uint32_t Last;
};

struct GlobBounds {
    int64_t Low;
    int64_t High;
};

struct CompiledGlob {
    std::vector<GlobStep> Steps;
    std::vector<GlobRange> Ranges;
    std::vector<GlobBounds> Numbers;
    // The bytes every match starts and ends with, some it holds, and whether the steps are
    // bytes and stars alone: quick ways to settle most matches.
    std::string Head;
    std::string Tail;
    std::string Needle; // the longest run of bytes every match holds
    bool Simple = false;
    // A glob without a slash and without `**` can only match a file's name:
    // then the match starts at step Start on the path's last part.
    bool NameOnly = false;
    uint32_t Start = 0;
};

// The working memory of the matcher, kept by the caller so that a run of
// many matches allocates only when a longer glob comes along.
struct GlobScratch {
    std::vector<uint32_t> Marks;  // per step and slot: Epoch plus the position last added at, plus one
    uint32_t Epoch = 0;           // grows by the path's length plus one from match to match
    std::vector<uint32_t> Lists;  // per slot: the steps live at that position
    std::vector<uint32_t> Counts; // per slot: how many of Lists are in use
    std::vector<uint32_t> Stack;  // steps still to follow without moving (twice the steps)
};

// Compiles Glob (a section name) into Out. Every text is a glob: what cannot
// be read as a pattern is taken literally.
void CompileGlob(std::string_view Glob, CompiledGlob& Out);

// Whether Path, relative to the folder of the glob's .editorconfig (no
// leading slash), matches.
bool MatchGlob(const CompiledGlob& Glob, std::string_view Path, GlobScratch& Scratch);
