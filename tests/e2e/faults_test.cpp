// Faults and bad input, each a run of the real launcher under Wine, checked as
// the user meets it (every box with its caption, text and icon, the dialog),
// by its exit code, and by the files on disk before and after: no run changes
// an existing path file, and a failed first run leaves none behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/texts.h"
#include "profiles/profiles.h"
#include "tests/e2e/faults.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;
using namespace e2e::faults;

const std::string kModules = "C:\\e2e-faults";
const std::string kModule = kModules + "\\Tavrelin.exe";
const std::string kSpacedFolder = "C:\\Program Files\\Zandolir Faults";
const std::string kSpacedModule = kSpacedFolder + "\\Tavrelin.exe";
const std::string kProgramExe = "C:\\Program.exe";
// A module name with bytes 128 to 255 (code page 1252: "Módulo çã").
const std::string kAccentedModule = kModules +
                                    "\\M\xF3"
                                    "dulo \xE7\xE3.exe";
// A module name that code page 1252 cannot hold (Cyrillic "Programma").
const std::wstring kCyrillicModule =
    L"C:\\e2e-faults\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430.exe";
const std::wstring kCyrillicMissing = L"C:\\e2e-faults\\\x0416\x0443\x043A.exe";

// A module path of exactly `length` characters that names kModule: a long
// folder name, then "..", then the module.
std::string PathOfLength(size_t length) {
    const std::string tail = "\\..\\Tavrelin.exe";
    return kModules + "\\" + std::string(length - kModules.size() - 1 - tail.size(), 'p') + tail;
}

std::string PaddingFolder(const std::string& path) { return path.substr(0, path.rfind("\\..\\")); }

// A drive letter that this Wine prefix does not have.
std::string MissingDrive() {
    DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter)
        if (!(drives & (1u << (letter - 'A')))) return std::string(1, letter) + ":";
    return "";
}

const Profile& Newer() { return ProfileOf(ProfileId::LaunchTavrelin); }
const Profile& Older() { return ProfileOf(ProfileId::LaunchGrunvadel); }

// ---- The table ----------------------------------------------------------------

// What a row holds or changes for the length of its run, given back after it.
struct Context {
    std::vector<UniqueFile> Held;
    std::vector<std::function<void()>> Undo;

    void Restore() {
        Held.clear();
        for (const std::function<void()>& undo : Undo) undo();
        Undo.clear();
    }
};

struct FaultCase {
    const char* Name = "";
    const Profile* Launcher = &Newer();
    // Lays out the path file and the modules (the module folder and kModule
    // are there already).
    std::function<void(const Profile&)> Arrange = {};
    // Done after the "before" snapshot, just before the run.
    std::function<void(const Profile&, Context&)> Hold = {};
    // The system refuses the launcher's own windows; its boxes still show.
    bool WindowsRefused = false;
    UserAnswer Answer = {};
    std::function<std::vector<Met>(const Profile&)> Expected = [](const Profile&) {
        return std::vector<Met>{};
    };
    DWORD ExitCode = 0;
    // The path file's bytes after a first run that writes it; nullopt: the
    // path file must be as it was before (missing stays missing).
    std::optional<std::string> Written = std::nullopt;
    // The module program (probe) that must have run once, if any; every other
    // probe in the module folders must not have run.
    std::optional<std::wstring> Started = std::nullopt;
    std::function<void(const Profile&)> AlsoCheck = {};
    // The events the run adds to the Application log; none when empty.
    std::function<std::vector<ExpectedEvent>(const Profile&)> Logged = {};
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

std::vector<Met> NotStartedOnly(const Profile&) { return {NotStartedBox()}; }

std::function<std::vector<Met>(const Profile&)> FirstRunThen(std::function<Met(const Profile&)> last) {
    return [last](const Profile& profile) {
        return std::vector<Met>{FirstRunBox(profile), DialogMet(), last(profile)};
    };
}

// The error box of a dialog that could not run, as the error report shows it.
Met DialogFailedBox(const Profile& profile, uint32_t code) {
    ByteString text;
    EXPECT_TRUE(BuildDialogFailedError(code, text));
    return ErrorBox(profile, std::string(text.CStr()) + ".");
}

void ConfigureWith(const Profile& profile, const std::string& bytes) {
    ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(profile.PathFileName, bytes));
}

