// SPDX-License-Identifier: MIT
// libFuzzer target: the .editorconfig reader and its globs. The input is an
// .editorconfig text, then a NUL, then paths, one a line. Each section's glob
// is compiled and matched against each path, once as compiled and once
// without the quick ways (first, last and inner bytes, the matcher for bytes and
// stars alone), which must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "editorconfig/Glob.h"
#include "editorconfig/Parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    const size_t Split = Input.find('\0');
    const std::string_view Text = Input.substr(0, Split);
    std::vector<std::string_view> Paths;
    if (Split != std::string_view::npos) {
        std::string_view Rest = Input.substr(Split + 1);
        while (Paths.size() < 16) {
            const size_t End = Rest.find('\n');
            Paths.push_back(Rest.substr(0, End));
            if (End == std::string_view::npos) {
                break;
            }
            Rest.remove_prefix(End + 1);
        }
    }
    ParsedEditorConfig File;
    std::vector<EditorConfigProblem> Problems;
    const bool Clean = ParseEditorConfig(Text, "fuzz/.editorconfig", File, Problems);
    if (Clean != Problems.empty()) {
        std::abort();
    }
    for (const EditorConfigProblem& Problem : Problems) {
        if (Problem.Line == 0 || DescribeProblem(Problem).empty()) {
            std::abort();
        }
    }
    GlobScratch Scratch;
    for (const EditorConfigSection& Section : File.Sections) {
        if (Section.FirstPair + Section.PairCount > File.Pairs.size()) {
            std::abort();
        }
        CompiledGlob Glob;
        CompileGlob(Section.Glob, Glob);
        CompiledGlob Whole = Glob;
        Whole.Head.clear();
        Whole.Tail.clear();
        Whole.Needle.clear();
        Whole.Simple = false;
        for (const std::string_view Path : Paths) {
            if (MatchGlob(Glob, Path, Scratch) != MatchGlob(Whole, Path, Scratch)) {
                std::abort();
            }
        }
    }
    return 0;
}
