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

struct Context {
    std::vector<HANDLE> Held;  // closed after the run
};

struct FaultCase {
    const char* Name;
    const Profile* Launcher;
    // Lays out the path file and the modules (the module folder and kModule
    // are there already).
    std::function<void(const Profile&)> Arrange;
    // Done after the "before" snapshot, just before the run.
    std::function<void(const Profile&, Context&)> Hold;
    UserAnswer Answer;
    std::function<std::vector<Met>(const Profile&)> Expected;
    DWORD ExitCode;
    // The path file's bytes after a first run that writes it; nullopt: the
    // path file must be as it was before (missing stays missing).
    std::optional<std::string> Written;
    // The module program (probe) that must have run once, if any; every other
    // probe in the module folders must not have run.
    std::optional<std::wstring> Started;
    std::function<void(const Profile&)> AlsoCheck;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

std::vector<Met> Nothing(const Profile&) { return {}; }
std::vector<Met> NotStartedOnly(const Profile&) { return {NotStartedBox()}; }

std::function<std::vector<Met>(const Profile&)> FirstRunThen(std::function<Met(const Profile&)> last) {
    return [last](const Profile& profile) {
        return std::vector<Met>{FirstRunBox(profile), DialogMet(), last(profile)};
    };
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

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> cases;
    auto add = [&cases](FaultCase c) { cases.push_back(std::move(c)); };

    // As root, Wine would even open a read-only file for writing; the launcher
    // only reads an existing path file, so read-only must simply work.
    add({"ReadOnlyPathFileStartsTheModule",
         &Newer(),
         [](const Profile& profile) {
             ConfigureWith(profile, kModule + "\r\n");
             ASSERT_TRUE(SetFileAttributesA(profile.PathFileName, FILE_ATTRIBUTE_READONLY));
         },
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         Wide(kModule),
         {}});

    add({"PathFileHeldWithoutSharingIsReportedAsError32",
         &Newer(),
         Configured(kModule + "\r\n"),
         [](const Profile& profile, Context& context) {
             HANDLE held =
                 CreateFileA(profile.PathFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
             context.Held.push_back(held);
         },
         {},
         [](const Profile& profile) { return std::vector<Met>{ErrorBox(profile, "I/O error 32.")}; },
         2,
         std::nullopt,
         std::nullopt,
         {}});

    // A file named c:\zandolir: the folder can be neither found nor created.
    // The system then reports the path file's folder as not found (3), which
    // the runtime's table calls "Invalid filename".
    add({"FolderNotCreatableFailsTheFirstRunWriteWithError3",
         &Newer(),
         [](const Profile&) { ASSERT_TRUE(WriteBytes(kFolder, "not a folder\r\n")); },
         {},
         UserAnswer::Typed(kModule),
         FirstRunThen([](const Profile& p) { return ErrorBox(p, "Invalid filename."); }),
         2,
         std::nullopt,
         std::nullopt,
         [](const Profile&) {
             EXPECT_EQ(ReadBytes(kFolder), "not a folder\r\n")
                 << "the file in the folder's place is left alone";
         }});

    add({"FolderInPlaceOfThePathFileFailsTheWriteWithError5",
         &Newer(),
         [](const Profile& profile) {
             ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
             ASSERT_TRUE(CreateDirectoryA(profile.PathFileName, nullptr));
         },
         {},
         UserAnswer::Typed(kModule),
         FirstRunThen([](const Profile& p) { return ErrorBox(p, "File access denied."); }),
         2,
         std::nullopt,
         std::nullopt,
         {}});

    // 100 MB without a line end: all of it is the module path, which names no
    // file (it is far longer than any name can be).
    add({"HundredMegabytePathFileWithoutLineEndWarns",
         &Newer(),
         [](const Profile& profile) {
             ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
             ASSERT_TRUE(WriteRepeated(profile.PathFileName, kModule, 100u << 20));
         },
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});

    add({"ModulePathOf259CharactersStarts",
         &Newer(),
         [](const Profile& profile) {
             const std::string path = PathOfLength(259);
             ASSERT_EQ(path.size(), 259u);
             ASSERT_TRUE(CreateDirectoryA(PaddingFolder(path).c_str(), nullptr));
             ConfigureWith(profile, path + "\r\n");
         },
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         Wide(kModule),
         [](const Profile&) {
             EXPECT_EQ(ProbeCommandLines(Wide(kModule)),
                       std::vector<std::string>{"\"" + PathOfLength(259) + "\""});
         }});

    add({"ModulePathOf260CharactersWarns",
         &Newer(),
         [](const Profile& profile) {
             const std::string path = PathOfLength(260);
             ASSERT_TRUE(CreateDirectoryA(PaddingFolder(path).c_str(), nullptr));
             ASSERT_TRUE(Exists(path)) << "the file is there; only the length turns it away";
             ConfigureWith(profile, path + "\r\n");
         },
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});

    // The path read holds the NUL; the file test and the start see the path
    // only up to it.
    add({"NulInThePathStartsWhatComesBeforeIt",
         &Newer(),
         Configured(kModule + std::string(1, '\0') + "ignorado.exe\r\n"),
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         Wide(kModule),
         [](const Profile&) {
             EXPECT_EQ(ProbeCommandLines(Wide(kModule)), std::vector<std::string>{"\"" + kModule + "\""});
         }});

    add({"NulInThePathCutsItShortOfTheModuleWarns",
         &Newer(),
         Configured(kModules + "\\Tav" + std::string(1, '\0') + "relin.exe\r\n"),
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});

    // Newer: attributes of a name with wildcards do not exist.
    add({"WildcardsNewerWarns",
         &Newer(),
         Configured(kModules + "\\Tav*.exe\r\n"),
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});
    // Older: the search lets the name through, the start then fails.
    add({"WildcardsOlderPassTheTestFailTheStartAndWarn",
         &Older(),
         Configured(kModules + "\\Tav*.exe\r\n"),
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});

    add({"AccentedNameTypedInTheDialogIsStoredByteForByte",
         &Newer(),
         [](const Profile&) { ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kAccentedModule)); },
         {},
         UserAnswer::Typed(kAccentedModule),
         FirstRunThen([](const Profile& p) { return NoticeMet(p); }),
         0,
         kAccentedModule + "\r\n",
         std::nullopt,
         {}});

