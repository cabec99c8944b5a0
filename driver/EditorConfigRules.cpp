// SPDX-License-Identifier: MIT
// Each file's rule from .editorconfig (see EditorConfigRules.h).
#include "driver/EditorConfigRules.h"

#include <charconv>

namespace {

// Appends "FILE:LINE: MESSAGE" and a line feed. A file below the working
// folder is named relative to it, as the files checked are.
void AppendProblem(GrowingText& Said, const EditorConfigProblem& Problem,
                   std::string_view WorkingFolder) {
    std::string_view File = Problem.File;
    if (WorkingFolder.size() > 1 && File.size() > WorkingFolder.size() + 1 &&
        File.starts_with(WorkingFolder) && File[WorkingFolder.size()] == '/') {
        File.remove_prefix(WorkingFolder.size() + 1);
    }
    AppendFileName(Said, File);
    if (Problem.Line != 0) {
        char Digits[16];
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Problem.Line).ptr;
        TextAppendByte(Said, ':');
        TextAppend(Said, {Digits, static_cast<size_t>(End - Digits)});
    }
    TextAppend(Said, ": ");
    AppendFileName(Said, Problem.Message);
    TextAppendByte(Said, '\n');
}

// The value that gives the distance between tab stops: tab_width, else
// indent_size when it is not `tab`; nullptr when neither is set.
const std::string* WidthValue(const ResolvedProperties& Properties) {
    const std::string* Width = FindProperty(Properties, "tab_width");
    if (Width != nullptr && *Width != "unset") {
        return Width;
    }
    const std::string* Size = FindProperty(Properties, "indent_size");
    if (Size != nullptr && *Size != "tab" && *Size != "unset") {
        return Size;
    }
    return nullptr;
}

// A whole number from 1 to 255 (the engines' limit), else 0.
uint8_t EngineWidth(std::string_view Value) {
    unsigned Width = 0;
    if (Value.empty() || Value.size() > 8) {
        return 0;
    }
    for (const char Digit : Value) {
        if (Digit < '0' || Digit > '9') {
            return 0;
        }
        Width = Width * 10 + static_cast<unsigned>(Digit - '0');
    }
    return Width <= 255 ? static_cast<uint8_t>(Width) : 0;
}

void Because(GrowingText& Why, std::string_view Before, std::string_view Value,
             std::string_view After) {
    TextAssign(Why, Before);
    AppendFileName(Why, Value);
    TextAppend(Why, After);
}

} // namespace

void RuleFromEditorConfig(void* Context, std::string_view Path, FileRule& Rule, GrowingText& Why,
                          GrowingText& Said) {
    EditorConfigRules& Source = *static_cast<EditorConfigRules*>(Context);
    Rule = {false, false, 8};
    const bool Resolved = ResolveEditorConfig(Source.Cache, Path, Source.Properties);
    for (const EditorConfigProblem& Problem : Source.Cache.Problems) {
        AppendProblem(Said, Problem, Source.Cache.WorkingFolder);
    }
    Source.Cache.Problems.clear();
    if (!Resolved) {
        TextAssign(Why, "The working folder cannot be found, nor its .editorconfig; skipped.");
        return;
    }
    const IndentRule Indent = IndentRuleOf(Source.Properties);
    if (Indent.Style == IndentStyle::Unset) {
        TextAssign(Why, FindProperty(Source.Properties, "indent_style") == nullptr
                            ? "No indent_style in .editorconfig; skipped."
                            : "indent_style is unset in .editorconfig; skipped.");
        return;
    }
    if (Indent.Style == IndentStyle::Unknown) {
        Because(Why, "indent_style = ", *FindProperty(Source.Properties, "indent_style"),
                " in .editorconfig is neither tab nor space; skipped.");
        return;
    }
    Rule.ToTabs = Indent.Style == IndentStyle::Tab;
    if (Source.CommandLineWidth != 0) {
        Rule.TabWidth = static_cast<uint8_t>(Source.CommandLineWidth);
    } else if (const std::string* Width = WidthValue(Source.Properties); Width != nullptr) {
        // A width the engines cannot take leaves the file alone: stops at
        // another width would misplace every tab.
        Rule.TabWidth = EngineWidth(*Width);
        if (Rule.TabWidth == 0) {
            Because(Why, "A tab width of '", *Width,
                    "' in .editorconfig, not 1 to 255 (-t gives one); skipped.");
            return;
        }
    }
    Rule.Known = true;
}