std::function<void(const Profile&)> Configured(std::string bytes) {
    return [bytes](const Profile& profile) { ConfigureWith(profile, bytes); };
}

std::function<void(const Profile&)> ConfiguredModuleOfYear(WORD year) {
    return [year](const Profile& profile) {
        const std::string module = kModules + "\\Ano" + std::to_string(year) + ".exe";
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), module));
        ASSERT_TRUE(SetWriteYear(module, year));
        ConfigureWith(profile, module + "\r\n");
    };
}

std::wstring ModuleOfYear(WORD year) { return Wide(kModules + "\\Ano" + std::to_string(year) + ".exe"); }

// A path file that names a module elsewhere, dated 2150: the older file test
// counts it as missing, so a first run asks again and writes over it.
const std::string kUndatedPathFile = "C:\\e2e-faults\\old\\Tavrelin.exe\r\n";
void UndatedPathFile(const Profile& profile) {
    ConfigureWith(profile, kUndatedPathFile);
    ASSERT_TRUE(SetWriteYear(profile.PathFileName, 2150));
}

void HoldWithoutSharing(const Profile& profile, Context& context) {
    UniqueFile held(CreateFileA(profile.PathFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid());
    context.Held.push_back(std::move(held));
}

// Wine loads no comdlg32.dll into the program named so while the key is there
// (its per-program DLL overrides), as on a system without the DLL.
void WithoutCommonDialogs(const Profile& profile, Context& context) {
    const std::string program = "Software\\Wine\\AppDefaults\\" + std::string(profile.Deliverable) + ".exe";
    const std::string overrides = program + "\\DllOverrides";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, overrides.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    context.Undo.push_back([program, overrides] {
        RegDeleteKeyA(HKEY_CURRENT_USER, overrides.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, program.c_str());
    });
    const LONG set = RegSetValueExA(key, "comdlg32", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
}

// ---- What the Application log gets ---------------------------------------------

using Logged = std::function<std::vector<ExpectedEvent>(const Profile&)>;

// The 100 MB line as the log takes it: the insert's first 1,024 bytes, then "...".
std::string HundredMegabyteInsert() {
    std::string line;
    while (line.size() < 1024) line += kModule;
    return line.substr(0, 1024 - ModuleInsert("").size()) + "...";
}

// The module was not started: its file test (a warning, 1) or its start (an
// error, 2) failed with `code`.
Logged NotStartedLogged(int type, uint32_t id, std::function<std::string()> module, uint32_t code) {
    return [type, id, module, code](const Profile& p) {
        return std::vector<ExpectedEvent>{
            {type,
             id,
             {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName), ModuleInsert(module()),
              CodeInsert(code), ShownInsert(NotStartedBox().Text)}}};
    };
}
// 0 for `code`: the system found the name, but not a file the generation takes.
Logged NotFoundLogged(std::function<std::string()> module, uint32_t code) {
    return NotStartedLogged(kLogWarning, 1, std::move(module), code);
}
Logged NotFoundLogged(std::string module, uint32_t code) {
    return NotFoundLogged([module] { return module; }, code);
}
Logged StartFailedLogged(std::string module, uint32_t code) {
    return NotStartedLogged(
        kLogError, 2, [module] { return module; }, code);
}

Logged PathFileLogged(bool reading, uint32_t code, std::string shown) {
    return [reading, code, shown](const Profile& p) {
        return std::vector<ExpectedEvent>{{kLogError,
                                           reading ? 3u : 4u,
                                           {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName),
                                            OperationInsert(reading), CodeInsert(code), ShownInsert(shown)}}};
    };
}

