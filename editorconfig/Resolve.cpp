// SPDX-License-Identifier: MIT
// Resolving a file's EditorConfig properties (see Resolve.h).
#include "editorconfig/Resolve.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More of an .editorconfig than this is not read: real ones are a few
// kilobytes, and a run must not stall on a huge one.
constexpr size_t MaxFileBytes = 1 << 20;

// Every file resolved is matched against every glob of the files above it:
// the globs of one .editorconfig may hold this many steps in all (a
// character or a wildcard each, about), a hundred times what real ones do.
constexpr size_t MaxGlobStepsPerFile = 32768;

bool IsBefore(EditorConfigVersion Version, EditorConfigVersion Than) {
    if (Version.Major != Than.Major) {
        return Version.Major < Than.Major;
    }
    if (Version.Minor != Than.Minor) {
        return Version.Minor < Than.Minor;
    }
    return Version.Patch < Than.Patch;
}

// Path made absolute and plain: no `.` or `..`, no doubled or trailing
// slashes. `..` is taken by the text, as the shell's `cd` does.
bool AbsolutePath(EditorConfigCache& Cache, std::string_view Path, std::string& Out) {
    if (Path.empty()) {
        return false;
    }
    if (Path[0] != '/' && Cache.WorkingFolder.empty()) {
        std::string Folder(256, '\0');
        while (getcwd(Folder.data(), Folder.size()) == nullptr) {
            if (errno != ERANGE || Folder.size() > (1u << 20)) {
                return false;
            }
            Folder.resize(Folder.size() * 2);
        }
        Folder.resize(std::strlen(Folder.c_str()));
        Cache.WorkingFolder = std::move(Folder);
    }
    std::string Joined;
    if (Path[0] != '/') {
        Joined = Cache.WorkingFolder + "/";
    }
    Joined += Path;
    Out.clear();
    size_t At = 0;
    while (At < Joined.size()) {
        size_t End = Joined.find('/', At);
        End = End == std::string::npos ? Joined.size() : End;
        const std::string_view Part(Joined.data() + At, End - At);
        if (Part == "..") {
            Out.resize(Out.empty() ? 0 : Out.rfind('/'));
        } else if (!Part.empty() && Part != ".") {
            (Out += '/') += Part;
        }
        At = End + 1;
    }
    if (Out.empty()) {
        Out = "/";
    }
    return true;
}

void Report(EditorConfigCache& Cache, const std::string& Name, std::string Message) {
    Cache.Problems.push_back({Name, 0, std::move(Message)});
}

// Reads the file Name into Text. False, without a problem, when there is no
// such file; false with a problem when it cannot be read.
bool ReadConfigFile(EditorConfigCache& Cache, const std::string& Name, std::string& Text) {
    // Not blocking on a FIFO: the file may come from anyone's checkout.
    const int Handle = open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Handle < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            Report(Cache, Name, std::string("cannot be opened: ") + std::strerror(errno));
        }
        return false;
    }
    struct stat Facts = {};
    if (fstat(Handle, &Facts) != 0 || !S_ISREG(Facts.st_mode)) {
        Report(Cache, Name, "is not a regular file; ignored");
        close(Handle);
        return false;
    }
    Text.resize(MaxFileBytes + 1);
    size_t Got = 0;
    while (Got < Text.size()) {
        const ssize_t Done = read(Handle, Text.data() + Got, Text.size() - Got);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            Report(Cache, Name, std::string("cannot be read: ") + std::strerror(errno));
            close(Handle);
            return false;
        }
        if (Done == 0) {
            break;
        }
        Got += static_cast<size_t>(Done);
    }
    close(Handle);
    if (Got > MaxFileBytes) {
        // Its lines up to the limit still count.
        Got = Text.rfind('\n', MaxFileBytes);
        Got = Got == std::string::npos ? 0 : Got + 1;
        Report(Cache, Name, "larger than 1 MiB; only its first lines are read");
    }
    Text.resize(Got);
    return true;
}

