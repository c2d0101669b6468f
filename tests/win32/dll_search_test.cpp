// The search for DLLs as the programs ask it of the system. This program's own
// imports of GetProcAddress and LoadLibraryExA are pointed at stand-ins, so
// that a system with SetDefaultDllDirectories and one without it (Windows XP),
// and each version of Windows, can be seen here, and every load asked for is
// recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "shell/dll_search.h"
#include "tests/win32/import_patch.h"

namespace {

using GetProcAddressFunction = decltype(&GetProcAddress);
using LoadLibraryExAFunction = decltype(&LoadLibraryExA);

struct Load {
    std::string Path;
    DWORD Flags;
    bool operator==(const Load&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Load& load) {
    return out << load.Path << " flags 0x" << std::hex << load.Flags << std::dec;
}

GetProcAddressFunction g_realGetProcAddress = nullptr;
LoadLibraryExAFunction g_realLoadLibraryEx = nullptr;
bool g_hasDefaultDirectories = true;      // whether the system stood in for has SetDefaultDllDirectories
std::vector<DWORD> g_defaultDirectories;  // what each SetDefaultDllDirectories asked
std::vector<Load> g_loads;
// The version that ntdll's RtlGetVersion gives; a major version of 0: it fails.
DWORD g_major = 10, g_minor = 0;

LONG WINAPI StandInGetVersion(OSVERSIONINFOW* version) {
    if (!g_major) return static_cast<LONG>(0xC0000001);  // STATUS_UNSUCCESSFUL
    version->dwMajorVersion = g_major;
    version->dwMinorVersion = g_minor;
    return 0;
}

BOOL WINAPI RecordDefaultDirectories(DWORD flags) {
    g_defaultDirectories.push_back(flags);
    return TRUE;
}

template <typename Function>
FARPROC AsFound(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// kernel32's SetDefaultDllDirectories is recorded and never reach the system, so
// this program's own search stays as it was; ntdll's RtlGetVersion says g_major.g_minor.
FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
    if (module == GetModuleHandleA("kernel32.dll") && HIWORD(reinterpret_cast<ULONG_PTR>(name))) {
        if (std::strcmp(name, "SetDefaultDllDirectories") == 0)
            return g_hasDefaultDirectories ? AsFound(&RecordDefaultDirectories) : nullptr;
    }
    if (module == GetModuleHandleA("ntdll.dll") && HIWORD(reinterpret_cast<ULONG_PTR>(name)) &&
        std::strcmp(name, "RtlGetVersion") == 0)
        return AsFound(&StandInGetVersion);
    return g_realGetProcAddress(module, name);
}

HMODULE WINAPI RecordingLoadLibraryEx(LPCSTR path, HANDLE file, DWORD flags) {
    g_loads.push_back({path, flags});
    return g_realLoadLibraryEx(path, file, flags);
}

std::string SystemPath(const char* name) {
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    return std::string(folder) + "\\" + name;
}

class DllSearch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lookup_.Placed());
        ASSERT_TRUE(load_.Placed());
        g_realGetProcAddress = lookup_.Real();
        g_realLoadLibraryEx = load_.Real();
        g_defaultDirectories.clear();
        g_loads.clear();
        g_major = 10;
        g_minor = 0;
    }

    ImportPatch<GetProcAddressFunction> lookup_{"kernel32.dll", "GetProcAddress", &StandInGetProcAddress};
    ImportPatch<LoadLibraryExAFunction> load_{"kernel32.dll", "LoadLibraryExA", &RecordingLoadLibraryEx};
};

