// The resources of the built programs, as Windows reads them: the icon, the
// version resource and the manifest, in the programs of this build (and, from
// the x86_64 build, in the shipped 32-bit programs too); and for every shipped
// program, GravaCaminho too, the manifest and the Windows version its header
// asks for, both from the one rule of the shipped programs; ASLR and DEP
// in each of them and in the MSI's DLL; and the events' message file,
// resources only, each stored once.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "profiles/profiles.h"

namespace {

struct Build {
    const char* Folder;
    const char* ManifestArchitecture;
};
// This build's programs, and in the x86_64 build also the shipped 32-bit ones.
const Build kBuilds[] = {LAUNCHER_BUILDS};

struct Case {
    const char* Deliverable;
    Build From;
    WORD Subsystem = IMAGE_SUBSYSTEM_WINDOWS_GUI;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.From.Folder << "\\" << c.Deliverable << ".exe"; }

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Build& build : kBuilds)
        for (const Profile& profile : kProfiles) cases.push_back({profile.Deliverable, build});
    return cases;
}

// The launchers, and GravaCaminho, a console program.
std::vector<Case> ShippedCases() {
    std::vector<Case> cases = AllCases();
    for (const Build& build : kBuilds) cases.push_back({"GravaCaminho", build, IMAGE_SUBSYSTEM_WINDOWS_CUI});
    return cases;
}

std::string PathOf(const Case& c) { return std::string(c.From.Folder) + "\\" + c.Deliverable + ".exe"; }