// Reads and compiles Folder's .editorconfig into Cache.Files: its index, or
// -1 when there is none.
int64_t LoadFolder(EditorConfigCache& Cache, const std::string& Folder) {
    const std::string Name = (Folder == "/" ? Folder : Folder + "/") + Cache.FileName;
    std::string Text;
    if (!ReadConfigFile(Cache, Name, Text)) {
        return -1;
    }
    ParsedEditorConfig Parsed;
    ParseEditorConfig(Text, Name, Parsed, Cache.Problems);
    EditorConfigFile File;
    File.FolderLength = Folder.size();
    File.Root = Parsed.Root;
    size_t Steps = 0;
    for (const EditorConfigSection& Section : Parsed.Sections) {
        EditorConfigFile::Section& Compiled = File.Sections.emplace_back();
        CompileGlob(Section.Glob, Compiled.Glob);
        Compiled.FirstPair = Section.FirstPair;
        Compiled.PairCount = Section.PairCount;
        Steps += Compiled.Glob.Steps.size();
        if (Steps > MaxGlobStepsPerFile) {
            File.Sections.pop_back();
            Cache.Problems.push_back({Name, Section.Line,
                                      "the globs up to here are too long in all; this section "
                                      "and those after it are ignored"});
            break;
        }
    }
    File.Pairs = std::move(Parsed.Pairs);
    Cache.Files.push_back(std::move(File));
    return static_cast<int64_t>(Cache.Files.size() - 1);
}

std::string ParentOf(const std::string& Folder) {
    const size_t Slash = Folder.rfind('/');
    return Slash == 0 ? "/" : Folder.substr(0, Slash);
}

// The files that apply in Folder, furthest up first. Each folder on the way
// up is read once per cache, and none above a root file is read at all.
const std::vector<uint32_t>& ChainOf(EditorConfigCache& Cache, const std::string& Folder) {
    // The folders not yet known, nearest first, with their files.
    struct Unknown {
        std::string Folder;
        int64_t Own;
    };
    std::vector<Unknown> Path;
    bool ReachedTop = false; // the furthest is the root folder, or a root file is there
    for (std::string At = Folder; Cache.Chains.find(At) == Cache.Chains.end(); At = ParentOf(At)) {
        const int64_t Own = LoadFolder(Cache, At);
        Path.push_back({At, Own});
        if (At == "/" || (Own >= 0 && Cache.Files[static_cast<size_t>(Own)].Root)) {
            ReachedTop = true;
            break;
        }
    }
    for (size_t Index = Path.size(); Index-- > 0;) {
        const Unknown& Here = Path[Index];
        std::vector<uint32_t> Chain;
        if (Index + 1 < Path.size() || !ReachedTop) {
            Chain = Cache.Chains[ParentOf(Here.Folder)];
        }
        if (Here.Own >= 0) {
            Chain.push_back(static_cast<uint32_t>(Here.Own));
        }
        Cache.Chains.emplace(Here.Folder, std::move(Chain));
    }
    return Cache.Chains[Folder];
}

void SetProperty(ResolvedProperties& Out, const std::string& Key, const std::string& Value) {
    for (EditorConfigPair& Pair : Out.Pairs) {
        if (Pair.Key == Key) {
            Pair.Value = Value;
            return;
        }
    }
    Out.Pairs.push_back({Key, Value});
}

// The defaults that the indentation properties give each other.
void FillIndentDefaults(EditorConfigVersion Version, ResolvedProperties& Out) {
    const bool Older = IsBefore(Version, {0, 9, 0});
    const std::string* Style = FindProperty(Out, "indent_style");
    if (!Older && Style != nullptr && *Style == "tab" && FindProperty(Out, "indent_size") == nullptr) {
        SetProperty(Out, "indent_size", "tab");
    }
    const std::string* Size = FindProperty(Out, "indent_size");
    const std::string* Width = FindProperty(Out, "tab_width");
    if (Size != nullptr && *Size != "tab" && Width == nullptr) {
        const std::string Copy = *Size;
        SetProperty(Out, "tab_width", Copy);
    } else if (!Older && Size != nullptr && *Size == "tab" && Width != nullptr) {
        const std::string Copy = *Width;
        SetProperty(Out, "indent_size", Copy);
    }
}

