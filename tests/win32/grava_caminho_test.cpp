// GravaCaminho.exe run for real, as an administrator types it: what it
// refuses (its exit code and its one line) and what each run leaves in the
// path file, including the MSI's write that keeps what it replaces and the
// rollback that puts it back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

const std::string kPathFile = "C:\\zandolir\\CaminhoTavrelin.txt";
const std::string kOld = "C:\\velho\\Tavrelin.exe\r\n";
const std::string kOutput = "C:\\grava-caminho-teste.txt";

struct Outcome {
    DWORD ExitCode = 0xFFFFFFFF;
    std::string Output;  // what it printed
};

// A file's bytes, or "<missing>".
std::string ReadWhole(const std::string& path) { return e2e::ReadBytes(path).value_or("<missing>"); }

// Runs GravaCaminho with `tail` after its name, its output into a file.
Outcome RunGravaCaminho(const std::wstring& tail) {
    Outcome run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    {
        // Shared: the last run's copy of the handle may close a moment after it ends.
        UniqueFile output(CreateFileA(kOutput.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output.Valid()) {
            run.Output = "cannot make the output file: error " + std::to_string(GetLastError());
            return run;
        }
        std::wstring line = L"\"" + e2e::Wide(e2e::BinPath("GravaCaminho.exe")) + L"\" " + tail;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.Get();
        startup.hStdError = output.Get();
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &started)) {
            run.Output = "cannot start GravaCaminho: error " + std::to_string(GetLastError());
            return run;
        }
        UniqueHandle process(started.hProcess), thread(started.hThread);
        WaitForSingleObject(process.Get(), 30000);
        GetExitCodeProcess(process.Get(), &run.ExitCode);
    }
    run.Output = ReadWhole(kOutput);
    return run;
}

size_t Lines(const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
    return count;
}

struct Case {
    const char* Name;
    std::wstring Tail;
    DWORD ExitCode;
    std::string After;  // the path file afterwards
};

TEST(GravaCaminho, RefusesWhatALauncherCouldNeverStart) {
    CreateDirectoryA("C:\\zandolir", nullptr);
    const Case cases[] = {
        {"a blank after the quotes is dropped", L"Tavrelin \"C:\\a b\\x.exe\" ", 0, "C:\\a b\\x.exe\r\n"},
        {"empty quotes", L"Tavrelin \"\"", 1, kOld},
        {"only blanks", L"Tavrelin \"  \"", 1, kOld},
        {"no path", L"Tavrelin", 1, kOld},
        {"quote not closed", L"Tavrelin \"C:\\x.exe", 1, kOld},
        {"two quoted paths", L"Tavrelin \"C:\\a\" \"C:\\b\"", 1, kOld},
        {"260 characters", L"Tavrelin \"C:\\" + std::wstring(257, L'a') + L"\"", 1, kOld},
        {"a letter code page 1252 lacks", L"Tavrelin \"C:\\\x041f\\x.exe\"", 2, kOld},
        {"accents of code page 1252",
         L"Tavrelin \\\\servidor\\Aplica\x00e7\x00f5"
         L"es\\x.exe",
         0,
         "\\\\servidor\\Aplica\xE7\xF5"
         "es\\x.exe\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(e2e::WriteBytes(kPathFile, kOld));
        const Outcome run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        EXPECT_EQ(Lines(run.Output), 1u) << run.Output;
        EXPECT_EQ(run.Output.rfind(c.ExitCode ? "GravaCaminho: ERRO" : "GravaCaminho: gravado", 0), 0u)
            << run.Output;
        EXPECT_EQ(ReadWhole(kPathFile), c.After);
    }
}

// The MSI's write keeps what it replaces; its rollback puts it back, bytes or
// absence; its commit drops what was kept, so that a later rollback has
// nothing of this install's to put back.
TEST(GravaCaminho, InstallersWriteIsUndoneWhole) {
    CreateDirectoryA("C:\\zandolir", nullptr);
    const std::string odd = "sem fim de linha \x01\xFF";  // any bytes, not only a path's line
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "a file was there" : "no file was there");
        DeleteFileA(kPathFile.c_str());
        if (present) {
            ASSERT_TRUE(e2e::WriteBytes(kPathFile, odd));
        }
        Outcome write = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
        EXPECT_EQ(write.ExitCode, 0u) << write.Output;
        EXPECT_EQ(ReadWhole(kPathFile), "C:\\novo\\Tavrelin.exe\r\n");
        Outcome undo = RunGravaCaminho(L"/desfazer Tavrelin");
        EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
        EXPECT_EQ(ReadWhole(kPathFile), present ? odd : std::string("<missing>"));
        // Done once: a second rollback finds nothing to put back.
        ASSERT_TRUE(e2e::WriteBytes(kPathFile, kOld));
        undo = RunGravaCaminho(L"/desfazer Tavrelin");
        EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
        EXPECT_EQ(ReadWhole(kPathFile), kOld);
    }

    // A write refused before it kept anything leaves an earlier copy nothing to
    // restore, and the commit leaves none either.
    ASSERT_TRUE(e2e::WriteBytes(kPathFile, kOld));
    struct Step {
        const wchar_t* Tail;
        DWORD ExitCode;
    };
    struct Sequence {
        std::vector<Step> Steps;
        std::string Afterwards;
    };
    const Sequence sequences[] = {
        {{{L"/msi Tavrelin \"C:\\x.exe\"", 0}, {L"/msi Tavrelin \"\"", 1}, {L"/desfazer Tavrelin", 0}},
         "C:\\x.exe\r\n"},
        {{{L"/msi Tavrelin \"C:\\y.exe\"", 0}, {L"/concluir", 0}, {L"/desfazer Tavrelin", 0}},
         "C:\\y.exe\r\n"},
    };
    for (const Sequence& sequence : sequences) {
        for (const Step& step : sequence.Steps) {
            const Outcome outcome = RunGravaCaminho(step.Tail);
            EXPECT_EQ(outcome.ExitCode, step.ExitCode) << outcome.Output;
        }
        EXPECT_EQ(ReadWhole(kPathFile), sequence.Afterwards);
    }
    DeleteFileA(kPathFile.c_str());
}

}  // namespace
