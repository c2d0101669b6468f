// Starting the module: a start that fails for a reason that says nothing
// about the program is tried again; any other failure is final at once. The
// failures are made by this program's own import of CreateProcessA, pointed
// for the test at a stand-in that fails as many times as it is told.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "shell/shell.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

using CreateProcessAFunction = decltype(&CreateProcessA);

CreateProcessAFunction g_realCreateProcess = nullptr;
int g_failuresLeft = 0;
DWORD g_failure = 0;
int g_calls = 0;

BOOL WINAPI FailingCreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCSTR folder, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION started) {
    ++g_calls;
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        SetLastError(g_failure);
        return FALSE;
    }
    return g_realCreateProcess(application, commandLine, process, thread, inherit, flags, environment, folder,
                               startup, started);
}

// Points the import at the stand-in for the life of the object.
class FailingStarts {
public:
    FailingStarts(DWORD failure, int failures)
        : patch_("kernel32.dll", "CreateProcessA", &FailingCreateProcess) {
        g_failure = failure;
        g_failuresLeft = failures;
        g_calls = 0;
        g_realCreateProcess = patch_.Real();
    }

    bool Placed() const { return patch_.Placed(); }

private:
    ImportPatch<CreateProcessAFunction> patch_;
};

const std::string kScratch = "C:\\process-test";
const std::string kModule = kScratch + "\\modulo.exe";
const std::string kModuleLog = kModule + ".log";  // what the probe writes when it runs

// The probe that stands in for a module, beside this program.
std::string ProbeBesideThisProgram() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, length);
    return folder.substr(0, folder.find_last_of('\\')) + "\\module_probe.exe";
}

// True once the probe has written its whole line (10 s at most).
bool ModuleRan() {
    for (int wait = 0; wait < 200; ++wait) {
        UniqueFile log(CreateFileA(kModuleLog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
        char bytes[1024];
        DWORD got = 0;
        if (log.Valid() && ReadFile(log.Get(), bytes, sizeof bytes, &got, nullptr) && got >= 2 &&
            bytes[got - 2] == '\r' && bytes[got - 1] == '\n')
            return true;
        Sleep(50);
    }
    return false;
}

struct Case {
    const char* what;
    DWORD failure;
    int failures;
    bool started;
    int attempts;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ModuleStart : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        CreateDirectoryA(kScratch.c_str(), nullptr);
        DeleteFileA(kModuleLog.c_str());
        ASSERT_TRUE(CopyFileA(ProbeBesideThisProgram().c_str(), kModule.c_str(), FALSE)) << GetLastError();
    }
};

TEST_P(ModuleStart, TriesAgainOnlyWhenTheFailureSaysNothingAboutTheProgram) {
    const Case& c = GetParam();
    FailingStarts failing(c.failure, c.failures);
    ASSERT_TRUE(failing.Placed()) << "no import of CreateProcessA in this program";
    const bool started = shell::StartProgram(kModule.c_str());
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(g_calls, c.attempts);
    if (started) {
        EXPECT_TRUE(ModuleRan()) << kModuleLog;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ModuleStart,
    testing::Values(Case{.what = "NoFailure", .failure = 0, .failures = 0, .started = true, .attempts = 1},
                    Case{.what = "InternalErrorTwice",
                         .failure = ERROR_INTERNAL_ERROR,
                         .failures = 2,
                         .started = true,
                         .attempts = 3},
                    Case{.what = "ShortOfMemoryOnce",
                         .failure = ERROR_NOT_ENOUGH_MEMORY,
                         .failures = 1,
                         .started = true,
                         .attempts = 2},
                    Case{.what = "ShortOfResourcesOnce",
                         .failure = ERROR_NO_SYSTEM_RESOURCES,
                         .failures = 1,
                         .started = true,
                         .attempts = 2},
                    Case{.what = "InternalErrorEveryTime",
                         .failure = ERROR_INTERNAL_ERROR,
                         .failures = 3,
                         .started = false,
                         .attempts = 3},
                    Case{.what = "FileNotFound",
                         .failure = ERROR_FILE_NOT_FOUND,
                         .failures = 1,
                         .started = false,
                         .attempts = 1},
                    Case{.what = "AccessDenied",
                         .failure = ERROR_ACCESS_DENIED,
                         .failures = 1,
                         .started = false,
                         .attempts = 1},
                    Case{.what = "BadProgram",
                         .failure = ERROR_BAD_EXE_FORMAT,
                         .failures = 1,
                         .started = false,
                         .attempts = 1}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
