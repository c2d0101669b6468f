// GravaCaminho /verificar's decisions and lines, free of Win32: what line 1 of
// a path file is judged, which lines need an administrator, the exit code,
// and each line's fields in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/report.h"
#include "installer/said.h"
#include "profiles/profiles.h"

namespace {

std::u16string Text(const SaidText& line) { return std::u16string(line.Get(), line.Length()); }

const PathFileModule& Tavrelin() { return PathFileModuleOf(ProfileId::LaunchTavrelin); }

ModuleReport Judged(const std::string& line) {
    ModuleReport report;
    report.Of = &Tavrelin();
    JudgeLine(line.data(), line.size(), report);
    return report;
}

TEST(Verificar, JudgesLine1WithTheRulesOfAPathGiven) {
    const struct {
        const char* Name;
        std::string Line;
        PathFileState File;
        PathVerdict Verdict;
    } cases[] = {
        {"a path", "\\\\servidor\\modulos\\Grunvadel.exe", PathFileState::Set, PathVerdict::Accepted},
        {"an accent of code page 1252",
         "C:\\Aplica\xE7\xF5"
         "es\\x.exe",
         PathFileState::Set, PathVerdict::Accepted},
        {"empty", "", PathFileState::Refused, PathVerdict::Blank},
        {"blanks", "   ", PathFileState::Refused, PathVerdict::Blank},
        {"a tab", "C:\\a\tb.exe", PathFileState::Refused, PathVerdict::ControlCharacter},
        {"a byte code page 1252 leaves undefined", "C:\\a\x81.exe", PathFileState::Refused,
         PathVerdict::ControlCharacter},
        {"a wildcard", "C:\\*.exe", PathFileState::Refused, PathVerdict::ForbiddenCharacter},
        {"260 characters", "C:\\" + std::string(257, 'a'), PathFileState::Refused, PathVerdict::TooLong},
        {"longer than is shown", std::string(kLongestShownLine + 1, ' ') + "C:\\x.exe",
         PathFileState::Refused, PathVerdict::TooLong},
        {"a quote not closed", "\"C:\\x.exe", PathFileState::Refused, PathVerdict::UnbalancedQuotes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ModuleReport report = Judged(c.Line);
        EXPECT_EQ(report.File, c.File);
        EXPECT_EQ(report.Verdict, c.Verdict);
        EXPECT_EQ(report.LineLength, std::min(c.Line.size(), kLongestShownLine));
    }
    const ModuleReport accented = Judged("C:\\\xE7.exe");
    EXPECT_EQ(std::u16string(accented.Line, accented.LineLength), u"C:\\\u00e7.exe");
}

TEST(Verificar, OnlyAnAbsentFileOrAModuleThatIsThereNeedsNoAdministrator) {
    const struct {
        PathFileState File;
        ModuleState Module;
        bool Needed;
        bool Required = false;  // named as a module the station must have
    } cases[] = {
        {PathFileState::Absent, ModuleState::NotTested, false},
        {PathFileState::Absent, ModuleState::NotTested, true, true},
        {PathFileState::Set, ModuleState::Present, false, true},
        {PathFileState::Set, ModuleState::Present, false},
        {PathFileState::Set, ModuleState::Missing, true},
        {PathFileState::Set, ModuleState::NoAnswer, true},
        {PathFileState::Set, ModuleState::Untested, true},
        {PathFileState::Unreadable, ModuleState::NotTested, true},
        {PathFileState::Refused, ModuleState::NotTested, true},
        {PathFileState::Link, ModuleState::NotTested, true},
        {PathFileState::HardLinked, ModuleState::NotTested, true},
    };
    FolderReport open;
    open.State = FolderState::Open;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.File) * 10 + static_cast<int>(c.Module) + (c.Required ? 100 : 0));
        ModuleReport reports[2];
        reports[0].Of = reports[1].Of = &Tavrelin();
        reports[0].File = PathFileState::Set;
        reports[0].Module = ModuleState::Present;
        reports[1].File = c.File;
        reports[1].Module = c.Module;
        reports[1].Required = c.Required;
        EXPECT_EQ(NeedsAdministrator(reports[1]), c.Needed);
        EXPECT_EQ(ReportExitCode(reports, 2, open, false),
                  c.Needed ? ExitCode::NeedsAdministrator : ExitCode::Done);
        EXPECT_EQ(ReportExitCode(reports, 1, open, false), ExitCode::Done)
            << "one line decides for itself only";
    }
    EXPECT_EQ(static_cast<int>(ExitCode::NeedsAdministrator), 6) << "GravaCaminho's 0 to 5 are taken";
}

TEST(Verificar, TheLockCountsOnlyWhenRequiredAndALinkOrAFolderNotLookedAtAlways) {
    const struct {
        FolderState State;
        bool Needed;
        bool NeededWhenRequired;
    } cases[] = {
        {FolderState::Absent, false, true}, {FolderState::Locked, false, false},
        {FolderState::Open, false, true},   {FolderState::Link, true, true},
        {FolderState::Unknown, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.State));
        FolderReport folder;
        folder.State = c.State;
        EXPECT_EQ(NeedsAdministrator(folder, false), c.Needed);
        EXPECT_EQ(NeedsAdministrator(folder, true), c.NeededWhenRequired);
        EXPECT_EQ(static_cast<int>(ReportExitCode(nullptr, 0, folder, false)), c.Needed ? 6 : 0);
        EXPECT_EQ(static_cast<int>(ReportExitCode(nullptr, 0, folder, true)), c.NeededWhenRequired ? 6 : 0);
    }
}