Logged DialogFailedLogged(uint32_t code) {
    return [code](const Profile& p) {
        ByteString text;
        EXPECT_TRUE(BuildDialogFailedError(code, text));
        return std::vector<ExpectedEvent>{{kLogError,
                                           5,
                                           {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName),
                                            CodeInsert(code), ShownInsert(text.CStr())}}};
    };
}

Logged PathStoredLogged(std::function<std::string()> module) {
    return [module](const Profile& p) {
        return std::vector<ExpectedEvent>{{kLogInformation,
                                           6,
                                           {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName),
                                            ModuleInsert(module()), ShownInsert(kReopenNotice)}}};
    };
}
Logged PathStoredLogged(std::string module) {
    return PathStoredLogged([module] { return module; });
}

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> cases;
    auto add = [&cases](FaultCase c) { cases.push_back(std::move(c)); };

    // As root, Wine would even open a read-only file for writing; the launcher
    // only reads an existing path file, so read-only must simply work.
    add({.Name = "ReadOnlyPathFileStartsTheModule",
         .Arrange =
             [](const Profile& profile) {
                 ConfigureWith(profile, kModule + "\r\n");
                 ASSERT_TRUE(SetFileAttributesA(profile.PathFileName, FILE_ATTRIBUTE_READONLY));
             },
         .Started = Wide(kModule)});

    add({.Name = "PathFileHeldWithoutSharingIsReportedAsError32",
         .Arrange = Configured(kModule + "\r\n"),
         .Hold = HoldWithoutSharing,
         .Expected =
             [](const Profile& profile) { return std::vector<Met>{ErrorBox(profile, "I/O error 32.")}; },
         .ExitCode = 2,
         .Logged = PathFileLogged(true, 32, "I/O error 32")});

    // A file named c:\zandolir: the folder can be neither found nor created.
    // The system then reports the path file's folder as not found (3), which
    // the runtime's table calls "Invalid filename".
    add({.Name = "FolderNotCreatableFailsTheFirstRunWriteWithError3",
         .Arrange = [](const Profile&) { ASSERT_TRUE(WriteBytes(kFolder, "not a folder\r\n")); },
         .Answer = UserAnswer::Typed(kModule),
         .Expected = FirstRunThen([](const Profile& p) { return ErrorBox(p, "Invalid filename."); }),
         .ExitCode = 2,
         .AlsoCheck =
             [](const Profile&) {
                 EXPECT_EQ(ReadBytes(kFolder), "not a folder\r\n")
                     << "the file in the folder's place is left alone";
             },
         .Logged = PathFileLogged(false, 3, "Invalid filename")});

    add({.Name = "FolderInPlaceOfThePathFileFailsTheWriteWithError5",
         .Arrange =
             [](const Profile& profile) {
                 ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
                 ASSERT_TRUE(CreateDirectoryA(profile.PathFileName, nullptr));
             },
         .Answer = UserAnswer::Typed(kModule),
         .Expected = FirstRunThen([](const Profile& p) { return ErrorBox(p, "File access denied."); }),
         .ExitCode = 2,
         .Logged = PathFileLogged(false, 5, "File access denied")});

    // The older launcher asks again for a path file it counts as missing, and
    // the new path takes the old one's place whole.
    add({.Name = "PathFileOutsideTheDosDatesOlderAsksAgainAndReplacesIt",
         .Launcher = &Older(),
         .Arrange = UndatedPathFile,
         .Answer = UserAnswer::Typed(kModule),
         .Expected = FirstRunThen([](const Profile& p) { return NoticeMet(p); }),
         .Written = kModule + "\r\n",
         .Logged = PathStoredLogged(kModule)});

    // Held by another program, the old path file stays as it was, and the
    // user sees the code as for any path file held so.
    add({.Name = "PathFileOutsideTheDosDatesHeldWithoutSharingStaysAndIsReportedAsError32",
         .Launcher = &Older(),
         .Arrange = UndatedPathFile,
         .Hold = HoldWithoutSharing,
         .Answer = UserAnswer::Typed(kModule),
         .Expected = FirstRunThen([](const Profile& p) { return ErrorBox(p, "I/O error 32."); }),
         .ExitCode = 2,
         .Logged = PathFileLogged(false, 32, "I/O error 32")});

    // The dialog's buffer holds 259 characters and the NUL: a longer name is
    // the dialog's failure (FNERR_BUFFERTOOSMALL), not the user's cancel.
    add({.Name = "NameLongerThanTheDialogTakesIsReportedAsTheDialogsError",
         .Answer = UserAnswer::Typed(kModules + "\\" + std::string(260 - kModules.size() - 5, 'n') + ".exe"),
         .Expected = FirstRunThen([](const Profile& p) { return DialogFailedBox(p, 0x3003); }),
         .ExitCode = 2,
         .Logged = DialogFailedLogged(0x3003)});

    add({.Name = "DialogWithoutItsDllIsReportedAsAnError",
         .Hold = WithoutCommonDialogs,
         .Expected =
             [](const Profile& profile) {
                 return std::vector<Met>{FirstRunBox(profile), DialogFailedBox(profile, ERROR_MOD_NOT_FOUND)};
             },
         .ExitCode = 2,
         .Logged = DialogFailedLogged(ERROR_MOD_NOT_FOUND)});

    // 100 MB without a line end: all of it is the module path, which names no
    // file (it is far longer than any name can be).
    add({.Name = "HundredMegabytePathFileWithoutLineEndWarns",
         .Arrange =
             [](const Profile& profile) {
                 ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
                 ASSERT_TRUE(WriteRepeated(profile.PathFileName, kModule, 100u << 20));
             },
         .Expected = NotStartedOnly,
         .ExitCode = 1,
         .Logged = NotFoundLogged(HundredMegabyteInsert, 206)});

    add({.Name = "ModulePathOf259CharactersStarts",
         .Arrange =
             [](const Profile& profile) {
                 const std::string path = PathOfLength(259);
                 ASSERT_EQ(path.size(), 259u);
                 ASSERT_TRUE(CreateDirectoryA(PaddingFolder(path).c_str(), nullptr));
                 ConfigureWith(profile, path + "\r\n");
             },
         .Started = Wide(kModule),
         .AlsoCheck =
             [](const Profile&) {
                 EXPECT_EQ(ProbeCommandLines(Wide(kModule)),
                           std::vector<std::string>{"\"" + PathOfLength(259) + "\""});
             }});

    add({.Name = "ModulePathOf260CharactersWarns",
         .Arrange =
             [](const Profile& profile) {
                 const std::string path = PathOfLength(260);
                 ASSERT_TRUE(CreateDirectoryA(PaddingFolder(path).c_str(), nullptr));
                 ASSERT_TRUE(Exists(path)) << "the file is there; only the length turns it away";
                 ConfigureWith(profile, path + "\r\n");
             },
         .Expected = NotStartedOnly,
         .ExitCode = 1,
         .Logged = NotFoundLogged([] { return PathOfLength(260); }, 206)});

    // The path read holds the NUL; the file test and the start see the path
    // only up to it.
    add({.Name = "NulInThePathStartsWhatComesBeforeIt",
         .Arrange = Configured(kModule + std::string(1, '\0') + "ignorado.exe\r\n"),
         .Started = Wide(kModule),
         .AlsoCheck = [](const Profile&) {
             EXPECT_EQ(ProbeCommandLines(Wide(kModule)), std::vector<std::string>{"\"" + kModule + "\""});
         }});

    add({.Name = "NulInThePathCutsItShortOfTheModuleWarns",
         .Arrange = Configured(kModules + "\\Tav" + std::string(1, '\0') + "relin.exe\r\n"),
         .Expected = NotStartedOnly,
         .ExitCode = 1,
         .Logged = NotFoundLogged(kModules + "\\Tav", 2)});

    // The line is kept as read, trailing space and all; the system drops
    // trailing spaces from a name when it resolves it, so the module starts.
    add({.Name = "TrailingSpaceInThePathStartsTheModule",
         .Arrange = Configured(kModule + " \r\n"),
         .Started = Wide(kModule),
         .AlsoCheck = [](const Profile&) {
             EXPECT_EQ(ProbeCommandLines(Wide(kModule)), std::vector<std::string>{"\"" + kModule + " \""});
         }});

    // Newer: attributes of a name with wildcards do not exist.
    add({.Name = "WildcardsNewerWarns",
         .Arrange = Configured(kModules + "\\Tav*.exe\r\n"),
         .Expected = NotStartedOnly,
         .ExitCode = 1,
         .Logged = NotFoundLogged(kModules + "\\Tav*.exe", 123)});
    // Older: the search lets the name through, the start then fails.
    add({.Name = "WildcardsOlderPassTheTestFailTheStartAndWarn",
         .Launcher = &Older(),
         .Arrange = Configured(kModules + "\\Tav*.exe\r\n"),
         .Expected = NotStartedOnly,
         .ExitCode = 1,
         .Logged = StartFailedLogged(kModules + "\\Tav*.exe", 123)});

    add({.Name = "AccentedNameTypedInTheDialogIsStoredByteForByte",
         .Arrange =
             [](const Profile&) { ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kAccentedModule)); },
         .Answer = UserAnswer::Typed(kAccentedModule),
         .Expected = FirstRunThen([](const Profile& p) { return NoticeMet(p); }),
         .Written = kAccentedModule + "\r\n",
         .Logged = PathStoredLogged(kAccentedModule)});

    add({.Name = "AccentedNameInThePathFileStartsThatModule",
         .Arrange =
             [](const Profile& profile) {
                 ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kAccentedModule));
                 ConfigureWith(profile, kAccentedModule + "\r\n");
             },
         .Started = Wide(kAccentedModule),
         .AlsoCheck =
             [](const Profile&) {
                 EXPECT_EQ(ProbeCommandLines(Wide(kAccentedModule)),
                           std::vector<std::string>{"\"" + kAccentedModule + "\""});
             }});

    // The start names the program: C:\Program.exe, the first word of the
    // unquoted path, must not run.
    add({.Name = "PathWithSpacesStartsThatModuleNotProgramExe",
         .Arrange =
             [](const Profile& profile) {
                 ASSERT_TRUE(CreateDirectoryA(kSpacedFolder.c_str(), nullptr));
                 ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kSpacedModule));
                 ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kProgramExe));
                 ConfigureWith(profile, kSpacedModule + "\r\n");
             },
         .Started = Wide(kSpacedModule),
         .AlsoCheck =
             [](const Profile&) { EXPECT_FALSE(Exists(kProgramExe + ".log")) << "C:\\Program.exe ran"; }});

    // A DOS date holds the years 1980 to 2107: the older test turns away a
    // module written in 2150 (or 1979); the newer one does not look.
    for (WORD year : {2150, 1979}) {
        add({.Name = year == 2150 ? "ModuleFrom2150OlderWarns" : "ModuleFrom1979OlderWarns",
             .Launcher = &Older(),
             .Arrange = ConfiguredModuleOfYear(year),
             .Expected = NotStartedOnly,
             .ExitCode = 1,
             .Logged = NotFoundLogged(Narrow(ModuleOfYear(year)), 0)});
        add({.Name = year == 2150 ? "ModuleFrom2150NewerStarts" : "ModuleFrom1979NewerStarts",
             .Arrange = ConfiguredModuleOfYear(year),
             .Started = ModuleOfYear(year)});
    }

    for (const Profile* launcher : {&Newer(), &Older()}) {
        add({.Name =
                 launcher == &Newer() ? "ModuleOnMissingDriveNewerWarns" : "ModuleOnMissingDriveOlderWarns",
             .Launcher = launcher,
             .Arrange =
                 [](const Profile& profile) {
                     const std::string drive = MissingDrive();
                     ASSERT_FALSE(drive.empty());
                     ConfigureWith(profile, drive + "\\sistemas\\Tavrelin.exe\r\n");
                 },
             .Expected = NotStartedOnly,
             .ExitCode = 1,
             .Logged = NotFoundLogged([] { return MissingDrive() + "\\sistemas\\Tavrelin.exe"; }, 3)});
    }

    // A chosen file whose name code page 1252 cannot hold: the path file gets
    // its short name, which names the same file in plain letters, and the
    // next run starts it.
    add({.Name = "NameOutsideTheCodePageIsStoredByItsShortName",
         .Arrange =
             [](const Profile&) { ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kCyrillicModule)); },
         .Answer = UserAnswer::TypedWide(kCyrillicModule),
         .Expected = FirstRunThen([](const Profile& p) { return NoticeMet(p); }),
         .AlsoCheck =
             [](const Profile& profile) {
                 std::optional<std::string> stored = ReadBytes(profile.PathFileName);
                 ASSERT_TRUE(stored);
                 ASSERT_GE(stored->size(), 2u);
                 ASSERT_EQ(stored->substr(stored->size() - 2), "\r\n");
                 const std::string path = stored->substr(0, stored->size() - 2);
                 EXPECT_EQ(path.find('?'), std::string::npos) << path;
                 EXPECT_TRUE(SameFile(Wide(path), kCyrillicModule)) << path << " names another file";
                 EXPECT_EQ(path, ShortName(kCyrillicModule));

                 Process next(LauncherPath(profile.Deliverable));
                 EXPECT_EQ(next.WaitForExit(), 0u) << "the next run starts the module by its short name";
                 EXPECT_EQ(WaitForProbeLog(kCyrillicModule).size(), 1u);
             },
         .Logged = PathStoredLogged([] { return ShortName(kCyrillicModule); })});

    // No such file, so no short name either: the user is told, nothing is
    // written, and the next run asks again.
    add({.Name = "NameOutsideTheCodePageWithoutShortNameIsRefused",
         .Answer = UserAnswer::TypedWide(kCyrillicMissing),
         .Expected = FirstRunThen([](const Profile&) {
             return Met{"box", "", kNameNotHeldWarning, "warning"};
         }),
         .ExitCode = 1,
         .Logged = [](const Profile& p) {
             return std::vector<ExpectedEvent>{
                 {kLogWarning,
                  7,
                  {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName),
                   ShownInsert(kNameNotHeldWarning)}}};
         }});

    // The first box needs the windows as its owner: their failure is
    // reported, and logged, before it. Wine gives no system code for a window
    // that a hook refused: 0.
    add({.Name = "WindowsThatCannotBeMadeAreReportedBeforeTheFirstBox",
         .Arrange = Configured(kModules + "\\Nenhum.exe\r\n"),
         .WindowsRefused = true,
         .Expected =
             [](const Profile& profile) {
                 return std::vector<Met>{ErrorBox(profile, kWindowsFailedError), NotStartedBox()};
             },
         .ExitCode = 1,
         .Logged =
             [](const Profile& p) {
                 std::vector<ExpectedEvent> logged = NotFoundLogged(kModules + "\\Nenhum.exe", 2)(p);
                 logged.push_back({kLogError,
                                   9,
                                   {LauncherInsert(p.Deliverable), PathFileInsert(p.PathFileName),
                                    CodeInsert(0), ShownInsert(kWindowsFailedError)}});
                 return logged;
             }});

    return cases;
}

