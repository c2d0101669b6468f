// The search for DLLs as the programs ask it of the system. This program's own
// imports of GetProcAddress and LoadLibraryExA are pointed at stand-ins, so
// that a system with SetDefaultDllDirectories and one without it (Windows XP)
// can both be seen here, and every load asked for is recorded.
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

BOOL WINAPI RecordDefaultDirectories(DWORD flags) {
    g_defaultDirectories.push_back(flags);
    return TRUE;
}

template <typename Function>
FARPROC AsFound(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// kernel32's SetDefaultDllDirectories is recorded and never reach the system, so
// this program's own search stays as it was.
FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
    if (module == GetModuleHandleA("kernel32.dll") && HIWORD(reinterpret_cast<ULONG_PTR>(name))) {
        if (std::strcmp(name, "SetDefaultDllDirectories") == 0)
            return g_hasDefaultDirectories ? AsFound(&RecordDefaultDirectories) : nullptr;
    }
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

}  // namespace