TEST(Verificar, EachLineHasItsFieldsInTheirOrder) {
    ModuleReport present = Judged(
        "\\\\servidor\\m\xF3"
        "dulos\\a;b.exe");
    present.Module = ModuleState::Present;
    ModuleReport missing = Judged("C:\\velho\\Tavrelin.exe");
    missing.Module = ModuleState::Missing;
    missing.ErrorCode = 3;
    ModuleReport folderThere = missing;
    folderThere.ErrorCode = 0;
    ModuleReport noAnswer = Judged("\\\\morto\\x.exe");
    noAnswer.Module = ModuleState::NoAnswer;
    noAnswer.ErrorCode = kNoAnswerCode;
    ModuleReport refused = Judged("C:\\a\tb.exe");
    ModuleReport absent;
    absent.Of = &PathFileModuleOf(ProfileId::LaunchHemvisto);
    ModuleReport unreadable = absent;
    unreadable.File = PathFileState::Unreadable;
    unreadable.ErrorCode = 32;
    ModuleReport hardLinked = absent;
    hardLinked.File = PathFileState::HardLinked;
    const struct {
        const ModuleReport* Report;
        const char16_t* SystemText;
        std::u16string Line;
    } cases[] = {
        {&present, nullptr,
         u"Tavrelin;ok;C:\\zandolir\\CaminhoTavrelin.txt;definido;presente;0;-;\\\\servidor\\m\u00f3dulos\\a;"
         u"b.exe"},
        {&missing, u"O caminho; não foi encontrado",
         u"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;ausente;3;O caminho? não foi "
         u"encontrado;C:\\velho\\Tavrelin.exe"},
        {&folderThere, nullptr,
         u"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;ausente;0;é uma pasta, ou tem data "
         u"fora de 1980 a 2107;C:\\velho\\Tavrelin.exe"},
        {&noAnswer, u"Tempo esgotado",
         u"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;sem-resposta;1460;o servidor não "
         u"respondeu a tempo;\\\\morto\\x.exe"},
        {&refused, nullptr,
         u"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;recusado;-;0;tem um caractere de controle "
         u"(tabulação, fim de linha ou outro);C:\\a?b.exe"},
        {&absent, nullptr, u"Hemvisto;ok;c:\\zandolir\\CaminhoHemvisto.txt;ausente;-;0;-;-"},
        {&unreadable, u"Arquivo em uso",
         u"Hemvisto;corrigir;c:\\zandolir\\CaminhoHemvisto.txt;erro;-;32;Arquivo em uso;-"},
        {&hardLinked, nullptr,
         u"Hemvisto;corrigir;c:\\zandolir\\CaminhoHemvisto.txt;mais-de-um-nome;-;0;-;-"},
    };
    for (const auto& c : cases) {
        SaidText line;
        FormatModuleLine(*c.Report, c.SystemText, line);
        EXPECT_EQ(Text(line), c.Line);
    }

    FolderReport open;
    open.State = FolderState::Open;
    const char16_t owner[] = u"ESTACAO\\joana";
    std::copy(owner, owner + sizeof owner / sizeof owner[0], open.Owner);
    FolderReport unknown;
    unknown.ErrorCode = 5;
    // The lock's owner and list, two path files in it not the lock's.
    FolderReport notGiven = open;
    notGiven.State = FolderState::Open;
    notGiven.NotGiven = 1u << static_cast<int>(ProfileId::LaunchTavrelin) |
                        1u << static_cast<int>(ProfileId::LaunchWexmandil);
    const struct {
        const FolderReport* Folder;
        bool LockRequired;
        std::u16string Line;
    } folders[] = {
        {&open, false, u"c:\\zandolir;ok;aberta;0;-;ESTACAO\\joana"},
        {&open, true, u"c:\\zandolir;corrigir;aberta;0;-;ESTACAO\\joana"},
        {&unknown, false, u"c:\\zandolir;corrigir;erro;5;Acesso negado;-"},
        {&notGiven, true,
         u"c:\\zandolir;corrigir;aberta;0;arquivos de caminho fora da proteção (execute GravaCaminho "
         u"/proteger): "
         u"CaminhoTavrelin.txt CaminhoWexmandil.txt;ESTACAO\\joana"},
    };
    for (const auto& c : folders) {
        SaidText line;
        FormatFolderLine(*c.Folder, c.LockRequired, u"Acesso negado", line);
        EXPECT_EQ(Text(line), c.Line);
    }
}