// A whole number from 1 to MaxTabWidth, else 0.
uint32_t WidthOf(const std::string* Value) {
    if (Value == nullptr || Value->empty() || Value->size() > 4 || (*Value)[0] == '0') {
        return 0;
    }
    uint32_t Width = 0;
    for (const char Digit : *Value) {
        if (Digit < '0' || Digit > '9') {
            return 0;
        }
        Width = Width * 10 + static_cast<uint32_t>(Digit - '0');
    }
    return Width <= MaxTabWidth ? Width : 0;
}

} // namespace

bool ParseEditorConfigVersion(std::string_view Text, EditorConfigVersion& Out) {
    uint32_t Parts[3] = {0, 0, 0};
    size_t Count = 0;
    size_t Digits = 0;
    for (const char Byte : Text) {
        if (Byte == '.' && Digits > 0 && Count < 2) {
            ++Count;
            Digits = 0;
        } else if (Byte >= '0' && Byte <= '9' && Digits < 9) {
            Parts[Count] = Parts[Count] * 10 + static_cast<uint32_t>(Byte - '0');
            ++Digits;
        } else {
            return false;
        }
    }
    if (Digits == 0 || Count == 0) {
        return false;
    }
    Out = {Parts[0], Parts[1], Parts[2]};
    return true;
}

bool ResolveEditorConfig(EditorConfigCache& Cache, std::string_view Path,
                         ResolvedProperties& Out) {
    Out.Pairs.clear();
    std::string Absolute;
    if (!AbsolutePath(Cache, Path, Absolute)) {
        return false;
    }
    const std::vector<uint32_t>& Chain = ChainOf(Cache, ParentOf(Absolute));
    for (const uint32_t Index : Chain) {
        const EditorConfigFile& File = Cache.Files[Index];
        // The path below the file's folder ("/" is a folder of length 1).
        const size_t Skip = File.FolderLength == 1 ? 1 : File.FolderLength + 1;
        const std::string_view Relative = std::string_view(Absolute).substr(Skip);
        for (const EditorConfigFile::Section& Section : File.Sections) {
            if (!MatchGlob(Section.Glob, Relative, Cache.Scratch)) {
                continue;
            }
            for (uint32_t Pair = 0; Pair < Section.PairCount; ++Pair) {
                const EditorConfigPair& Set = File.Pairs[Section.FirstPair + Pair];
                SetProperty(Out, Set.Key, Set.Value);
            }
        }
    }
    FillIndentDefaults(Cache.Version, Out);
    return true;
}

const std::string* FindProperty(const ResolvedProperties& Properties, std::string_view Key) {
    for (const EditorConfigPair& Pair : Properties.Pairs) {
        if (Pair.Key == Key) {
            return &Pair.Value;
        }
    }
    return nullptr;
}

IndentRule IndentRuleOf(const ResolvedProperties& Properties) {
    IndentRule Rule = {IndentStyle::Unset, 0};
    const std::string* Style = FindProperty(Properties, "indent_style");
    if (Style != nullptr && *Style == "tab") {
        Rule.Style = IndentStyle::Tab;
    } else if (Style != nullptr && *Style == "space") {
        Rule.Style = IndentStyle::Space;
    } else if (Style != nullptr && *Style != "unset") {
        Rule.Style = IndentStyle::Unknown;
    }
    Rule.TabWidth = WidthOf(FindProperty(Properties, "tab_width"));
    if (Rule.TabWidth == 0) {
        Rule.TabWidth = WidthOf(FindProperty(Properties, "indent_size"));
    }
    return Rule;
}