// ---- The runs -----------------------------------------------------------------

class Faults : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override {
        context_.Restore();
        Clean();
    }
    static void Clean() {
        ResetPathFiles();
        RemoveTree(kModules);
        RemoveTree(kSpacedFolder);
        RemoveTree(kProgramExe);
        RemoveTree(kProgramExe + ".log");
    }

    Context context_;
};

TEST_P(Faults, UserSeesWhatHappenedAndNothingIsLost) {
    const FaultCase& c = GetParam();
    const Profile& profile = *c.Launcher;
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kModule));
    if (c.Arrange) c.Arrange(profile);
    if (HasFatalFailure()) return;

    const Snapshot before = Take(profile.PathFileName);
    const std::vector<std::wstring> probes = ProbesUnder({Wide(kModules), Wide(kSpacedFolder), L"C:\\"});
    if (c.Hold) c.Hold(profile, context_);
    if (HasFatalFailure()) return;

    const Outcome outcome = RunAsUser(profile.Deliverable, c.Answer, c.WindowsRefused);

    context_.Restore();

    EXPECT_EQ(outcome.Met, c.Expected(profile));
    EXPECT_EQ(outcome.ExitCode, c.ExitCode);
    if (outcome.Logged) {
        ExpectLogged(*outcome.Logged, c.Logged ? c.Logged(profile) : std::vector<ExpectedEvent>{});
    } else {
        ADD_FAILURE() << "no report of the Application log: run through scripts/wine-run.sh (ctest does)";
    }

    const Snapshot after = Take(profile.PathFileName);
    if (c.Written) {
        EXPECT_EQ(ReadBytes(profile.PathFileName), *c.Written);
    } else if (c.ExitCode == 0 && !before.Exists) {
        EXPECT_TRUE(after.Exists) << "a first run that saved a path";
    } else {
        EXPECT_EQ(after, before) << "the path file changed";
    }
    // Whatever happened, nothing else is left beside it.
    std::vector<std::string> expectedNames;
    if (after.Exists) expectedNames.push_back(NameOf(profile.PathFileName));
    EXPECT_EQ(NamesIn(kFolder), expectedNames);

    if (c.Started) {
        EXPECT_EQ(WaitForProbeLog(*c.Started).size(), 1u) << "the module did not start";
    }
    for (const std::wstring& probe : probes) {
        if (c.Started && SameFile(probe, *c.Started)) continue;
        EXPECT_TRUE(ProbeLog(probe).empty()) << Narrow(probe) << " ran";
    }
    if (c.AlsoCheck) c.AlsoCheck(profile);
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.Name; });

