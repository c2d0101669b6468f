// GravaCaminho.exe run for real, as an administrator types it: what it
// refuses (its exit code and its one line) and what each run leaves in the
// path file, including the MSI's write that keeps what it replaces and the
// rollback that puts it back, and what it does where a user put links.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <sddl.h>
// clang-format on

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "installer/report.h"
#include "installer/report_act.h"
#include "installer/said.h"
#include "profiles/profiles.h"
#include "tests/support/event_log.h"
#include "tests/support/files.h"
#include "tests/win32/grava_caminho_run.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

using namespace grava_caminho_run;

const std::string kOld = "C:\\velho\\Tavrelin.exe\r\n";
// The sentence of each of GravaCaminho's events, in code page 1252: the first
// insert, so that it reads where the source is not registered.
const std::string kRefusedSentence =
    "A instala\xE7\xE3o foi interrompida: o GravaCaminho recusou o caminho dado.";
const std::string kFailedSentence =
    "A instala\xE7\xE3o foi interrompida: o GravaCaminho n\xE3o conseguiu gravar ou restaurar um arquivo de "
    "caminho.";

// The one event that a failed run by the MSI logs (21, an error): its
// sentence, the run's command line, its line from the start (the system's
// error may follow in its own words), its exit code.
void ExpectFailureLogged(const Ran& run, const std::string& arguments, const std::string& lineStart,
                         DWORD exitCode, const std::string& sentence = kFailedSentence) {
    ASSERT_TRUE(run.Logged) << "no report of the Application log: run through scripts/wine-run.sh";
    ASSERT_EQ(run.Logged->size(), 1u) << ::testing::PrintToString(*run.Logged);
    const support::LoggedEvent& event = run.Logged->front();
    EXPECT_EQ(event.Source, "Inicializadores Zandolir");
    EXPECT_EQ(event.Type, support::kLogError);
    EXPECT_EQ(event.Id, 21u);
    ASSERT_EQ(event.Inserts.size(), 4u);
    EXPECT_EQ(event.Inserts[0], sentence);
    EXPECT_EQ(event.Inserts[1], "Programa: GravaCaminho.exe " + arguments);
    EXPECT_EQ(event.Inserts[2].rfind("Mensagem: " + lineStart, 0), 0u) << event.Inserts[2];
    EXPECT_EQ(event.Inserts[3],
              "C\xF3"
              "digo de sa\xED"
              "da: " +
                  std::to_string(exitCode));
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
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        const Ran run = RunGravaCaminho(c.Tail);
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
            ASSERT_TRUE(support::WriteBytes(kPathFile, odd));
        }
        Ran write = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
        EXPECT_EQ(write.ExitCode, 0u) << write.Output;
        EXPECT_EQ(ReadWhole(kPathFile), "C:\\novo\\Tavrelin.exe\r\n");
        Ran undo = RunGravaCaminho(L"/desfazer Tavrelin");
        EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
        EXPECT_EQ(ReadWhole(kPathFile), present ? odd : std::string("<missing>"));
        // Done once: a second rollback finds nothing to put back.
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        undo = RunGravaCaminho(L"/desfazer Tavrelin");
        EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
        EXPECT_EQ(ReadWhole(kPathFile), kOld);
    }

    // A write refused before it kept anything leaves an earlier copy nothing to
    // restore, and the commit leaves none either.
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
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
            const Ran outcome = RunGravaCaminho(step.Tail);
            EXPECT_EQ(outcome.ExitCode, step.ExitCode) << outcome.Output;
        }
        EXPECT_EQ(ReadWhole(kPathFile), sequence.Afterwards);
    }
    DeleteFileA(kPathFile.c_str());
}

// c:\zandolir, or what it holds, made a link by a user: each privileged run,
// and the administrator's write by hand, refuses with 5 and one line before
// it changes anything, and what the link points to stays as it was.
TEST(GravaCaminho, RefusesToWriteKeepOrLockThroughALink) {
    struct Case {
        const char* Name;
        void (*Arrange)();  // after c:\zandolir is fresh and holds kOld as the path file
        std::vector<std::wstring> Runs;
        std::wstring Says;  // in the line
    } cases[] = {
        {"the path file is a second name of a file outside",
         [] {
             DeleteFileA(kPathFile.c_str());
             ASSERT_TRUE(CreateHardLinkA(kPathFile.c_str(), kOutsideFile.c_str(), nullptr)) << GetLastError();
         },
         {L"/msi Tavrelin \"C:\\novo.exe\"", L"Tavrelin \"C:\\novo.exe\""},
         L"C:\\zandolir\\CaminhoTavrelin.txt \x00e9 um arquivo com mais de um nome (link f\x00edsico); nada "
         L"foi alterado."},
        {"the path file is a link to a folder",
         [] {
             DeleteFileA(kPathFile.c_str());
             ASSERT_TRUE(MakeUnixLink(kOutside, kPathFile));
         },
         {L"/msi Tavrelin \"C:\\novo.exe\"", L"Tavrelin \"C:\\novo.exe\""},
         L"C:\\zandolir\\CaminhoTavrelin.txt \x00e9 uma jun\x00e7\x00e3o, um link simb\x00f3lico ou um ponto "
         L"de montagem; "
         L"nada foi alterado."},
        {"c:\\zandolir is a link to a folder",
         [] {
             FreshFolder();
             RemoveDirectoryA(kFolder.c_str());
             ASSERT_TRUE(MakeUnixLink(kOutside, kFolder));
         },
         {L"/msi Tavrelin \"C:\\novo.exe\"", L"Tavrelin \"C:\\novo.exe\"", L"/proteger", L"/msi /proteger 1a",
          L"/desfazer Tavrelin"},
         L"c:\\zandolir \x00e9 uma jun\x00e7\x00e3o, um link simb\x00f3lico ou um ponto de montagem; nada "
         L"foi alterado."},
    };
    for (const Case& c : cases) {
        for (const std::wstring& tail : c.Runs) {
            SCOPED_TRACE(std::string(c.Name) + ": " + support::Narrow(tail));
            MakeOutside();
            FreshFolder();
            ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
            if (tail == L"/desfazer Tavrelin") {
                // Something kept to put back, before the link comes.
                ASSERT_EQ(RunGravaCaminho(L"/msi Tavrelin \"C:\\x.exe\"").ExitCode, 0u);
            }
            c.Arrange();
            const std::vector<std::string> before = NamesIn(kFolder);
            const Ran run = RunGravaCaminho(tail);
            EXPECT_EQ(run.ExitCode, 5u) << run.Output;
            EXPECT_EQ(run.Output, InConsoleCodePage(L"GravaCaminho: ERRO: " + c.Says + L"\r\n"));
            EXPECT_EQ(NamesIn(kFolder), before) << "no file made, moved or removed";
            EXPECT_EQ(BesideTheFolder(), std::vector<std::string>{}) << "no folder made or moved";
            EXPECT_EQ(NamesIn(kOutside), std::vector<std::string>{"sistema.txt"});
            EXPECT_EQ(ReadWhole(kOutsideFile), kOutsideBytes);
            if (tail == L"/desfazer Tavrelin") {
                FreshFolder();
                EXPECT_EQ(RunGravaCaminho(L"/concluir").ExitCode, 0u);
            }
        }
    }
    FreshFolder();
    support::RemoveTree(kOutside);
}

