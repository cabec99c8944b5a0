// SPDX-License-Identifier: MIT
// What the built program asks of the system when it starts: the shared
// libraries it needs and the functions it runs before main. Read from the
// executable's ELF headers.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ElfImage {
    std::vector<char> Bytes;
};

bool LoadElf(const char* Path, ElfImage& Image) {
    std::ifstream File(Path, std::ios::binary);
    Image.Bytes.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
    return Image.Bytes.size() >= sizeof(Elf64_Ehdr) &&
           std::memcmp(Image.Bytes.data(), ELFMAG, SELFMAG) == 0 &&
           Image.Bytes[EI_CLASS] == ELFCLASS64;
}

// A record of type T at Offset, or a zeroed one past the end of the file.
template <typename T> T At(const ElfImage& Image, uint64_t Offset) {
    T Record = {};
    if (Offset <= Image.Bytes.size() && Image.Bytes.size() - Offset >= sizeof Record) {
        std::memcpy(&Record, Image.Bytes.data() + Offset, sizeof Record);
    }
    return Record;
}

// The records of type T that Section holds.
template <typename T> std::vector<T> Entries(const ElfImage& Image, const Elf64_Shdr& Section) {
    std::vector<T> All;
    for (uint64_t Offset = 0; Offset + sizeof(T) <= Section.sh_size; Offset += sizeof(T)) {
        All.push_back(At<T>(Image, Section.sh_offset + Offset));
    }
    return All;
}

std::vector<Elf64_Shdr> Sections(const ElfImage& Image) {
    const auto Header = At<Elf64_Ehdr>(Image, 0);
    std::vector<Elf64_Shdr> All;
    for (unsigned I = 0; I < Header.e_shnum; ++I) {
        All.push_back(At<Elf64_Shdr>(Image, Header.e_shoff + uint64_t{I} * Header.e_shentsize));
    }
    return All;
}

std::string StringAt(const ElfImage& Image, const Elf64_Shdr& Table, uint64_t Index) {
    const uint64_t Offset = Table.sh_offset + Index;
    if (Index >= Table.sh_size || Offset >= Image.Bytes.size()) {
        return "?";
    }
    const char* Start = Image.Bytes.data() + Offset;
    return {Start, strnlen(Start, Image.Bytes.size() - Offset)};
}

// The DT_NEEDED entries: the shared libraries the loader must load.
std::vector<std::string> NeededLibraries(const ElfImage& Image) {
    const std::vector<Elf64_Shdr> All = Sections(Image);
    std::vector<std::string> Needed;
    for (const Elf64_Shdr& Section : All) {
        if (Section.sh_type != SHT_DYNAMIC || Section.sh_link >= All.size()) {
            continue;
        }
        for (const Elf64_Dyn& Entry : Entries<Elf64_Dyn>(Image, Section)) {
            if (Entry.d_tag == DT_NULL) {
                break;
            }
            if (Entry.d_tag == DT_NEEDED) {
                Needed.push_back(StringAt(Image, All[Section.sh_link], Entry.d_un.d_val));
            }
        }
    }
    return Needed;
}

// The address that a slot of the executable holds once it is loaded: the
// slot's own content, or in a position-independent executable the addend of
// the relocation that fills it.
uint64_t LoadedValue(const ElfImage& Image, const std::vector<Elf64_Shdr>& All, uint64_t Address,
                     uint64_t Stored) {
    for (const Elf64_Shdr& Section : All) {
        if (Section.sh_type != SHT_RELA) {
            continue;
        }
        for (const Elf64_Rela& Relocation : Entries<Elf64_Rela>(Image, Section)) {
            if (Relocation.r_offset == Address) {
                return static_cast<uint64_t>(Relocation.r_addend);
            }
        }
    }
    return Stored;
}

std::string FunctionAt(const ElfImage& Image, const std::vector<Elf64_Shdr>& All,
                       uint64_t Address) {
    for (const Elf64_Shdr& Section : All) {
        if (Section.sh_type != SHT_SYMTAB || Section.sh_link >= All.size()) {
            continue;
        }
        for (const Elf64_Sym& Symbol : Entries<Elf64_Sym>(Image, Section)) {
            if (ELF64_ST_TYPE(Symbol.st_info) == STT_FUNC && Symbol.st_value == Address) {
                return StringAt(Image, All[Section.sh_link], Symbol.st_name);
            }
        }
    }
    char Text[32];
    std::snprintf(Text, sizeof Text, "function at 0x%llx",
                  static_cast<unsigned long long>(Address));
    return Text;
}

// The functions that run before main, by name.
std::vector<std::string> Initializers(const ElfImage& Image) {
    const std::vector<Elf64_Shdr> All = Sections(Image);
    std::vector<std::string> Names;
    for (const Elf64_Shdr& Section : All) {
        if (Section.sh_type != SHT_INIT_ARRAY && Section.sh_type != SHT_PREINIT_ARRAY) {
            continue;
        }
        uint64_t Slot = Section.sh_addr;
        for (const uint64_t Stored : Entries<uint64_t>(Image, Section)) {
            Names.push_back(FunctionAt(Image, All, LoadedValue(Image, All, Slot, Stored)));
            Slot += sizeof Stored;
        }
    }
    return Names;
}

bool IsCLibrary(const std::string& Name) {
    return Name.rfind("libc.so.", 0) == 0 || Name.rfind("ld-linux", 0) == 0;
}

class LinkTest : public testing::Test {
  protected:
    void SetUp() override {
#ifdef TABCONV_SANITIZED
        GTEST_SKIP() << "the sanitizers' runtimes are shared libraries run before main";
#endif
        ASSERT_TRUE(LoadElf(TABCONV_BINARY, Program))
            << "not a 64-bit ELF file: " << TABCONV_BINARY;
    }
    ElfImage Program;
};

TEST_F(LinkTest, NeedsOnlyTheCLibrary) {
    const std::vector<std::string> Needed = NeededLibraries(Program);
    EXPECT_FALSE(Needed.empty()) << "expected a dynamically linked program";
    for (const std::string& Name : Needed) {
        EXPECT_TRUE(IsCLibrary(Name)) << "the program needs " << Name;
    }
}

// Nothing runs before main but the C runtime's own registration of the
// program's frame tables (frame_dummy).
TEST_F(LinkTest, RunsNoStaticConstructors) {
    for (const std::string& Name : Initializers(Program)) {
        EXPECT_EQ(Name, "frame_dummy") << Name << " runs before main";
    }
}

} // namespace