    add({"AccentedNameInThePathFileStartsThatModule",
         &Newer(),
         [](const Profile& profile) {
             ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kAccentedModule));
             ConfigureWith(profile, kAccentedModule + "\r\n");
         },
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         Wide(kAccentedModule),
         [](const Profile&) {
             EXPECT_EQ(ProbeCommandLines(Wide(kAccentedModule)),
                       std::vector<std::string>{"\"" + kAccentedModule + "\""});
         }});

    // The start names the program: C:\Program.exe, the first word of the
    // unquoted path, must not run.
    add({"PathWithSpacesStartsThatModuleNotProgramExe",
         &Newer(),
         [](const Profile& profile) {
             ASSERT_TRUE(CreateDirectoryA(kSpacedFolder.c_str(), nullptr));
             ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kSpacedModule));
             ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kProgramExe));
             ConfigureWith(profile, kSpacedModule + "\r\n");
         },
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         Wide(kSpacedModule),
         [](const Profile&) { EXPECT_FALSE(Exists(kProgramExe + ".log")) << "C:\\Program.exe ran"; }});

    // A DOS date holds the years 1980 to 2107: the older test turns away a
    // module written in 2150 (or 1979); the newer one does not look.
    add({"ModuleFrom2150OlderWarns",
         &Older(),
         ConfiguredModuleOfYear(2150),
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});
    add({"ModuleFrom2150NewerStarts",
         &Newer(),
         ConfiguredModuleOfYear(2150),
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         ModuleOfYear(2150),
         {}});
    add({"ModuleFrom1979OlderWarns",
         &Older(),
         ConfiguredModuleOfYear(1979),
         {},
         {},
         NotStartedOnly,
         1,
         std::nullopt,
         std::nullopt,
         {}});
    add({"ModuleFrom1979NewerStarts",
         &Newer(),
         ConfiguredModuleOfYear(1979),
         {},
         {},
         Nothing,
         0,
         std::nullopt,
         ModuleOfYear(1979),
         {}});

    for (const Profile* launcher : {&Newer(), &Older()}) {
        add({launcher == &Newer() ? "ModuleOnMissingDriveNewerWarns" : "ModuleOnMissingDriveOlderWarns",
             launcher,
             [](const Profile& profile) {
                 const std::string drive = MissingDrive();
                 ASSERT_FALSE(drive.empty());
                 ConfigureWith(profile, drive + "\\sistemas\\Tavrelin.exe\r\n");
             },
             {},
             {},
             NotStartedOnly,
             1,
             std::nullopt,
             std::nullopt,
             {}});
    }

    // A chosen file whose name code page 1252 cannot hold: the path file gets
    // its short name, which names the same file in plain letters, and the
    // next run starts it.
    add({"NameOutsideTheCodePageIsStoredByItsShortName",
         &Newer(),
         [](const Profile&) { ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kCyrillicModule)); },
         {},
         UserAnswer::TypedWide(kCyrillicModule),
         FirstRunThen([](const Profile& p) { return NoticeMet(p); }),
         0,
         std::nullopt,
         std::nullopt,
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
         }});

    // No such file, so no short name either: the user is told, nothing is
    // written, and the next run asks again.
    add({"NameOutsideTheCodePageWithoutShortNameIsRefused",
         &Newer(),
         [](const Profile&) {},
         {},
         UserAnswer::TypedWide(kCyrillicMissing),
         FirstRunThen([](const Profile&) {
             return Met{"box", "", kNameNotHeldWarning, "warning"};
         }),
         1,
         std::nullopt,
         std::nullopt,
         {}});

    return cases;
}

// ---- The runs -----------------------------------------------------------------

class Faults : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override {
        for (HANDLE held : context_.Held) CloseHandle(held);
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
    c.Arrange(profile);
    if (HasFatalFailure()) return;

    const Snapshot before = Take(profile.PathFileName);
    const std::vector<std::wstring> probes = ProbesUnder({Wide(kModules), Wide(kSpacedFolder), L"C:\\"});
    if (c.Hold) c.Hold(profile, context_);
    if (HasFatalFailure()) return;

    const Outcome outcome = RunAsUser(profile.Deliverable, c.Answer);

    for (HANDLE held : context_.Held) CloseHandle(held);
    context_.Held.clear();

    EXPECT_EQ(outcome.Met, c.Expected(profile));
    EXPECT_EQ(outcome.ExitCode, c.ExitCode);

    const Snapshot after = Take(profile.PathFileName);
    if (c.Written) {
        EXPECT_FALSE(before.Exists);
        EXPECT_EQ(ReadBytes(profile.PathFileName), *c.Written);
    } else if (c.ExitCode == 0 && !before.Exists) {
        EXPECT_TRUE(after.Exists) << "a first run that saved a path";
    } else {
        EXPECT_EQ(after, before) << "the path file changed";
    }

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
    EXPECT_FALSE(Exists(profile.PathFileName)) << "a failed write leaves no file behind";
    EXPECT_EQ(Take(kFolder + "\\filler"), filler);
}

}  // namespace