// The lock, by hand or the MSI's, meets a path file it cannot carry over (a
// second name, a link): it locks all the same, that file stays in the old
// folder, and the line and a warning say which, and that no install stopped.
TEST(GravaCaminho, TheLockLeavesBehindWhatItCannotCarryOverAndSaysSo) {
    const std::string kLeftOut =
        " N\xE3o eram arquivos de caminho comuns, e ficaram na pasta de antes: CaminhoTavrelin.txt. Grave de "
        "novo o caminho desses m\xF3"
        "dulos.";
    for (const std::wstring tail : {L"/proteger", L"/msi /proteger 1a"}) {
        for (const bool hardLink : {true, false}) {
            SCOPED_TRACE(support::Narrow(tail) + (hardLink ? ", a second name" : ", a link"));
            MakeOutside();
            FreshFolder();
            ASSERT_TRUE(support::WriteBytes(kFolder + "\\CaminhoObrusk.txt", kOld));
            if (hardLink) ASSERT_TRUE(CreateHardLinkA(kPathFile.c_str(), kOutsideFile.c_str(), nullptr));
            else ASSERT_TRUE(MakeUnixLink(kOutside, kPathFile));
            const Ran run = RunGravaCaminho(tail);
            EXPECT_EQ(run.ExitCode, 0u) << run.Output;
            // Then what it carried over, with its line 1.
            EXPECT_NE(run.Output.find(InConsoleCodePage(
                          support::Wide(kLeftOut) +
                          L" Passaram, cada um com a linha 1 que tinha: CaminhoObrusk.txt = "
                          L"C:\\velho\\Tavrelin.exe; "
                          L"esses caminhos foram escolhidos por usu\x00e1rios, confira-os.\r\n")),
                      std::string::npos)
                << run.Output;
            EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoObrusk.txt"});
            EXPECT_EQ(ReadWhole(kFolder + "\\CaminhoObrusk.txt"), kOld);
            const std::vector<std::string> aside = BesideTheFolder();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_NE(GetFileAttributesA(("C:\\" + aside[0] + "\\CaminhoTavrelin.txt").c_str()),
                      INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(ReadWhole(kOutsideFile), kOutsideBytes);
            ASSERT_TRUE(run.Logged) << "no report of the Application log: run through scripts/wine-run.sh";
            ASSERT_EQ(run.Logged->size(), 1u) << ::testing::PrintToString(*run.Logged);
            const support::LoggedEvent& event = run.Logged->front();
            EXPECT_EQ(event.Type, support::kLogWarning);
            EXPECT_EQ(event.Id, 22u);
            ASSERT_EQ(event.Inserts.size(), 4u);
            EXPECT_EQ(event.Inserts[0],
                      "O GravaCaminho protegeu c:\\zandolir e deixou ao lado a pasta de antes, com o que "
                      "n\xE3o passou "
                      "para a nova.");
            // The line as printed (Wine's report cuts an insert this long short).
            EXPECT_EQ(event.Inserts[2].rfind("Mensagem: GravaCaminho: protegida c:\\zandolir: ", 0), 0u)
                << event.Inserts[2];
            EXPECT_NE(event.Inserts[2].find(kLeftOut.substr(0, 36)), std::string::npos) << event.Inserts[2];
            EXPECT_EQ(RunGravaCaminho(L"/concluir").ExitCode, 0u);
        }
    }
    FreshFolder();
    support::RemoveTree(kOutside);
}

// The lock's line once it swapped c:\zandolir: where the old folder went,
// and the path file it carried over, with its line 1.
std::wstring SwappedLine(const std::string& aside, const std::wstring& carried) {
    return L"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usu\x00e1rios s\x00f3 "
           L"leem. A pasta de antes foi movida para " +
           support::Wide(aside) +
           L"; dela, s\x00f3 os arquivos de caminho passaram para a nova. Passaram, cada um com a linha 1 "
           L"que "
           L"tinha: " +
           carried + L"; esses caminhos foram escolhidos por usu\x00e1rios, confira-os.\r\n";
}

// The keys where the install keeps what its rollbacks bring back into
// c:\zandolir, and the record of the folder the lock made.
const std::wstring kProductKey = L"Software\\Zandolir\\Inicializadores Zandolir";
const std::wstring kKeptKey = kProductKey + L"\\Desfazer";
const std::wstring kLockedKey = kProductKey + L"\\Protecao";

// The owner and list of `key` under HKLM, as SDDL; what went wrong, else.
std::string ListOfKey(const std::wstring& key) {
    UniqueKey opened;
    if (LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, READ_CONTROL, opened.Put()))
        return "not opened: error " + std::to_string(code);
    std::vector<BYTE> descriptor(4096);
    DWORD size = static_cast<DWORD>(descriptor.size());
    if (LSTATUS code = RegGetKeySecurity(opened.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         descriptor.data(), &size))
        return "not read: error " + std::to_string(code);
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
            nullptr))
        return "not as text: error " + std::to_string(GetLastError());
    UniqueLocal textOwner(text);
    return text;
}

