// SPDX-License-Identifier: MIT
// Which files are text, and in which text files a tab or a leading blank is
// syntax rather than layout: the rules that keep conversions away from
// images, programs and text in the wide Unicode encodings, and from the
// lines of Makefiles and shell scripts whose blanks mean something.
//
//   uint8_t Start[BinaryProbeBytes];
//   size_t Got = ...;  // the first bytes of the file, fewer for a short file
//   if (LooksBinary({Start, Got})) { /* skip it */ }
//
//   SyntaxLines Lines;
//   StartSyntaxLines(Lines, TabSyntaxOf("src/Makefile", {Start, Got}));
//   for (each line of the file, without its line feed)
//       if (KeepsLine(Lines, Line)) { /* leave this line as it stands */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// How much of a file's start the rule looks at.
inline constexpr size_t BinaryProbeBytes = 8192;

// Whether a file that starts with Start (its first BinaryProbeBytes bytes, or
// all of a shorter file) is binary: it holds a NUL byte there, or it starts
// with the byte order mark of UTF-16 or UTF-32 in either byte order.
bool LooksBinary(std::span<const uint8_t> Start);

// What tabs and leading blanks mean in a kind of file.
enum class TabSyntax : uint8_t {
    None, // layout only
    // A Makefile (Makefile, makefile, GNUmakefile, Makefile.*, Kbuild, *.mk,
    // *.mak, *.make, *.am, debian/rules): a line that starts with a tab is a
    // recipe line and must keep it, and a line that does not must not get
    // one, or make reads it as a recipe.
    Makefile,
    // A shell script (*.sh, *.bash, *.ksh, *.zsh, *.bats, *.ebuild, PKGBUILD,
    // or a #! line naming a shell) or a Dockerfile (Dockerfile, Containerfile,
    // *.dockerfile): the lines of a here-document are data, and with <<- its
    // leading tabs are taken off, its closing line's too.
    HereDocuments,
    // Tab-separated values (*.tsv, *.tab): every tab separates two fields.
    TabSeparated,
    // A patch (*.patch, *.diff, *.rej): a line's first byte belongs to the
    // patch, the rest to the file it patches.
    Patch,
    // YAML (*.yml, *.yaml): a tab may not indent a line.
    Yaml,
};

// The kind of the file at Path (its name, and its folder for debian/rules)
// that starts with Start (for a #! line).
TabSyntax TabSyntaxOf(std::string_view Path, std::span<const uint8_t> Start);

// The most here-documents a line may open, and the longest closing word,
// that KeepsLine follows; past either it keeps every line to the end.
inline constexpr unsigned MaxHereDocuments = 8;
inline constexpr unsigned MaxHereWord = 255;

// Where a file read line by line stands. Fixed in size: nothing grows with
// the file.
struct SyntaxLines {
    TabSyntax Syntax;
    bool Continued;  // the last line kept ended with a backslash
    bool InSingle;   // in a '...' string left open by the lines before
    bool InDouble;   // in a "..." string left open by the lines before
    bool KeepAll;    // past what the reader follows: keep everything
    uint8_t Open;    // here-documents opened and not yet closed
    uint8_t Current; // the one whose lines come now, when Open > 0
    bool StripTabs[MaxHereDocuments];
    uint16_t WordLength[MaxHereDocuments];
    uint8_t Words[MaxHereDocuments][MaxHereWord];
};

void StartSyntaxLines(SyntaxLines& Lines, TabSyntax Syntax);

// Reads the next line (without its line feed) and tells whether it must stay
// as it stands: in a Makefile, a line that starts with a tab and the lines
// that a backslash continues it with; in a shell script, every line of a
// here-document (<< or <<-), its closing line included. Every other line,
// and every line of the other kinds, is the caller's to judge.
bool KeepsLine(SyntaxLines& Lines, std::span<const uint8_t> Line);