// A SID's bytes, as the system lays them out: revision 1, the count, the
// authority in six bytes, then each sub-authority in four (little endian).
std::vector<unsigned char> Sid(unsigned char authority, std::vector<uint32_t> subAuthorities) {
    std::vector<unsigned char> bytes = {
        1, static_cast<unsigned char>(subAuthorities.size()), 0, 0, 0, 0, 0, authority};
    for (uint32_t sub : subAuthorities)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(sub >> (8 * i)));
    return bytes;
}

TEST(Verificar, APersonsAccountTestsAsItselfEveryOtherIsAService) {
    const struct {
        const char* Name;
        std::vector<unsigned char> Sid;
        Caller Is;
    } cases[] = {
        {"a domain's or the computer's account", Sid(5, {21, 1004336348, 1177238915, 682003330, 1001}),
         Caller::Person},
        {"the computer's administrator", Sid(5, {21, 1, 2, 3, 500}), Caller::Person},
        {"an Azure AD account", Sid(12, {1, 3, 4, 5, 6}), Caller::Person},
        {"the system account", Sid(5, {18}), Caller::Service},
        {"the local service", Sid(5, {19}), Caller::Service},
        {"the network service", Sid(5, {20}), Caller::Service},
        {"a service's own account", Sid(5, {80, 1, 2, 3, 4, 5}), Caller::Service},
        {"an application pool", Sid(5, {82, 1, 2, 3, 4, 5}), Caller::Service},
        {"Everyone, no account of a person", Sid(1, {0}), Caller::Service},
        {"no sub-authority", Sid(5, {}), Caller::Service},
        {"21 under another authority", Sid(16, {21}), Caller::Service},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CallerOf(c.Sid.data()), c.Is);
    }
}

// Who tests a module, for each caller and each kind of path: never the
// computer's account, and never a device. What is not tested is said so,
// with its reason, and is never an "ok".
TEST(Verificar, AModuleIsTestedAsAUserTheLaunchersRunAsOrSaidUntested) {
    const TestAccount person{Caller::Person, 0};
    const TestAccount serviceWithUser{Caller::Service, 0};
    const TestAccount serviceAlone{Caller::Service, kNoConsoleUserCode};
    const TestAccount serviceRefused{Caller::Service, 1314};  // ERROR_PRIVILEGE_NOT_HELD
    const char* const local = "C:\\Zandolir\\Tavrelin.exe";
    const char* const drive = "Z:\\modulos\\Tavrelin.exe";
    const char* const unc = "\\\\servidor\\modulos\\Tavrelin.exe";
    const char* const pipe = "\\\\.\\pipe\\modulo";
    const char* const globalRoot = "\\\\.\\GLOBALROOT\\Device\\Mup\\servidor\\x.exe";
    const std::u16string refusedDevice =
        u"corrigir;C:\\zandolir\\CaminhoTavrelin.txt;recusado;-;0;nomeia um dispositivo ou um pipe, não um "
        u"arquivo";
    const std::u16string untestedAlone =
        u"corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;nao-testado;1008;ninguém conectado ao console";
    const struct {
        const char* Name;
        const TestAccount* Account;
        const char* Line;
        Tester By;
        std::u16string Fields;  // the line from its verdict to its reason
    } cases[] = {
        {"a person, local", &person, local, Tester::Caller, u""},
        {"a person, a drive letter", &person, drive, Tester::Caller, u""},
        {"a person, a share", &person, unc, Tester::Caller, u""},
        {"a person, a pipe", &person, pipe, Tester::Nobody, refusedDevice},
        {"a person, GLOBALROOT", &person, globalRoot, Tester::Nobody, refusedDevice},
        {"a service with a user, local", &serviceWithUser, local, Tester::ConsoleUser, u""},
        {"a service with a user, a drive letter", &serviceWithUser, drive, Tester::ConsoleUser, u""},
        {"a service with a user, a share", &serviceWithUser, unc, Tester::ConsoleUser, u""},
        {"a service with a user, a pipe", &serviceWithUser, pipe, Tester::Nobody, refusedDevice},
        {"a service alone, local", &serviceAlone, local, Tester::Nobody, untestedAlone},
        {"a service alone, a drive letter", &serviceAlone, drive, Tester::Nobody, untestedAlone},
        {"a service alone, a share", &serviceAlone, unc, Tester::Nobody, untestedAlone},
        {"a service alone, a pipe", &serviceAlone, pipe, Tester::Nobody, refusedDevice},
        {"a service refused the user's token, a share", &serviceRefused, unc, Tester::Nobody,
         u"corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;nao-testado;1314;O privilégio não é mantido"},
    };
    FolderReport open;
    open.State = FolderState::Open;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ModuleReport report = Judged(c.Line);
        EXPECT_EQ(PlanModuleTest(*c.Account, report), c.By);
        if (c.By != Tester::Nobody) {
            EXPECT_EQ(report.Module, ModuleState::NotTested) << "left for the test to say";
            continue;
        }
        SaidText line;
        FormatModuleLine(report, u"O privilégio não é mantido", line);
        const std::u16string text = Text(line);
        const std::u16string prefix = u"Tavrelin;" + c.Fields + u";";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << std::string(text.begin(), text.end());
        EXPECT_EQ(ReportExitCode(&report, 1, open, false), ExitCode::NeedsAdministrator);
    }
}

}  // namespace