// `key` under HKLM, made anew with the list `sddl`; its list read back, as
// SDDL, for the test to see it untouched.
std::string MakeKeyWithList(const std::wstring& key, const wchar_t* sddl) {
    (void)RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());  // none may be there
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return "no descriptor: error " + std::to_string(GetLastError());
    UniqueLocal descriptorOwner(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    UniqueKey made;
    if (LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                       KEY_READ | WRITE_DAC | WRITE_OWNER, &attributes, made.Put(), nullptr))
        return "not made: error " + std::to_string(code);
    // Given again: Wine makes a key with its own default, whatever is asked.
    if (LSTATUS code =
            RegSetKeySecurity(made.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor))
        return "no list set: error " + std::to_string(code);
    return ListOfKey(key);
}

// Someone made a key before the install, letting users write it: every run
// that would use it refuses with its own line before it changes anything,
// and leaves the key as it found it, for an administrator to delete or put
// right; fixed in place, a handle a user opened before would still write it.
TEST(GravaCaminho, RefusesTheKeysUsersMayWrite) {
    struct KeyCase {
        const char* Name;
        std::wstring Tail;
        const std::wstring& Key;
        bool Stops;  // its event says the install stopped
    };
    const KeyCase cases[] = {
        {"the install's write", L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", kKeptKey, true},
        {"its rollback", L"/desfazer Tavrelin", kKeptKey, true},
        {"the commit, which the install goes on past", L"/concluir", kKeptKey, false},
        {"the install's lock", L"/msi /proteger 1a", kKeptKey, true},
        {"the lock's rollback", L"/desfazer /proteger 1a", kKeptKey, true},
        {"an administrator's lock, at the record of the folder it made", L"/proteger", kLockedKey, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshFolder();
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        const std::string folder = IdentityOf(kFolder);
        // Users may read it, set values and make subkeys (DC and LC: the
        // bits of KEY_SET_VALUE and KEY_CREATE_SUB_KEY).
        const wchar_t usersWrite[] = L"O:BAD:P(A;;KA;;;BA)(A;;KA;;;SY)(A;;KR;;;BU)(A;;DCLC;;;BU)";
        const std::string list = MakeKeyWithList(c.Key, usersWrite);
        ASSERT_EQ(list, support::Narrow(usersWrite));
        const Ran run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, 7u) << run.Output;
        EXPECT_EQ(run.Output,
                  InConsoleCodePage(L"GravaCaminho: ERRO: usu\x00e1rios podem alterar a chave HKLM\\" +
                                    c.Key + L"; nada foi alterado. Apague-a ou corrija a lista dela.\r\n"));
        EXPECT_EQ(ReadWhole(kPathFile), kOld);
        EXPECT_EQ(IdentityOf(kFolder), folder);
        EXPECT_EQ(BesideTheFolder(), std::vector<std::string>{});
        EXPECT_EQ(ListOfKey(c.Key), list) << "the key's list changed";
        EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, c.Key.c_str()), ERROR_SUCCESS);
        const std::string stopped =
            "GravaCaminho encontrou uma chave do registro que usu\xE1rios podem alterar, e "
            "n\xE3o a usou.";
        ASSERT_NO_FATAL_FAILURE(
            ExpectFailureLogged(run, support::Narrow(c.Tail), "GravaCaminho: ERRO: usu", 7,
                                (c.Stops ? "A instala\xE7\xE3o foi interrompida: o " : "O ") + stopped));
    }
    FreshFolder();
}

// A user of an unlocked c:\zandolir opened it (to change its list) and his
// path file (to write it) before the lock, by hand or by the install, and
// kept both open: after the lock neither reaches what is in place, and a
// write through the old file leaves the launchers' path file as the lock
// left it. The install's rollback puts the old folder back, and nothing else
// is left.
TEST(GravaCaminho, HandlesOpenedBeforeTheLockReachNothingInPlace) {
    for (const std::wstring tail : {L"/proteger", L"/msi /proteger 0123abcd-4e"}) {
        SCOPED_TRACE(support::Narrow(tail));
        FreshFolder();
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        ASSERT_TRUE(support::WriteBytes(kFolder + "\\dele.txt", "dele"));
        UniqueFile folder(CreateFileA(kFolder.c_str(), READ_CONTROL | WRITE_DAC | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder.Valid()) << GetLastError();
        UniqueFile file(CreateFileA(kPathFile.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.Valid()) << GetLastError();
        const std::string oldFolder = IdentityOf(folder.Get()), oldFile = IdentityOf(file.Get());

        const Ran lock = RunGravaCaminho(tail);
        EXPECT_EQ(lock.ExitCode, 0u) << lock.Output;
        EXPECT_NE(IdentityOf(kFolder), oldFolder) << "a handle from before reaches the folder in place";
        EXPECT_NE(IdentityOf(kPathFile), oldFile) << "a handle from before reaches the path file in place";
        {
            const std::string bad = "C:\\mau\\Tavrelin.exe\r\n";
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file.Get(), bad.data(), static_cast<DWORD>(bad.size()), &written, nullptr));
            file = UniqueFile();
            EXPECT_EQ(ReadWhole(kPathFile), kOld) << "the write through the old handle reached the launchers";
        }
        const std::vector<std::string> beside = BesideTheFolder();
        ASSERT_EQ(beside.size(), 1u) << "the old folder aside, and nothing else";
        EXPECT_EQ(beside[0].rfind("zandolir-antes-da-protecao-", 0), 0u) << beside[0];
        EXPECT_EQ(lock.Output, InConsoleCodePage(SwappedLine(
                                   "c:\\" + beside[0], L"CaminhoTavrelin.txt = C:\\velho\\Tavrelin.exe")));
        EXPECT_EQ(IdentityOf("C:\\" + beside[0]), oldFolder);
        EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});

        if (tail[1] == L'm') {
            const Ran undo = RunGravaCaminho(L"/desfazer /proteger 0123abcd-4e");
            EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
            EXPECT_EQ(undo.Output,
                      InConsoleCodePage(L"GravaCaminho: desfeita a prote\x00e7\x00e3o de c:\\zandolir. "
                                        L"A pasta de antes voltou ao lugar.\r\n"));
            EXPECT_EQ(IdentityOf(kFolder), oldFolder) << "the old folder is not back";
            EXPECT_EQ(NamesIn(kFolder), (std::vector<std::string>{"CaminhoTavrelin.txt", "dele.txt"}));
            EXPECT_EQ(BesideTheFolder(), std::vector<std::string>{});
            // Another install's rollback, later: nothing of this one's to use.
            const Ran again = RunGravaCaminho(L"/desfazer /proteger 0123abcd-4e");
            EXPECT_EQ(again.Output,
                      InConsoleCodePage(L"GravaCaminho: nada a desfazer na prote\x00e7\x00e3o de "
                                        L"c:\\zandolir.\r\n"));
        }
    }
    FreshFolder();
}

