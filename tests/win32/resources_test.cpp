// The resources of the built programs, as Windows reads them: the icon, the
// version resource and the manifest, in the programs of this build (and, from
// the x86_64 build, in the shipped 32-bit programs too).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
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
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.From.Folder << "\\" << c.Deliverable << ".exe"; }

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Build& build : kBuilds)
        for (const Profile& profile : kProfiles) cases.push_back({profile.Deliverable, build});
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

TEST_P(EveryProgram, HasExactlyOneManifestThatWindowsReadsAtStart) {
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

INSTANTIATE_TEST_SUITE_P(BothBuilds, EveryProgram, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.From.ManifestArchitecture) + "_" +
                                    info.param.Deliverable;
                         });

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