// Run by tests/e2e/small-disk.sh, which puts c:\zandolir on a tiny file
// system that is full: the path file can be created but not written.
TEST(SmallDisk, FirstRunWriteOnAFullDiskIsReportedAndLeavesNoFile) {
    char flag[8];
    ASSERT_NE(GetEnvironmentVariableA("ZANDOLIR_SMALL_DISK", flag, sizeof flag), 0u)
        << "run through tests/e2e/small-disk.sh";
    ULARGE_INTEGER available, total;
    ASSERT_TRUE(GetDiskFreeSpaceExA((kFolder + "\\").c_str(), &available, &total, nullptr));
    ASSERT_LT(total.QuadPart, 1u << 20) << "c:\\zandolir is not on the small disk";
    const Profile& profile = Newer();
    RemoveTree(kModules);
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kModule));
    ASSERT_FALSE(Exists(profile.PathFileName));
    const Snapshot filler = Take(kFolder + "\\filler");
    ASSERT_TRUE(filler.Exists);

    const Outcome outcome = RunAsUser(profile.Deliverable, UserAnswer::Typed(kModule));
    RemoveTree(kModules);

    EXPECT_EQ(outcome.Met,
              FirstRunThen([](const Profile& p) { return ErrorBox(p, "I/O error 112."); })(profile));
    EXPECT_EQ(outcome.ExitCode, 2u);
    EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{"filler"}) << "a failed write leaves no file behind";
    EXPECT_EQ(Take(kFolder + "\\filler"), filler);
}

}  // namespace