// Anything but the path files, links included, stays with the old folder,
// never followed; what a link points to keeps what it had.
TEST(GravaCaminho, TheLockCarriesOverOnlyThePathFiles) {
    MakeOutside();
    FreshFolder();
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
    ASSERT_TRUE(MakeUnixLink(kOutside, kFolder + "\\juncao"));
    ASSERT_TRUE(CreateHardLinkA((kFolder + "\\x.txt").c_str(), kOutsideFile.c_str(), nullptr));
    const Ran lock = RunGravaCaminho(L"/proteger");
    EXPECT_EQ(lock.ExitCode, 0u) << lock.Output;
    EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});
    EXPECT_EQ(ReadWhole(kPathFile), kOld);
    const std::vector<std::string> beside = BesideTheFolder();
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(NamesIn("C:\\" + beside[0]),
              (std::vector<std::string>{"CaminhoTavrelin.txt", "juncao", "x.txt"}));
    EXPECT_EQ(NamesIn(kOutside), std::vector<std::string>{"sistema.txt"});
    EXPECT_EQ(ReadWhole(kOutsideFile), kOutsideBytes);
    // Where the old folder went, in the log too (a warning): the MSI's run
    // has no console to print it on.
    ASSERT_TRUE(lock.Logged) << "no report of the Application log: run through scripts/wine-run.sh";
    ASSERT_EQ(lock.Logged->size(), 1u) << ::testing::PrintToString(*lock.Logged);
    EXPECT_EQ(lock.Logged->front().Type, support::kLogWarning);
    EXPECT_EQ(lock.Logged->front().Id, 22u);
    ASSERT_EQ(lock.Logged->front().Inserts.size(), 4u);
    EXPECT_NE(lock.Logged->front().Inserts[2].find("c:\\" + beside[0]), std::string::npos)
        << lock.Logged->front().Inserts[2];
    FreshFolder();
    support::RemoveTree(kOutside);
}

// What an install kept is where no user can write: files put at the names
// where it used to be kept (in the temporary folder) are never brought into
// c:\zandolir, neither by a rollback with nothing kept nor by one after a
// write.
TEST(GravaCaminho, RollbackNeverBringsInWhatIsAtYesterdaysNames) {
    wchar_t temporary[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temporary), 0u);
    const std::string copy = support::Narrow(temporary) + "GravaCaminho-CaminhoTavrelin.txt";
    const std::string absent = copy + ".ausente";
    const std::string planted = "C:\\plantado\\Tavrelin.exe\r\n";
    auto plant = [&] {
        ASSERT_TRUE(support::WriteBytes(copy, planted));
        ASSERT_TRUE(support::WriteBytes(absent, ""));
    };
    FreshFolder();
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));

    plant();
    Ran undo = RunGravaCaminho(L"/desfazer Tavrelin");
    EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
    EXPECT_EQ(ReadWhole(kPathFile), kOld) << "a rollback with nothing kept";

    Ran write = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
    EXPECT_EQ(write.ExitCode, 0u) << write.Output;
    plant();
    undo = RunGravaCaminho(L"/desfazer Tavrelin");
    EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
    EXPECT_EQ(ReadWhole(kPathFile), kOld) << "a rollback after a write";
    EXPECT_EQ(ReadWhole(copy), planted);
    DeleteFileA(copy.c_str());
    DeleteFileA(absent.c_str());
}

// The rollback writes the old bytes as a write does: a new file made in
// c:\zandolir, which takes the folder's rights, neither the file that the
// install replaced nor any file from elsewhere. Its attributes come back with
// it. The folder may be locked already, even before it holds a path file.
TEST(GravaCaminho, RollbackWritesTheOldBytesAsANewFileOfTheFolder) {
    FreshFolder();
    Ran lock = RunGravaCaminho(L"/proteger");
    EXPECT_EQ(lock.ExitCode, 0u) << "a locked folder with no path file yet: " << lock.Output;
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
    ASSERT_TRUE(SetFileAttributesA(kPathFile.c_str(), attributes));
    Ran write = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
    EXPECT_EQ(write.ExitCode, 0u) << write.Output;
    EXPECT_EQ(ReadWhole(kPathFile), "C:\\novo\\Tavrelin.exe\r\n");
    // The file in place and anything this run could have kept, all there
    // until the rollback: none of their identities can be a new file's.
    std::vector<std::string> seen = {IdentityOf(kPathFile)};
    wchar_t temporary[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temporary), 0u);
    for (const std::string& name : NamesIn(support::Narrow(temporary)))
        if (name.rfind("GravaCaminho-", 0) == 0)
            seen.push_back(IdentityOf(support::Narrow(temporary) + name));

    Ran undo = RunGravaCaminho(L"/desfazer Tavrelin");
    EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
    EXPECT_EQ(ReadWhole(kPathFile), kOld);
    const std::string restored = IdentityOf(kPathFile);
    for (const std::string& other : seen)
        EXPECT_NE(restored, other) << "the restored file is one seen before";
    EXPECT_EQ(GetFileAttributesA(kPathFile.c_str()) & (attributes | FILE_ATTRIBUTE_READONLY), attributes);
    EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});
    FreshFolder();
}