TEST_F(DllSearch, WhereTheSystemCanSayItTheSearchIsTheSystemFolderAndNothingIsLoadedAhead) {
    g_hasDefaultDirectories = true;
    shell::SearchSystemFolderOnly();
    EXPECT_EQ(g_defaultDirectories, std::vector<DWORD>{0x00000800});  // LOAD_LIBRARY_SEARCH_SYSTEM32

    shell::LoadSystemDllsFor(shell::DllUse::Windows);
    shell::LoadSystemDllsFor(shell::DllUse::OpenFileDialog);
    EXPECT_EQ(g_loads, std::vector<Load>{});

    EXPECT_NE(shell::LoadSystemDll("comdlg32.dll"), nullptr);
    const std::vector<Load> comdlg32 = {{SystemPath("comdlg32.dll"), 0}};
    EXPECT_EQ(g_loads, comdlg32);
}

TEST_F(DllSearch, WhereItCannotTheDllsLoadedByNameAreTheSystemFoldersFirst) {
    g_hasDefaultDirectories = false;
    shell::SearchSystemFolderOnly();
    EXPECT_EQ(g_defaultDirectories, std::vector<DWORD>{});

    for (shell::DllUse use : {shell::DllUse::Windows, shell::DllUse::OpenFileDialog}) {
        SCOPED_TRACE(use == shell::DllUse::Windows ? "windows" : "open-file dialog");
        g_loads.clear();
        shell::LoadSystemDllsFor(use);
        std::vector<Load> expected;
        for (const shell::SystemDll& dll : shell::kLoadedByName) {
            if (dll.LoadedFor == use)
                expected.push_back({SystemPath(dll.Name), LOAD_WITH_ALTERED_SEARCH_PATH});
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(g_loads, expected);
        // What a load by the plain name now finds is the system folder's.
        for (const Load& load : expected) {
            const char* name = load.Path.c_str() + load.Path.rfind('\\') + 1;
            HMODULE module = GetModuleHandleA(name);
            ASSERT_NE(module, nullptr) << name;
            char path[MAX_PATH] = {};
            EXPECT_GT(GetModuleFileNameA(module, path, MAX_PATH), 0u);
            EXPECT_EQ(lstrcmpiA(path, load.Path.c_str()), 0) << path;
        }
    }

    g_loads.clear();
    EXPECT_NE(shell::LoadSystemDll("comdlg32.dll"), nullptr);
    const std::vector<Load> comdlg32 = {{SystemPath("comdlg32.dll"), LOAD_WITH_ALTERED_SEARCH_PATH}};
    EXPECT_EQ(g_loads, comdlg32);
}

// On Vista the shell link object's CoCreateInstance fails after
// SetDefaultDllDirectories, and the open-file dialog needs it: there, as
// where the version cannot be told, the system DLLs are loaded ahead instead,
// though the system has the call.
TEST_F(DllSearch, FromWindows7OnTheSystemRestrictsTheSearchOnVistaTheDllsAreLoadedAhead) {
    struct Case {
        const char* Windows;
        DWORD Major, Minor;  // 0.0: RtlGetVersion fails
        bool Restricted;
    };
    const Case cases[] = {
        {"XP with the call", 5, 1, false},
        {"Vista", 6, 0, false},
        {"7", 6, 1, true},
        {"8", 6, 2, true},
        {"8.1", 6, 3, true},
        {"10 and 11", 10, 0, true},
        {"a later one", 11, 0, true},
        {"unknown", 0, 0, false},
    };
    g_hasDefaultDirectories = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Windows);
        g_major = c.Major;
        g_minor = c.Minor;
        g_defaultDirectories.clear();
        g_loads.clear();
        shell::SearchSystemFolderOnly();
        EXPECT_EQ(g_defaultDirectories, c.Restricted ? std::vector<DWORD>{0x00000800} : std::vector<DWORD>{});

        shell::LoadSystemDllsFor(shell::DllUse::Windows);
        std::vector<Load> expected;
        for (const shell::SystemDll& dll : shell::kLoadedByName) {
            if (!c.Restricted && dll.LoadedFor == shell::DllUse::Windows)
                expected.push_back({SystemPath(dll.Name), LOAD_WITH_ALTERED_SEARCH_PATH});
        }
        EXPECT_EQ(g_loads, expected);
    }
}

}  // namespace