// A program loaded for its resources only (either architecture), freed at the end.
class Image {
public:
    explicit Image(const std::string& path)
        : module_(LoadLibraryExA(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Image() {
        if (module_) FreeLibrary(module_);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    HMODULE Get() const { return module_; }

    std::string Resource(LPCSTR name, LPCSTR type) const {
        HRSRC found = FindResourceA(module_, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(module_, found))
                     : std::string();
    }

private:
    HMODULE module_;
};

BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(
        IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : ~ULONG_PTR(0));
    return TRUE;
}

BOOL CALLBACK CountLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

class EveryProgram : public ::testing::TestWithParam<Case> {};
class EveryShippedProgram : public ::testing::TestWithParam<Case> {};

TEST_P(EveryShippedProgram, HasExactlyOneManifestThatWindowsReadsAtStart) {
    Image image(PathOf(GetParam()));
    ASSERT_TRUE(image.Get()) << "cannot load " << PathOf(GetParam()) << ": error " << GetLastError();
    std::vector<ULONG_PTR> names;
    EnumResourceNamesA(image.Get(), RT_MANIFEST, CountName, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names, std::vector<ULONG_PTR>{1})
        << "a manifest other than id 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID)";
    std::vector<WORD> languages;
    EnumResourceLanguagesA(image.Get(), RT_MANIFEST, MAKEINTRESOURCEA(1), CountLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages.size(), 1u);

    std::string manifest = image.Resource(MAKEINTRESOURCEA(1), RT_MANIFEST);
    const std::string wanted[] = {
        "level=\"asInvoker\"",
        ">true</dpiAware>",
        std::string("processorArchitecture=\"") + GetParam().From.ManifestArchitecture + "\"",
        std::string("name=\"Zandolir.") + GetParam().Deliverable + "\"",
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    for (const std::string& part : wanted) EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// The fields of a program's PE header that Windows checks before it runs it.
struct Header {
    WORD Subsystem = 0;
    WORD OsMajor = 0, OsMinor = 0;
    WORD SubsystemMajor = 0, SubsystemMinor = 0;
};

// A PE file's bytes, and its NT headers read as PE32: the signature, the
// file header and the optional header's fields read here sit at the same
// offsets in PE32+. False when the file is not a PE image.
struct PeFile {
    std::string Bytes;
    size_t At = 0;  // where the NT headers start
    IMAGE_NT_HEADERS32 Nt = {};
};
bool ReadPeFile(const std::string& path, PeFile& pe) {
    std::ifstream file(path, std::ios::binary);
    pe.Bytes.assign((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos;
    if (pe.Bytes.size() < sizeof dos) return false;
    std::memcpy(&dos, pe.Bytes.data(), sizeof dos);
    pe.At = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || pe.Bytes.size() < pe.At + sizeof pe.Nt) return false;
    std::memcpy(&pe.Nt, pe.Bytes.data() + pe.At, sizeof pe.Nt);
    return pe.Nt.Signature == IMAGE_NT_SIGNATURE;
}

bool ReadHeader(const std::string& path, Header& header) {
    PeFile pe;
    if (!ReadPeFile(path, pe)) return false;
    const IMAGE_OPTIONAL_HEADER32& optional = pe.Nt.OptionalHeader;
    header = {optional.Subsystem, optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion,
              optional.MajorSubsystemVersion, optional.MinorSubsystemVersion};
    return true;
}

// Windows XP, 5.1, refuses a program whose header asks for a later system;
// the x86_64 programs ask for what their linker gives, the same for all.
TEST_P(EveryShippedProgram, AsksForTheWindowsVersionOfTheOneRule) {
    Header header;
    ASSERT_TRUE(ReadHeader(PathOf(GetParam()), header)) << PathOf(GetParam());
    EXPECT_EQ(header.Subsystem, GetParam().Subsystem);
    Header wanted{GetParam().Subsystem, 5, 1, 5, 1};
    if (std::string(GetParam().From.ManifestArchitecture) != "x86") {
        ASSERT_TRUE(ReadHeader(PathOf({kProfiles[0].Deliverable, GetParam().From}), wanted));
    }
    EXPECT_EQ(header.OsMajor, wanted.OsMajor);
    EXPECT_EQ(header.OsMinor, wanted.OsMinor);
    EXPECT_EQ(header.SubsystemMajor, wanted.SubsystemMajor);
    EXPECT_EQ(header.SubsystemMinor, wanted.SubsystemMinor);
}

// ASLR and DEP: the header's DYNAMIC_BASE and NX_COMPAT, and a .reloc
// section that lets Windows load the image at another address; the one rule
// of the shipped programs asks for them (cmake/shipped.cmake), for the MSI's
// DLL too.
struct Hardening {
    WORD DllCharacteristics = 0;
    bool Relocations = false;
};

// False when the file is not a PE image.
bool ReadHardening(const std::string& path, Hardening& hardening) {
    PeFile pe;
    if (!ReadPeFile(path, pe)) return false;
    const IMAGE_FILE_HEADER& file = pe.Nt.FileHeader;
    hardening.DllCharacteristics = pe.Nt.OptionalHeader.DllCharacteristics;
    size_t section = pe.At + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + file.SizeOfOptionalHeader;
    for (WORD i = 0; i < file.NumberOfSections; ++i, section += sizeof(IMAGE_SECTION_HEADER)) {
        IMAGE_SECTION_HEADER header;
        if (pe.Bytes.size() < section + sizeof header) return false;
        std::memcpy(&header, pe.Bytes.data() + section, sizeof header);
        if (std::memcmp(header.Name, ".reloc\0\0", IMAGE_SIZEOF_SHORT_NAME) == 0 && header.SizeOfRawData > 0)
            hardening.Relocations = true;
    }
    return true;
}

std::vector<std::string> HardenedFiles() {
    std::vector<std::string> files;
    for (const Case& c : ShippedCases()) files.push_back(PathOf(c));
    for (const Build& build : kBuilds) files.push_back(std::string(build.Folder) + "\\VerificaCaminhos.dll");
    return files;
}

class EveryShippedFile : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryShippedFile, AsksForAslrAndDepAndCarriesItsRelocations) {
    Hardening hardening;
    ASSERT_TRUE(ReadHardening(GetParam(), hardening)) << GetParam();
    EXPECT_TRUE(hardening.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "no DYNAMIC_BASE";
    EXPECT_TRUE(hardening.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << "no NX_COMPAT";
    EXPECT_TRUE(hardening.Relocations) << "no .reloc";
}

std::string FileNameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.substr(info.param.rfind('\\') + 1);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}
INSTANTIATE_TEST_SUITE_P(BothBuilds, EveryShippedFile, ::testing::ValuesIn(HardenedFiles()), FileNameOf);

TEST_P(EveryProgram, VersionResourceNamesItsModuleInPortuguese) {
    const std::string path = PathOf(GetParam());
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    struct Translation {
        WORD Language;
        WORD CodePage;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, sizeof(Translation));
    EXPECT_EQ(translation->Language, 0x0416);
    EXPECT_EQ(translation->CodePage, 1252);

    auto text = [&](const char* name) {
        char* value = nullptr;
        UINT chars = 0;
        std::string query = std::string("\\StringFileInfo\\041604E4\\") + name;
        return VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) && value
                   ? std::string(value)
                   : std::string("(missing)");
    };
    const std::string module = std::string(GetParam().Deliverable).substr(std::strlen("Launch"));
    EXPECT_EQ(text("FileDescription"),
              "Inicializador do m\xF3"
              "dulo " +
                  module);
    EXPECT_EQ(text("ProductName"), "Inicializadores Zandolir");
    EXPECT_EQ(text("ProductVersion"), LAUNCHER_VERSION);
    EXPECT_EQ(text("FileVersion"), LAUNCHER_VERSION);
    EXPECT_EQ(text("OriginalFilename"), std::string(GetParam().Deliverable) + ".exe");

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(MAKELONG(LAUNCHER_VERSION_MINOR, LAUNCHER_VERSION_MAJOR)));
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE Width;
    BYTE Height;
    BYTE Colours;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

// The icon group MAINICON with its images; the 16-pixel image's bytes.
std::string SmallIcon(const Image& image, std::set<int>& sizes) {
    std::string group = image.Resource("MAINICON", RT_GROUP_ICON);
    if (group.size() < 6) return {};
    WORD count;
    std::memcpy(&count, group.data() + 4, sizeof count);
    if (group.size() < 6 + count * sizeof(GroupIconEntry)) return {};
    std::string small;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        std::string bits = image.Resource(MAKEINTRESOURCEA(entry.Id), RT_ICON);
        if (entry.BitCount != 32 || bits.size() != entry.Bytes || entry.Width != entry.Height) continue;
        sizes.insert(entry.Width);
        if (entry.Width == 16) small = bits;
    }
    return small;
}

TEST_P(EveryProgram, HasItsMainIconAt16And32And48PixelsIn32Bits) {
    Image image(PathOf(GetParam()));
    ASSERT_TRUE(image.Get());
    std::set<int> sizes;
    EXPECT_FALSE(SmallIcon(image, sizes).empty());
    for (int size : {16, 32, 48}) EXPECT_TRUE(sizes.count(size)) << size << " pixels";
    HANDLE icon = LoadImageA(image.Get(), "MAINICON", IMAGE_ICON, 16, 16, 0);
    EXPECT_TRUE(icon) << "Windows does not make an icon of it";
    if (icon) DestroyIcon(static_cast<HICON>(icon));
}

std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.From.ManifestArchitecture) + "_" + info.param.Deliverable;
}
INSTANTIATE_TEST_SUITE_P(BothBuilds, EveryProgram, ::testing::ValuesIn(AllCases()), NameOf);
INSTANTIATE_TEST_SUITE_P(BothBuilds, EveryShippedProgram, ::testing::ValuesIn(ShippedCases()), NameOf);

// A resource's type or name as FindResourceEx takes it: "#24" for a number.
std::string NameText(LPCSTR name) {
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

// Every language of every resource: its type, name, language, and the
// address and size of the bytes that Windows reads for it.
struct Stored {
    std::string Type, Name;
    WORD Language;
    const void* Bytes;
    DWORD Size;
};

BOOL CALLBACK AddLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR stored) {
    const std::string typeText = NameText(type), nameText = NameText(name);
    HRSRC found = FindResourceExA(module, typeText.c_str(), nameText.c_str(), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    reinterpret_cast<std::vector<Stored>*>(stored)->push_back({typeText, nameText, language,
                                                               loaded ? LockResource(loaded) : nullptr,
                                                               found ? SizeofResource(module, found) : 0});
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR stored) {
    EnumResourceLanguagesA(module, type, name, AddLanguage, stored);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR stored) {
    EnumResourceNamesA(module, type, AddName, stored);
    return TRUE;
}

std::string MessagesPath(const Build& build) { return std::string(build.Folder) + "\\Mensagens.dll"; }

// The message table in Mensagens.dll is one copy under four languages
// (scripts/share_resources.py). A link that brings a copy a language back
// (its .rc linked as windres makes it) would otherwise go unnoticed. Windows
// reads an entry's bytes where the entry points, so resources of the same
// bytes must point at the same place.
TEST(MessageFile, StoresEachResourceOnce) {
    for (const Build& build : kBuilds) {
        const std::string path = MessagesPath(build);
        SCOPED_TRACE(path);
        Image image(path);
        ASSERT_TRUE(image.Get()) << "error " << GetLastError();
        std::vector<Stored> stored;
        EnumResourceTypesA(image.Get(), AddType, reinterpret_cast<LONG_PTR>(&stored));
        size_t messageTables = 0;
        for (size_t i = 0; i < stored.size(); ++i) {
            const Stored& one = stored[i];
            ASSERT_TRUE(one.Bytes) << one.Type << " " << one.Name << " " << one.Language;
            if (one.Type == "#11") ++messageTables;  // RT_MESSAGETABLE
            for (size_t j = 0; j < i; ++j) {
                const Stored& other = stored[j];
                if (one.Size == other.Size && std::memcmp(one.Bytes, other.Bytes, one.Size) == 0) {
                    EXPECT_EQ(one.Bytes, other.Bytes)
                        << other.Type << " " << other.Name << " " << other.Language << " and " << one.Type
                        << " " << one.Name << " " << one.Language << ": the same bytes stored twice";
                }
            }
        }
        EXPECT_EQ(messageTables, 4u) << "the message table's languages (launcher/mensagens.rc)";
    }
}

// The log's readers load the message file as data, but a file called a DLL
// may be loaded as one by anything: it has no entry to run and names no DLL
// to load with it.
TEST(MessageFile, HasNoEntryAndImportsNothing) {
    for (const Build& build : kBuilds) {
        const std::string path = MessagesPath(build);
        SCOPED_TRACE(path);
        PeFile pe;
        ASSERT_TRUE(ReadPeFile(path, pe));
        const bool wide = pe.Nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        IMAGE_NT_HEADERS64 nt64;
        if (wide) std::memcpy(&nt64, pe.Bytes.data() + pe.At, sizeof nt64);
        EXPECT_EQ(pe.Nt.OptionalHeader.AddressOfEntryPoint, 0u);
        const IMAGE_DATA_DIRECTORY imports =
            wide ? nt64.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
                 : pe.Nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.Size == 0) continue;
        // Only the table's closing entry, all zeros: its bytes through the section that holds them.
        const IMAGE_FILE_HEADER& file = pe.Nt.FileHeader;
        size_t section = pe.At + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + file.SizeOfOptionalHeader;
        bool found = false;
        for (WORD i = 0; i < file.NumberOfSections; ++i, section += sizeof(IMAGE_SECTION_HEADER)) {
            IMAGE_SECTION_HEADER header;
            std::memcpy(&header, pe.Bytes.data() + section, sizeof header);
            if (imports.VirtualAddress < header.VirtualAddress ||
                imports.VirtualAddress >= header.VirtualAddress + header.SizeOfRawData)
                continue;
            IMAGE_IMPORT_DESCRIPTOR first;
            const size_t at = header.PointerToRawData + (imports.VirtualAddress - header.VirtualAddress);
            ASSERT_LE(at + sizeof first, pe.Bytes.size());
            std::memcpy(&first, pe.Bytes.data() + at, sizeof first);
            EXPECT_EQ(first.Name, 0u) << "it imports a DLL";
            found = true;
        }
        EXPECT_TRUE(found) << "an import table outside every section";
    }
}

TEST(TwelveIcons, DifferAt16Pixels) {
    std::set<std::string> seen;
    for (const Profile& profile : kProfiles) {
        const char* deliverable = profile.Deliverable;
        Image image(PathOf({deliverable, kBuilds[0]}));
        ASSERT_TRUE(image.Get()) << deliverable;
        std::set<int> sizes;
        std::string small = SmallIcon(image, sizes);
        ASSERT_FALSE(small.empty()) << deliverable;
        EXPECT_TRUE(seen.insert(small).second) << deliverable << " looks like another launcher at 16 px";
    }
}

}  // namespace