// A read-only path file is the administrators' to replace with their own
// tool: by hand and by the install, and it stays read-only, hidden and
// system; the rollback puts back the bytes it had and its attributes.
TEST(GravaCaminho, AReadOnlyPathFileIsReplacedAndStaysAsItWas) {
    FreshFolder();
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
    ASSERT_TRUE(SetFileAttributesA(kPathFile.c_str(), attributes));
    const struct {
        const wchar_t* Tail;
        std::string After;
    } steps[] = {
        {L"Tavrelin \"C:\\a mao\\Tavrelin.exe\"", "C:\\a mao\\Tavrelin.exe\r\n"},
        {L"/msi Tavrelin \"C:\\msi\\Tavrelin.exe\"", "C:\\msi\\Tavrelin.exe\r\n"},
        {L"/desfazer Tavrelin", "C:\\a mao\\Tavrelin.exe\r\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(support::Narrow(step.Tail));
        const Ran run = RunGravaCaminho(step.Tail);
        EXPECT_EQ(run.ExitCode, 0u) << run.Output;
        EXPECT_EQ(ReadWhole(kPathFile), step.After);
        EXPECT_EQ(GetFileAttributesA(kPathFile.c_str()) & attributes, attributes);
        EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});
    }
    FreshFolder();
}

// The rollback gives the restored file the attributes it kept, through the
// file's handle, not whatever the file in place has by then.
TEST(GravaCaminho, RollbackPutsBackTheKeptAttributesThemselves) {
    FreshFolder();
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        DWORD Before;     // the path file's, when /msi keeps it
        DWORD Meanwhile;  // given to the file /msi wrote, before the rollback
    } cases[] = {
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM},
        {0, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Before) + " then " + std::to_string(c.Meanwhile));
        SetFileAttributesA(kPathFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        ASSERT_TRUE(SetFileAttributesA(kPathFile.c_str(), c.Before ? c.Before : FILE_ATTRIBUTE_NORMAL));
        Ran write = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
        ASSERT_EQ(write.ExitCode, 0u) << write.Output;
        ASSERT_TRUE(SetFileAttributesA(kPathFile.c_str(), c.Meanwhile));
        Ran undo = RunGravaCaminho(L"/desfazer Tavrelin");
        EXPECT_EQ(undo.ExitCode, 0u) << undo.Output;
        EXPECT_EQ(ReadWhole(kPathFile), kOld);
        EXPECT_EQ(GetFileAttributesA(kPathFile.c_str()) & kept, c.Before);
    }
    FreshFolder();
}

// What a user of an unlocked c:\zandolir can put in the install's way, each
// refused with a line of its own that names the entry and what the
// administrator does, and logged with it; nothing is changed.
TEST(GravaCaminho, SaysWhatIsInTheWayAndWhatToDo) {
    struct Case {
        const char* Name;
        void (*Arrange)();
        std::wstring Says;
    } cases[] = {
        {"a path file over 64 KB",
         [] { ASSERT_TRUE(support::WriteBytes(kPathFile, std::string(64 * 1024 + 1, 'x'))); },
         L"C:\\zandolir\\CaminhoTavrelin.txt tem mais de 64 KB e n\x00e3o \x00e9 um arquivo de caminho; nada "
         L"foi "
         L"alterado. Apague-o ou mova-o para fora de c:\\zandolir e execute de novo."},
        {"a folder at the path file's name",
         [] { ASSERT_TRUE(CreateDirectoryA(kPathFile.c_str(), nullptr)); },
         L"C:\\zandolir\\CaminhoTavrelin.txt \x00e9 uma pasta, n\x00e3o um arquivo; nada foi alterado. "
         L"Remova essa "
         L"pasta de c:\\zandolir e execute de novo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshFolder();
        c.Arrange();
        const std::string before = ReadWhole(kPathFile);
        const Ran run = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
        EXPECT_EQ(run.ExitCode, 3u) << run.Output;
        EXPECT_EQ(run.Output, InConsoleCodePage(L"GravaCaminho: ERRO: " + c.Says + L"\r\n"));
        EXPECT_EQ(ReadWhole(kPathFile), before);
        EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});
        ASSERT_NO_FATAL_FAILURE(
            ExpectFailureLogged(run, "/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", "GravaCaminho: ERRO: ", 3));
        EXPECT_EQ(support::Wide(run.Logged->front().Inserts.at(2)),
                  L"Mensagem: GravaCaminho: ERRO: " + c.Says);
    }
    FreshFolder();
}

// A path file that another program holds open: a launcher reading it is
// waited out, as its read takes far less than the wait; a holder that stays
// is refused with a line of its own, by hand and by the install, and the
// file is left as it was.
TEST(GravaCaminho, APathFileHeldOpenIsWaitedOutOrRefusedWithItsOwnLine) {
    const std::wstring says =
        L"C:\\zandolir\\CaminhoTavrelin.txt est\x00e1 aberto por outro programa, que n\x00e3o deixa "
        L"substitu\x00ed-lo; nada foi alterado. Feche esse programa e execute de novo.";
    const struct {
        const char* Name;
        const wchar_t* Tail;
        DWORD Share;          // the holder's, reading
        DWORD ReleasedAfter;  // ms, or 0: held to the end of the run
    } cases[] = {
        {"a launcher's read, over before the wait is", L"Tavrelin \"C:\\novo\\Tavrelin.exe\"",
         FILE_SHARE_READ, 100},
        {"a launcher's read, by the install", L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", FILE_SHARE_READ,
         100},
        {"a holder that stays, by hand", L"Tavrelin \"C:\\novo\\Tavrelin.exe\"", FILE_SHARE_READ, 0},
        {"a holder sharing nothing, by the install", L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshFolder();
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        UniqueFile holder(
            CreateFileA(kPathFile.c_str(), GENERIC_READ, c.Share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.Valid()) << GetLastError();
        std::thread release;
        if (c.ReleasedAfter)
            release = std::thread([&holder, after = c.ReleasedAfter] {
                Sleep(after);
                holder = UniqueFile();
            });
        const Ran run = RunGravaCaminho(c.Tail);
        if (release.joinable()) release.join();
        holder = UniqueFile();
        if (c.ReleasedAfter) {
            EXPECT_EQ(run.ExitCode, 0u) << run.Output;
            EXPECT_EQ(ReadWhole(kPathFile), "C:\\novo\\Tavrelin.exe\r\n");
            continue;
        }
        EXPECT_EQ(run.ExitCode, 3u) << run.Output;
        EXPECT_EQ(run.Output, InConsoleCodePage(L"GravaCaminho: ERRO: " + says + L"\r\n"));
        EXPECT_EQ(ReadWhole(kPathFile), kOld);
        EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"CaminhoTavrelin.txt"});
        if (c.Tail[0] == L'/') {
            ASSERT_TRUE(run.Logged) << "no report of the Application log: run through scripts/wine-run.sh";
            ASSERT_EQ(run.Logged->size(), 1u);
            EXPECT_EQ(support::Wide(run.Logged->front().Inserts.at(2)),
                      L"Mensagem: GravaCaminho: ERRO: " + says);
        }
    }
    FreshFolder();
}

// While GravaCaminho works in c:\zandolir it holds the folder: nobody can
// move it aside and put a link in its place. The run is caught holding it
// while it prints its line into a pipe that nobody reads yet.
TEST(GravaCaminho, HoldsTheFolderWhileItWorks) {
    FreshFolder();
    const std::string aside = kFolder + "-aside";
    support::RemoveTree(aside);
    const std::string pipeName = "\\\\.\\pipe\\grava-caminho-teste-" + std::to_string(GetCurrentProcessId());
    // No room in the pipe: a write waits for its reader.
    UniqueFile reader(CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                       1, 1, 0, nullptr));
    ASSERT_TRUE(reader.Valid()) << GetLastError();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    UniqueFile writer(CreateFileA(pipeName.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.Valid()) << GetLastError();
    std::wstring line = L"\"" + support::Wide(support::BinPath("GravaCaminho.exe")) +
                        L"\" Tavrelin \"C:\\novo\\Tavrelin.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = writer.Get();
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &started))
        << GetLastError();
    UniqueHandle process(started.hProcess), thread(started.hThread);
    writer = UniqueFile();
    // Its line has begun: it is past its write, with the folder still held.
    DWORD available = 0;
    for (int i = 0; i < 600 && !available; ++i)
        if (!PeekNamedPipe(reader.Get(), nullptr, 0, nullptr, &available, nullptr) ||
            WaitForSingleObject(process.Get(), 50) == WAIT_OBJECT_0)
            break;
    ASSERT_NE(available, 0u) << "GravaCaminho printed nothing";
    ASSERT_NE(WaitForSingleObject(process.Get(), 0), WAIT_OBJECT_0)
        << "it ended without waiting for its reader";
    const bool moved = MoveFileExA(kFolder.c_str(), aside.c_str(), 0);
    if (moved) MoveFileExA(aside.c_str(), kFolder.c_str(), 0);
    EXPECT_FALSE(moved) << "c:\\zandolir was moved aside while GravaCaminho held it";
    std::string output;
    char piece[256];
    DWORD got = 0;
    while (ReadFile(reader.Get(), piece, sizeof piece, &got, nullptr) && got) output.append(piece, got);
    WaitForSingleObject(process.Get(), 30000);
    DWORD exitCode = 0xFFFFFFFF;
    GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u) << output;
    EXPECT_EQ(ReadWhole(kPathFile), "C:\\novo\\Tavrelin.exe\r\n");
    FreshFolder();
}

// ---- A user racing GravaCaminho in a c:\zandolir that users can write.

// How many names a file has; 0 when it cannot be opened.
DWORD NamesOf(const std::string& path) {
    UniqueFile file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &information)) return 0;
    return information.nNumberOfLinks;
}

// A thread that watches c:\zandolir and swaps entries for a second name (a
// hard link) of `outside`, as soon as it can delete them: every new entry
// but the path file; or, with `pathFileOnly`, the path file, while it has one
// name, whenever a new entry shows that a write is under way.
class Swapper {
public:
    Swapper(std::string outside, bool pathFileOnly)
        : outside_(std::move(outside)), pathFileOnly_(pathFileOnly), thread_([this] { Watch(); }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    int Swaps() const { return swaps_; }
    // Held by the test while it sets the path file up: the thread swaps
    // nothing meanwhile.
    std::mutex& Pause() { return pause_; }

private:
    void Watch() {
        const std::string pathFileName = kPathFile.substr(kFolder.size() + 1);
        std::set<std::string> made;  // names that are this thread's own links
        while (!stop_) {
            std::lock_guard<std::mutex> turn(pause_);
            bool writing = false;  // a name of the writer's own is there
            for (const std::string& name : NamesIn(kFolder)) {
                if (lstrcmpiA(name.c_str(), pathFileName.c_str()) == 0 || made.count(name)) continue;
                writing = true;
                if (!pathFileOnly_ && SwapForLink(kFolder + "\\" + name)) made.insert(name);
            }
            if (pathFileOnly_ && writing && NamesOf(kPathFile) == 1) SwapForLink(kPathFile);
            Sleep(0);
        }
    }

    bool SwapForLink(const std::string& path) {
        // A user may clear the read-only of his own file; the write may hold
        // it still, and then the delete waits for a next turn.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path.c_str()) || !CreateHardLinkA(path.c_str(), outside_.c_str(), nullptr))
            return false;
        ++swaps_;
        return true;
    }

    const std::string outside_;
    const bool pathFileOnly_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::mutex pause_;
    std::thread thread_;
};

// What a racing user must never get: the file outside changed in its bytes or
// attributes, or a run that says it wrote and left the path file anything but
// one name with the bytes it promised.
struct RaceRun {
    std::wstring Tail;
    std::string Promised;          // the path file's bytes after an exit 0
    const char* Before = nullptr;  // the path file's bytes made before the run; null: as it is
};

// Leaves c:\zandolir fresh and the outside gone, however the race ended.
struct RaceCleanup {
    ~RaceCleanup() {
        RunGravaCaminho(L"/concluir");
        for (const std::string& name : NamesIn(kFolder))
            SetFileAttributesA((kFolder + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        FreshFolder();
        support::RemoveTree(kOutside);
    }
};

void Race(const std::vector<RaceRun>& runs, int rounds, bool pathFileOnly, DWORD pathFileAttributes) {
    RaceCleanup cleanup;
    MakeOutside();
    FreshFolder();
    const DWORD outsideAttributes = GetFileAttributesA(kOutsideFile.c_str());
    ASSERT_NE(outsideAttributes, INVALID_FILE_ATTRIBUTES);
    int done = 0;
    {
        Swapper swapper(kOutsideFile, pathFileOnly);
        for (int round = 0; round < rounds; ++round)
            for (const RaceRun& run : runs) {
                SCOPED_TRACE(support::Narrow(run.Tail) + ", round " + std::to_string(round));
                if (run.Before) {
                    std::lock_guard<std::mutex> paused(swapper.Pause());
                    // What a swap left at the path file's name goes first: the
                    // next run is not about it.
                    if (NamesOf(kPathFile) > 1) DeleteFileA(kPathFile.c_str());
                    SetFileAttributesA(kPathFile.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(kPathFile.c_str());
                    ASSERT_TRUE(support::WriteBytes(kPathFile, run.Before));
                    if (pathFileAttributes) SetFileAttributesA(kPathFile.c_str(), pathFileAttributes);
                }
                const Ran outcome = RunGravaCaminho(run.Tail);
                ASSERT_EQ(ReadWhole(kOutsideFile), kOutsideBytes) << outcome.Output;
                ASSERT_EQ(GetFileAttributesA(kOutsideFile.c_str()), outsideAttributes) << outcome.Output;
                if (outcome.ExitCode != 0) continue;
                ++done;
                // The path file itself swapped is the user's doing, after
                // the write as much as during it.
                if (pathFileOnly) continue;
                EXPECT_EQ(ReadWhole(kPathFile), run.Promised) << outcome.Output;
                EXPECT_EQ(NamesOf(kPathFile), 1u) << outcome.Output;
            }
        std::cout << "swaps: " << swapper.Swaps() << "\n";  // how many entries a user took over
    }
    EXPECT_GT(done, 0) << "no run got through";
}

// Every entry GravaCaminho makes in c:\zandolir is swapped, as soon as a user
// can, for a second name of a file outside: its write by hand, the MSI's
// write and the rollback neither write that file nor put it in the path
// file's place.
TEST(GravaCaminho, ARacingUserGetsNoOtherFileWrittenOrPutInPlace) {
    const std::string promised = "C:\\novo\\Tavrelin.exe\r\n";
    Race({{L"Tavrelin \"C:\\novo\\Tavrelin.exe\"", promised, kOld.c_str()},
          {L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", promised, kOld.c_str()},
          {L"/desfazer Tavrelin", kOld, nullptr}},
         10, false, 0);
}

// A read-only path file that a user swaps for a second name of a file
// outside during the write: that file's attributes stay as they were.
TEST(GravaCaminho, ARacingUserGetsNoAttributeOfAFileOutsideChanged) {
    Race({{L"Tavrelin \"C:\\novo\\Tavrelin.exe\"", "C:\\novo\\Tavrelin.exe\r\n", kOld.c_str()}}, 12, true,
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
}

// What a case leaves held until its run is over.
std::function<void()> g_releaseAfterRun;

// Run by the MSI (/msi, /desfazer, /concluir, /proteger), a refusal or a
// failure ends the installation, and goes to the Application log with the
// line printed and the exit code; an administrator's own write, and a write
// that works, log nothing.
TEST(GravaCaminho, InstallersRefusalsAndFailuresGoToTheApplicationLog) {
    CreateDirectoryA("C:\\zandolir", nullptr);
    // The copy of a path file held open failed, first, where nothing is kept
    // yet: checked by the line's start.
    ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
    UniqueFile held(CreateFileA(kPathFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid());
    const Ran failed = RunGravaCaminho(L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"");
    held = UniqueFile();
    EXPECT_EQ(failed.ExitCode, 3u) << failed.Output;
    ASSERT_NO_FATAL_FAILURE(ExpectFailureLogged(failed, "/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"",
                                                "GravaCaminho: ERRO: C:\\zandolir\\CaminhoTavrelin.txt "
                                                "est\xE1 aberto por outro programa",
                                                3));

    const std::string refused =
        "GravaCaminho: ERRO: o caminho dado para C:\\zandolir\\CaminhoTavrelin.txt est\xE1 em branco; o "
        "arquivo "
        "de caminho n\xE3o foi gravado nem alterado.";
    struct LogCase {
        const char* Name;
        std::wstring Tail;
        DWORD ExitCode;
        std::vector<support::ExpectedEvent> Logged;
    };
    const LogCase cases[] = {
        {"refused",
         L"/msi Tavrelin \"\"",
         1,
         {{support::kLogError,
           20,
           {kRefusedSentence, "Programa: GravaCaminho.exe /msi Tavrelin \"\"", "Mensagem: " + refused,
            "C\xF3"
            "digo de sa\xED"
            "da: 1"}}}},
        {"an administrator's refused run", L"Tavrelin \"\"", 1, {}},
        {"a write that works", L"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\"", 0, {}},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(support::WriteBytes(kPathFile, kOld));
        const Ran run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        ASSERT_TRUE(run.Logged) << "no report of the Application log: run through scripts/wine-run.sh";
        support::ExpectLogged(*run.Logged, c.Logged);
    }

    RunGravaCaminho(L"/concluir");
    DeleteFileA(kPathFile.c_str());

    // The lock's refusal and failure. The line names the system's error in
    // its own words: checked by its start.
    struct LockCase {
        const char* Name;
        void (*Arrange)();
        DWORD ExitCode;
        std::string Says;     // the start of the line
        std::string Stopped;  // the event's sentence: an administrator's run, no install's
    };
    const LockCase locks[] = {
        // Windows moves no folder while something in it is open without
        // sharing that; Wine does, but refuses the open that the move needs
        // while another program holds the folder sharing no deletion.
        {"c:\\zandolir held open by another program",
         [] {
             static UniqueFile held;
             held = UniqueFile(CreateFileA(kFolder.c_str(), FILE_LIST_DIRECTORY,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
             ASSERT_TRUE(held.Valid()) << GetLastError();
             g_releaseAfterRun = [] { held = UniqueFile(); };
         },
         4, "GravaCaminho: ERRO ao proteger c:\\zandolir: o Windows n\xE3o deixou mover a pasta (erro 32",
         "O GravaCaminho n\xE3o conseguiu proteger c:\\zandolir, ou desfazer essa prote\xE7\xE3o."},
        {"c:\\zandolir is a file",
         [] {
             RemoveDirectoryA(kFolder.c_str());
             ASSERT_TRUE(support::WriteBytes(kFolder, "x"));
         },
         3, "GravaCaminho: ERRO ao abrir a pasta c:\\zandolir (erro 267",
         "O GravaCaminho n\xE3o conseguiu abrir a pasta c:\\zandolir."},
    };
    for (const LockCase& c : locks) {
        SCOPED_TRACE(c.Name);
        MakeOutside();
        FreshFolder();
        c.Arrange();
        const Ran run = RunGravaCaminho(L"/proteger");
        if (g_releaseAfterRun) std::exchange(g_releaseAfterRun, nullptr)();
        EXPECT_EQ(BesideTheFolder(), std::vector<std::string>{}) << "nothing made or moved";
        if (IsLink(kPathFile)) RemoveUnixLink(kPathFile);
        DeleteFileA(kFolder.c_str());
        FreshFolder();
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        ASSERT_NO_FATAL_FAILURE(ExpectFailureLogged(run, "/proteger", c.Says, c.ExitCode, c.Stopped));
    }
    support::RemoveTree(kOutside);
}

// The messages of launcher/mensagens.mc, as the build read them: each id and
// its text, lines joined by CR LF.
struct SourceMessage {
    DWORD Id;
    std::wstring Text;
};

std::vector<SourceMessage> MessagesOfTheSource() {
    std::vector<SourceMessage> messages;
    const std::optional<std::string> source = support::ReadBytes(LAUNCHER_MESSAGES_SOURCE);
    EXPECT_TRUE(source) << LAUNCHER_MESSAGES_SOURCE;
    if (!source) return messages;
    std::string text;
    bool inText = false;
    for (size_t at = 0; at < source->size();) {
        size_t end = source->find('\n', at);
        if (end == std::string::npos) end = source->size();
        std::string line = source->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inText && line == ".") {
            inText = false;
            std::wstring wide(text.size(), L'\0');
            wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                            wide.data(), static_cast<int>(wide.size())));
            messages.back().Text = wide;
        } else if (inText) {
            text += (text.empty() ? "" : "\r\n") + line;
        } else if (line.rfind("MessageId=", 0) == 0) {
            messages.push_back({static_cast<DWORD>(std::stoul(line.substr(10))), L""});
        } else if (line.rfind("Language=", 0) == 0) {
            inText = true;
            text.clear();
        }
    }
    return messages;
}

// The log's readers read each event's message from Mensagens.dll, the file
// the MSI registers for the source, with the inserts in their places. Given a
// language, FormatMessage finds a message in that language only: each reader
// that the workstations may have finds it in its own, and one that asks for
// none finds it too.
TEST(MessageFile, CarriesTheMessageOfEachEventInEachLanguageAskedFor) {
    const std::vector<SourceMessage> messages = MessagesOfTheSource();
    ASSERT_FALSE(messages.empty());
    UniqueLibrary file(LoadLibraryExW(support::Wide(support::BinPath("Mensagens.dll")).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(file.Valid()) << GetLastError();
    const wchar_t* inserts[] = {L"um", L"dois", L"três", L"quatro", L"cinco", L"seis", L"sete", L"oito"};
    const struct {
        const char* Name;
        WORD Language;
    } languages[] = {
        {"pt-BR", 0x0416}, {"pt-PT", 0x0816}, {"es-ES", 0x0C0A}, {"en-US", 0x0409}, {"none", 0},
    };
    for (const auto& language : languages) {
        for (const SourceMessage& m : messages) {
            SCOPED_TRACE(std::string(language.Name) + ", message " + std::to_string(m.Id));
            // The source's text with CR LF for %n and each insert for its %1..%8.
            std::wstring expected;
            for (size_t at = 0; at < m.Text.size(); ++at) {
                if (m.Text[at] == L'%' && at + 1 < m.Text.size() && m.Text[at + 1] == L'n') {
                    expected += L"\r\n";
                    ++at;
                } else if (m.Text[at] == L'%' && at + 1 < m.Text.size() && m.Text[at + 1] >= L'1' &&
                           m.Text[at + 1] <= L'8') {
                    expected += inserts[m.Text[at + 1] - L'1'];
                    ++at;
                } else {
                    expected += m.Text[at];
                }
            }
            wchar_t text[1024];
            DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                          file.Get(), m.Id, language.Language, text, 1024,
                                          reinterpret_cast<va_list*>(const_cast<wchar_t**>(inserts)));
            if (!length) {
                ADD_FAILURE() << "not found: error " << GetLastError();
                continue;
            }
            std::wstring got(text, length);
            while (!got.empty() && (got.back() == L'\r' || got.back() == L'\n')) got.pop_back();
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
