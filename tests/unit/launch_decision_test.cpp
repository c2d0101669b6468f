// What the user meets, in order, for each state of the path file and each
// answer the user gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "profiles/profiles.h"
#include "tests/unit/fake_shell.h"

namespace {

using Events = std::vector<std::string>;

// The fake's files are keyed without regard to case, so "C:\zandolir" here and "c:\zandolir" in
// SetUp name the same folder. Logged events are compared as exact text, so there the spelling
// counts: the folder's creation is expected in lower case.
const char kPathFile[] = "C:\\zandolir\\CaminhoTavrelin.txt";
const char kModule[] = "S:\\app\\Tavrelin.exe";

// The expected text comes from the text builder instead of being written out, so these tests check
// which box appears and when, and a change of wording does not break them. The "warning:" prefix
// is the kind under which the fake logs the box. FirstRun and Dialog follow the same plan.
std::string NotStarted() {
    ByteString text;
    BuildNotStartedWarning(text);
    return std::string("warning:") + text.CStr();
}

std::string FirstRun(const Profile& profile) {
    ByteString text;
    BuildFirstRunWarning(profile, text);
    return std::string("warning:") + text.CStr();
}

// The filter passes through a C string, so only its text up to a first NUL takes part in the
// comparison.
std::string Dialog(const Profile& profile) {
    ByteString filter;
    BuildDialogFilter(profile, filter);
    return std::string("dialog:") + filter.CStr();
}

// Each test arranges the fake shell, drives a form through its handlers and compares the list of
// events the fake collected. The form reaches the same fake through FakeShell::Current(), so no
// shell object is passed in. The result of a test is the order of the events as much as their
// presence.
class LaunchDecision : public ::testing::Test {
protected:
    // googletest calls this once per test; the tests that walk a table call it again for each row,
    // so that files, answers and events of one row do not reach the next. The folder is put in
    // place so that a run need not create it, which is why a failed first write is expected to
    // leave exactly one entry.
    void SetUp() override {
        FakeShell::Reset();
        fake().AddFolder("c:\\zandolir");
        // This global outlives the form. Without the reset, a path read by an earlier run would
        // still be in it when the first-run test checks that it is empty.
        CaminhoExe.Clear();
    }

    static FakeShell& fake() { return FakeShell::Current(); }

    // A run of the launcher from creation to the end of the show handler;
    // returns what the user met, folder creation, drive questions, logged
    // lookups, events and the claim of the wait on a server left out.
    Events Run(const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin)) {
        TFrmChama form(profile);
        // The callback holds a reference to the local form, so it is cleared below before the form
        // goes out of scope; left set, a later box could call into a destroyed form. Creation
        // comes before show, and the events are gathered while the form still exists, so the
        // returned list holds nothing its destructor may log.
        fake().WindowsFailed = [&form](uint32_t code) { form.WindowsFailed(code); };
        form.FormCreate(&form);
        form.FormShow(&form);
        fake().WindowsFailed = nullptr;
        return Met();
    }

    static Events Met() {
        Events met;
        // A search backwards from position 0 can match only at the start, so each test here means
        // "begins with". The prefix "wait " with its space covers "wait claimed:", "wait given
        // back:" and "wait looked at:". "forward:" and "end unseen:" pass through. Tests that need
        // what is dropped here read the fake's Events directly.
        for (const std::string& event : fake().Events)
            if (event.rfind("mkdir:", 0) != 0 && event.rfind("drive:", 0) != 0 &&
                event.rfind("lookup:", 0) != 0 && event.rfind("log:", 0) != 0 && event.rfind("wait ", 0) != 0)
                met.push_back(event);
        return met;
    }
};

TEST_F(LaunchDecision, ConfiguredStartsTheModuleSilentlyEndRequestFirst) {
    // Only the first line names the module: "notes" must not reach the start, and CaminhoExe must
    // hold the line without its CR LF.
    fake().AddFile(kPathFile, std::string(kModule) + "\r\nnotes\r\n");
    fake().AddFile(kModule, "MZ");
    EXPECT_EQ(Run(), (Events{"end:0", std::string("start:") + kModule}));
    EXPECT_STREQ(ArquivoCaminho.CStr(), kPathFile);
    EXPECT_STREQ(CaminhoExe.CStr(), kModule);
}

TEST_F(LaunchDecision, NoModuleToStartWarnsAndEnds) {
    // The first two cases both give an empty first line; in the second the module's name stands on
    // line two, which must not be used. The third names nothing that exists, the fourth something
    // that exists but is a folder. The real module is present in all four, so a launcher that
    // looked further than the first line would be caught starting it.
    const std::pair<const char*, std::string> cases[] = {
        {"empty path file", ""},
        {"path file starting with CR LF", std::string("\r\n") + kModule},
        {"module missing", "S:\\off\\line.exe\r\n"},
        {"path names a folder", "S:\\app\r\n"},
    };
    for (const auto& [name, contents] : cases) {
        SetUp();
        fake().AddFile(kPathFile, contents);
        fake().AddFile(kModule, "MZ");
        fake().AddFolder("S:\\app");
        EXPECT_EQ(Run(), (Events{NotStarted(), "end:1"})) << name;
        EXPECT_EQ(fake().Entries[kPathFile].Bytes, contents) << name << ": the path file is never rewritten";
    }
}

TEST_F(LaunchDecision, TrailingSpacesAndDotsAreKeptAsReadAndLeftToThePlatform) {
    // Windows drops them from the end of a name when it resolves it, so the
    // line names the module; it reaches the start unchanged.
    for (const char* ending : {" ", ". .", "  "}) {
        SetUp();
        // With the ending ". ." the line is "S:\app\Tavrelin.exe. ." while the file is held
        // without it. The start is reached only if the lookup resolves one to the other, and the
        // start event must still carry the ending.
        const std::string line = std::string(kModule) + ending;
        fake().AddFile(kPathFile, line + "\r\n");
        fake().AddFile(kModule, "MZ");
        EXPECT_EQ(Run(), (Events{"end:0", "start:" + line})) << "\"" << line << "\"";
    }
}

TEST_F(LaunchDecision, AStartThatFailsWarnsAndEndsWithOne) {
    fake().AddFile(kPathFile, std::string(kModule) + "\r\n");
    fake().AddFile(kModule, "not a program");
    fake().StartSucceeds = false;
    // The end request with 0 goes out before the start is tried, so a refused start has to be
    // followed by a second request with 1. That later request must come after the warning.
    EXPECT_EQ(Run(), (Events{"end:0", std::string("start:") + kModule, NotStarted(), "end:1"}));
}

TEST_F(LaunchDecision, FirstRunConfirmedSavesThePathAndEndsAfterTheNotice) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // With no path file in the fake, the run counts as a first run. The answer is stored with a CR
    // LF after it, the same form in which the other tests hand a path file to the launcher.
    fake().DialogAnswer = kModule;
    EXPECT_EQ(Run(),
              (Events{FirstRun(profile), Dialog(profile), std::string("notice:") + kReopenNotice, "end:0"}));
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, std::string(kModule) + "\r\n");
    EXPECT_TRUE(CaminhoExe.Empty()) << "the saved path is read on the next run, not this one";
}

TEST_F(LaunchDecision, FirstRunWithoutAPathWarnsNotStartedAndWritesNothing) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // The first value is an empty optional, the user cancelling; the second is an optional that
    // holds an empty string, a dialog confirmed without a name. Both must end alike. The message
    // below tells them apart by whether the optional holds a value, not by its text.
    for (std::optional<std::string> answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        SetUp();
        fake().DialogAnswer = answer;
        EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), NotStarted(), "end:1"}))
            << (answer ? "confirmed empty" : "cancelled");
        EXPECT_FALSE(fake().Has(kPathFile));
    }
}

TEST_F(LaunchDecision, FirstRunNameOutsideTheCodePageIsStoredByItsShortName) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // DialogAnswer stays unset, since the fake ignores it once the name does not fit. The short
    // name is then the only one available, and it is stored whole, folder included, followed by
    // the notice as for any stored path.
    fake().DialogNameNotInCodePage = true;
    fake().DialogShortName = "S:\\APP\\____~L51.EXE";
    EXPECT_EQ(Run(),
              (Events{FirstRun(profile), Dialog(profile), std::string("notice:") + kReopenNotice, "end:0"}));
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, "S:\\APP\\____~L51.EXE\r\n");
}

TEST_F(LaunchDecision, FirstRunNameThatFitsIsStoredEvenWhenAShortNameExists) {
    // Both names are on offer here. The short one is a fallback for a name that does not fit, so
    // the long one must be stored.
    fake().DialogAnswer = kModule;
    fake().DialogShortName = "S:\\APP\\TAVREL~1.EXE";
    Run();
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, std::string(kModule) + "\r\n");
}

TEST_F(LaunchDecision, FirstRunNameNoCodePageNameCanHoldIsRefusedAndNothingWritten) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // With neither a fitting name nor a short one, the user gets a warning that differs from the
    // usual "not started" one. The exit code is 1, as for other runs that start nothing, and not
    // the 2 of a reported error.
    fake().DialogNameNotInCodePage = true;
    EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile),
                             std::string("warning:") + kNameNotHeldWarning, "end:1"}));
    EXPECT_FALSE(fake().Has(kPathFile)) << "the next run asks again";
}

// A row makes one stage of the write fail: creating, writing or putting the file in place. Codes
// left out of a row stay 0, which lets that stage succeed. Report is the whole event expected for
// the box. Two tests share the rows, one with no path file beforehand and one with an old file to
// preserve.
struct WriteFault {
    const char* Name;
    uint32_t CreateError = 0, WriteError = 0, PutInPlaceError = 0;
    const char* Report;
};

// Codes 3 and 5 have texts of their own; 112 and 32 show the number in "I/O error". The last row
// fails after creating and writing have succeeded, so it is the one that shows whether finished
// but unplaced data is cleared away.
const WriteFault kWriteFaults[] = {
    {.Name = "folder missing", .CreateError = 3, .Report = "error:Invalid filename"},
    {.Name = "access denied", .CreateError = 5, .Report = "error:File access denied"},
    {.Name = "disk full while writing", .WriteError = 112, .Report = "error:I/O error 112"},
    {.Name = "path file held by another program", .PutInPlaceError = 32, .Report = "error:I/O error 32"},
};

TEST_F(LaunchDecision, FirstRunWriteErrorsAreReportedAndLeaveNoFile) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    for (const WriteFault& c : kWriteFaults) {
        SetUp();
        fake().DialogAnswer = kModule;
        fake().CreateForWriteError = c.CreateError;
        fake().WriteError = c.WriteError;
        fake().PutInPlaceError = c.PutInPlaceError;
        EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), c.Report, "end:2"})) << c.Name;
        // A count of one rules out a path file and also any leftover under another name, which a
        // lookup of the path file alone would not notice.
        EXPECT_EQ(fake().Entries.size(), 1u) << c.Name << ": only the folder is there";
    }
}

// An older launcher counts a path file dated outside the DOS dates as missing
// and asks again; a write that then fails must not cost the file that was there.
TEST_F(LaunchDecision, AFailedWriteOverAPathFileTheOlderTestMissesLeavesItAsItWas) {
    // DOS dates run from 1980 to 2107, so the year 2150 makes this profile's test miss a file that
    // is there. The run therefore goes through the first-run warning and the dialog, although the
    // path file exists.
    const Profile& grunvadel = ProfileOf(ProfileId::LaunchGrunvadel);
    const char pathFile[] = "C:\\zandolir\\CaminhoGrunvadel.txt";
    const std::string old = "S:\\old\\Grunvadel.exe\r\n";
    for (const WriteFault& c : kWriteFaults) {
        SetUp();
        fake().AddFile(pathFile, old, 2150);
        fake().DialogAnswer = kModule;
        fake().CreateForWriteError = c.CreateError;
        fake().WriteError = c.WriteError;
        fake().PutInPlaceError = c.PutInPlaceError;
        EXPECT_EQ(Run(grunvadel), (Events{FirstRun(grunvadel), Dialog(grunvadel), c.Report, "end:2"}))
            << c.Name;
        EXPECT_EQ(fake().Entries[pathFile].Bytes, old) << c.Name;
        // The year is compared as well as the bytes, so the old file must keep its date and not
        // only its contents.
        EXPECT_EQ(fake().Entries[pathFile].LocalYear, 2150) << c.Name;
        EXPECT_EQ(fake().Entries.size(), 2u) << c.Name << ": the folder and the path file, nothing else";
    }
}

TEST_F(LaunchDecision, FirstRunDialogThatCannotRunIsReportedAndWritesNothing) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // An answer is set although the dialog fails, so that a launcher which went on to use it would
    // be caught by the path file it wrote.
    fake().DialogAnswer = kModule;
    fake().DialogFailure = 12291;  // the chosen name did not fit the dialog's buffer
    ByteString report;
    ASSERT_TRUE(BuildDialogFailedError(12291, report));
    EXPECT_EQ(Run(),
              (Events{FirstRun(profile), Dialog(profile), std::string("error:") + report.CStr(), "end:2"}));
    EXPECT_FALSE(fake().Has(kPathFile));
}

TEST_F(LaunchDecision, AFolderWithThePathFilesNameIsAFirstRunWhoseWriteIsDenied) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    // No error code is set: the refusal has to come from the folder that holds the name. The
    // folder does not count as a path file, so the user is asked first and the write fails only
    // afterwards.
    fake().AddFolder(kPathFile);
    fake().DialogAnswer = kModule;
    EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), "error:File access denied", "end:2"}));
    EXPECT_TRUE(fake().Entries[kPathFile].Directory);
}

TEST_F(LaunchDecision, APathFileThatCannotBeReadIsReported) {
    fake().AddFile(kPathFile, std::string(kModule) + "\r\n");
    // The file is found and only opening it fails, so this is not a first run: no question is
    // asked and no dialog opens. A reported error ends with 2, a run that merely found nothing to
    // start with 1.
    fake().OpenForReadError = 32;
    EXPECT_EQ(Run(), (Events{"error:I/O error 32", "end:2"}));
}

TEST_F(LaunchDecision, TheFolderIsCreatedWhenMissingAndItsFailureIsLeftToTheWrite) {
    // This second reset takes away the folder that SetUp had added. The failure to create it shows
    // no box of its own; the user hears of it through the write that fails later.
    FakeShell::Reset();
    fake().FolderCreatable = false;
    fake().DialogAnswer = kModule;
    fake().CreateForWriteError = 3;  // what the system says with the folder missing
    Events met = Run();
    // The full list is read because Met() leaves folder creation out. It must be the first event,
    // before any question to the user.
    EXPECT_EQ(fake().Events.front(), "mkdir:c:\\zandolir");
    EXPECT_EQ(met.back(), "end:2");
    EXPECT_EQ(met[met.size() - 2], "error:Invalid filename");
}

TEST_F(LaunchDecision, OlderGenerationTestsTheModulesTimeToo) {
    const Profile& grunvadel = ProfileOf(ProfileId::LaunchGrunvadel);
    fake().AddFile("C:\\zandolir\\CaminhoGrunvadel.txt", std::string(kModule) + "\r\n");
    // The path file has an ordinary date and is read; only the module's year is out of range. The
    // module exists, yet this profile treats it as missing and warns.
    fake().AddFile(kModule, "MZ", 2150);
    EXPECT_EQ(Run(grunvadel), (Events{NotStarted(), "end:1"}));
}

TEST_F(LaunchDecision, EachProfileUsesItsOwnPathFile) {
    for (const Profile& profile : kProfiles) {
        SetUp();
        // Only this profile's path file is present, so a launcher that looked for another one
        // would end in a first run and its last event would not be the start.
        fake().AddFile(profile.PathFileName, std::string(kModule) + "\r\n");
        fake().AddFile(kModule, "MZ");
        EXPECT_EQ(Run(profile).back(), std::string("start:") + kModule) << profile.Deliverable;
        EXPECT_STREQ(ArquivoCaminho.CStr(), profile.PathFileName);
    }
}

// A module path whose file test may wait on a server: the task-bar button is
// made and shown while that test runs; on a local fixed drive the module
// starts first.
struct WhereTheModuleIs {
    const char* Name;
    std::string Module;
    std::set<std::string> DrivesAway;  // roots that are not fixed drives here
    bool SignOfLife;
};

// The UNC rows list no drives, so the two leading slashes of either kind must be enough by
// themselves. The "S:" row lists "N:\" as away to show that only the module's own drive counts.
// The set compares with case, so the "n:" row gives its root in lower case.
const WhereTheModuleIs kWhere[] = {
    {"UNC, which Wine calls a fixed drive", "\\\\servidor\\modulos\\Tavrelin.exe", {}, true},
    {"UNC with forward slashes", "//servidor/modulos/Tavrelin.exe", {}, true},
    {"mapped network drive", "N:\\app\\Tavrelin.exe", {"N:\\"}, true},
    {"lower-case drive letter", "n:\\app\\Tavrelin.exe", {"n:\\"}, true},
    {"local fixed drive", "S:\\app\\Tavrelin.exe", {"N:\\"}, false},
    {"relative, current folder on a network drive", "app\\Tavrelin.exe", {""}, true},
    {"rooted, current folder on a network drive", "\\app\\Tavrelin.exe", {""}, true},
    {"relative, current folder on a fixed drive", "app\\Tavrelin.exe", {"N:\\"}, false},
};

TEST_F(LaunchDecision, SignOfLifeDuringAFileTestThatMayWaitOnAServer) {
    for (const WhereTheModuleIs& c : kWhere) {
        for (const Profile* profile :
             {&ProfileOf(ProfileId::LaunchTavrelin), &ProfileOf(ProfileId::LaunchGrunvadel)}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + profile->Deliverable);
            SetUp();
            fake().DrivesAwayFromThisMachine = c.DrivesAway;
            fake().AddFile(profile->PathFileName, c.Module + "\r\n");
            fake().AddFile(c.Module, "MZ");
            // The fake logs lookups only for names listed here; without this the order of sign and
            // test could not be checked.
            fake().LookupsLogged = {c.Module};
            Events met = Run(*profile);
            Events expected{"end:0", "start:" + c.Module};
            if (c.SignOfLife) expected.insert(expected.begin(), "sign of life");
            EXPECT_EQ(met, expected);
            const Events& all = fake().Events;
            auto test = std::find(all.begin(), all.end(), "lookup:" + c.Module);
            auto sign = std::find(all.begin(), all.end(), "sign of life");
            // This must hold before the comparison below: had the test not run, its iterator would
            // be the end of the list and any sign of life would pass as earlier. A missing sign
            // needs no such check, since the end is not less than the position of the test.
            ASSERT_NE(test, all.end()) << "the module was not tested";
            if (c.SignOfLife) {
                EXPECT_LT(sign, test) << "the file test ran without the sign of life";
            }
        }
    }
}

TEST_F(LaunchDecision, ServerThatIsOffShowsTheSignOfLifeThenTheWarning) {
    const std::string module = "\\\\servidor\\morto\\Tavrelin.exe";
    // The module is not added to the fake, so its lookup fails. The sign of life comes all the
    // same, because the path alone shows that the test may wait.
    fake().AddFile(kPathFile, module + "\r\n");
    EXPECT_EQ(Run(), (Events{"sign of life", NotStarted(), "end:1"}));
}

// Closed while the file test waited on the server: nothing started, no box,
// nothing written, exit code 1, whether the server then answers that the
// module is there or not.
TEST_F(LaunchDecision, ClosedDuringTheWaitStartsNothingAndSaysNothing) {
    const std::string module = "\\\\servidor\\modulos\\Tavrelin.exe";
    for (bool moduleThere : {true, false}) {
        for (const Profile* profile :
             {&ProfileOf(ProfileId::LaunchTavrelin), &ProfileOf(ProfileId::LaunchGrunvadel)}) {
            SCOPED_TRACE(std::string(profile->Deliverable) +
                         (moduleThere ? ", module there" : ", no module"));
            SetUp();
            fake().AddFile(profile->PathFileName, module + "\r\n");
            if (moduleThere) fake().AddFile(module, "MZ");
            // The fake logs the close while the test runs and still lets the test answer. The
            // lookup must therefore appear in the log, while its answer, found or not, must lead
            // neither to a start nor to a box.
            fake().ClosedDuringTheWait = true;
            fake().LookupsLogged = {module};
            auto before = fake().Entries;
            EXPECT_EQ(Run(*profile), (Events{"sign of life", "closed", "end:1"}));
            EXPECT_NE(std::find(fake().Events.begin(), fake().Events.end(), "lookup:" + module),
                      fake().Events.end())
                << "the module was not tested";
            EXPECT_EQ(fake().Entries.size(), before.size());
            EXPECT_EQ(fake().Entries[profile->PathFileName].Bytes, module + "\r\n");
        }
    }
}

// ---- One wait on a server per launcher and session ----------------------------

const Profile* const kBothGenerations[] = {&ProfileOf(ProfileId::LaunchTavrelin),
                                           &ProfileOf(ProfileId::LaunchGrunvadel)};

// Each launcher holds its own wait, named after its row, from before the
// sign of life until its file test has answered, and gives it back before it
// starts the module or shows a box; whatever the answer, or a close.
TEST_F(LaunchDecision, AWaitOnAServerIsHeldUnderTheLaunchersOwnNameUntilTheTestAnswers) {
    const std::string module = "\\\\servidor\\modulos\\Tavrelin.exe";
    // After is compared as a prefix with the event directly behind "wait given back:". For a
    // missing module that event is the log entry, so the wait is already over when the warning's
    // box, which may stay open for long, appears.
    const struct {
        const char* Name;
        bool ModuleThere;
        bool Closed;
        const char* After;  // what follows the wait given back
    } ends[] = {
        {"module there", true, false, "end:0"},
        {"module missing", false, false, "log:"},  // the warning's event, then the box
        {"closed during the wait", true, true, "end:1"},
    };
    for (const Profile& profile : kProfiles) {
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(profile.Deliverable) + ", " + end.Name);
            SetUp();
            fake().AddFile(profile.PathFileName, module + "\r\n");
            if (end.ModuleThere) fake().AddFile(module, "MZ");
            fake().ClosedDuringTheWait = end.Closed;
            fake().LookupsLogged = {module};
            Run(profile);
            const Events& all = fake().Events;
            auto claimed =
                std::find(all.begin(), all.end(), std::string("wait claimed:") + profile.Deliverable);
            auto test = std::find(all.begin(), all.end(), "lookup:" + module);
            auto givenBack =
                std::find(all.begin(), all.end(), std::string("wait given back:") + profile.Deliverable);
            ASSERT_NE(claimed, all.end()) << "no wait claimed under the launcher's name";
            ASSERT_NE(givenBack, all.end()) << "the wait was not given back";
            EXPECT_LT(claimed, std::find(all.begin(), all.end(), "sign of life"));
            EXPECT_LT(claimed, test);
            EXPECT_LT(test, givenBack);
            // The next line reads the event after the wait given back, so there must be one.
            ASSERT_NE(givenBack + 1, all.end());
            EXPECT_EQ(givenBack[1].rfind(end.After, 0), 0u) << givenBack[1];
            // One claim per run is expected; a second one would show the launcher taking its wait
            // again after the test has answered.
            EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                    [](const std::string& e) { return e.rfind("wait claimed:", 0) == 0; }),
                      1);
        }
    }
}

// A second start of the launcher, while the first waits on its server: the
// first comes to the front, and this one ends with 1, showing nothing, testing
// nothing, writing and logging nothing, whether the module is there or not.
TEST_F(LaunchDecision, AnotherStartWaitingOnItsServerIsBroughtForwardAndThisOneEndsUnseen) {
    const struct {
        const char* Name;
        std::string Module;
        std::set<std::string> DrivesAway;
    } where[] = {
        {"UNC", "\\\\servidor\\morto\\Tavrelin.exe", {}},
        {"mapped network drive", "N:\\Tavrelin.exe", {"N:\\"}},
    };
    for (const auto& c : where) {
        for (bool moduleThere : {true, false}) {
            for (const Profile* profile : kBothGenerations) {
                SCOPED_TRACE(std::string(c.Name) + ", " + profile->Deliverable +
                             (moduleThere ? ", module there" : ", no module"));
                SetUp();
                fake().DrivesAwayFromThisMachine = c.DrivesAway;
                fake().AddFile(profile->PathFileName, c.Module + "\r\n");
                if (moduleThere) fake().AddFile(c.Module, "MZ");
                fake().AnotherStartWaits = true;
                fake().LookupsLogged = {c.Module};
                auto before = fake().Entries;
                EXPECT_EQ(Run(*profile),
                          (Events{std::string("forward:") + profile->Deliverable, "end unseen:1"}));
                for (const std::string& event : fake().Events)
                    EXPECT_NE(event.rfind("lookup:", 0), 0u) << "the module was tested: " << event;
                // Comparing with an empty list, instead of asking whether it is empty, makes a
                // failure print the events that were logged.
                EXPECT_EQ(fake().Logged, std::vector<LoggedEvent>{});
                EXPECT_EQ(fake().Entries.size(), before.size());
                EXPECT_EQ(fake().Entries[profile->PathFileName].Bytes, c.Module + "\r\n");
            }
        }
    }
}

// The local fixed drive's start neither claims nor looks at a wait: it starts
// the module as fast as ever, another start waiting on a server or not.
TEST_F(LaunchDecision, AModuleOnALocalFixedDriveStartsWhateverWaitsElsewhere) {
    for (bool anotherWaits : {false, true}) {
        SCOPED_TRACE(anotherWaits ? "another start waits" : "none waits");
        SetUp();
        fake().AddFile(kPathFile, std::string(kModule) + "\r\n");
        fake().AddFile(kModule, "MZ");
        fake().AnotherStartWaits = anotherWaits;
        EXPECT_EQ(Run(), (Events{"end:0", std::string("start:") + kModule}));
        // The prefix covers a claim, a return and a mere look, so none of the three may happen on
        // this path.
        for (const std::string& event : fake().Events) EXPECT_NE(event.rfind("wait ", 0), 0u) << event;
    }
}

// Started minimised, the launcher decides once restored; while another start
// of it waits on its server it gives way at once instead, before reading
// anything. Otherwise it only looks, holding nothing while it sits in the
// task bar.
TEST_F(LaunchDecision, StartedMinimisedItGivesWayAtOnceToAStartThatWaits) {
    for (const Profile* profile : kBothGenerations) {
        for (bool anotherWaits : {false, true}) {
            SCOPED_TRACE(std::string(profile->Deliverable) +
                         (anotherWaits ? ", another waits" : ", none waits"));
            SetUp();
            fake().AddFile(profile->PathFileName, "\\\\servidor\\morto\\Tavrelin.exe\r\n");
            fake().AnotherStartWaits = anotherWaits;
            // The path file's own name is watched, so the loop at the end proves that nothing was
            // read, not even the path that would tell whether a server is involved.
            fake().LookupsLogged = {profile->PathFileName};
            // The form is driven by hand because Run would call the show handler, which makes the
            // decision. With no other start waiting, the expected list stays empty: the launcher
            // does nothing visible until it is restored.
            TFrmChama form(*profile);
            form.FormCreate(&form);
            form.FormStartMinimised(&form);
            Events expected;
            if (anotherWaits) expected = {std::string("forward:") + profile->Deliverable, "end unseen:1"};
            EXPECT_EQ(Met(), expected);
            const Events& all = fake().Events;
            EXPECT_NE(
                std::find(all.begin(), all.end(), std::string("wait looked at:") + profile->Deliverable),
                all.end())
                << "the launcher did not look at its wait";
            // Not even for a moment: a start meanwhile would take it for a
            // waiting one and give way to a launcher that sits minimised.
            EXPECT_EQ(std::find(all.begin(), all.end(), std::string("wait claimed:") + profile->Deliverable),
                      all.end())
                << "a wait claimed by a launcher that only had to look";
            for (const std::string& event : all) EXPECT_NE(event.rfind("lookup:", 0), 0u) << event;
        }
    }
}

// The file test on a thread of its own reads its own copy of the module's
// name, whole, however long.
TEST_F(LaunchDecision, TheTestAsideSeesTheWholeName) {
    // The share part has 19 characters and ".exe" has 4, so 236 letters give a name of 259
    // characters and 237 give one of 260. Windows' classic limit of 260 includes the closing NUL,
    // which makes 259 the longest name that resolves. The longer file is in the fake too, yet must
    // count as not found.
    const std::string share = "\\\\servidor\\modulos\\";
    const std::string longest = share + std::string(259 - share.size() - 4, 'a') + ".exe";
    const std::string tooLong = share + std::string(260 - share.size() - 4, 'a') + ".exe";
    const struct {
        std::string Module;
        Events Met;
    } cases[] = {
        {longest, {"sign of life", "end:0", "start:" + longest}},
        {tooLong, {"sign of life", NotStarted(), "end:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Module.size());
        SetUp();
        fake().AddFile(kPathFile, c.Module + "\r\n");
        fake().AddFile(c.Module, "MZ");
        EXPECT_EQ(Run(), c.Met);
    }
}

TEST_F(LaunchDecision, NoDriveIsAskedAboutForAnEmptyPath) {
    fake().AddFile(kPathFile, "\r\n");
    EXPECT_EQ(Run(), (Events{NotStarted(), "end:1"}));
    // An empty path has no root, and the fake's "" means the current folder's drive, so a question
    // here would be about a drive the path does not name. Run leaves drive questions out, hence
    // the look at the full list.
    for (const std::string& event : fake().Events) EXPECT_NE(event.rfind("drive:", 0), 0u) << event;
}

// ---- The Application log ------------------------------------------------------

// The inserts, written out: the labels are what IT reads where the log's
// viewer has no message for the event.
const std::string kLauncherInsert = "Inicializador: LaunchTavrelin";
const std::string kPathFileInsert = std::string("Arquivo de caminho: ") + kPathFile;
std::string ModuleInsert(const std::string& path) {
    // The literal is split because a hex escape takes in every hex digit that follows: the "d" of
    // "dulo" would become part of the escape. CodeInsert splits its text for the same reason. The
    // inserts with "\xE3o" need no split, as "o" is not a hex digit.
    return "Caminho do m\xF3"
           "dulo: " +
           path;
}
std::string CodeInsert(uint32_t code) {
    return "C\xF3"
           "digo do sistema: " +
           std::to_string(code);
}
std::string ShownInsert(const std::string& text) { return "Mensagem mostrada: " + text; }
// Turns an expected box event into the insert that quotes it. The cut is at the first colon, so
// "warning:a: b" gives "a: b" and colons within the text survive.
std::string Shown(const std::string& met) { return ShownInsert(met.substr(met.find(':') + 1)); }

constexpr int kError = 1, kWarning = 2, kInformation = 4;

// Arrange is a plain function pointer, so the lambdas in the table cannot capture anything. They
// work with the fake they are given and with constants at namespace scope.
struct LoggedFailure {
    const char* Name;
    void (*Arrange)(FakeShell&);
    LoggedEvent Expected;
};

const std::string kDeadModule = "\\\\servidor\\morto\\Tavrelin.exe";

// The expected inserts keep a fixed order: launcher, path file, then what is particular to the
// event, and last the text of the box. The test that walks these rows relies on that last place.
// The rows are built in a function because one of them needs a dialog error text made at run time.
std::vector<LoggedFailure> LoggedFailures() {
    ByteString dialogError;
    BuildDialogFailedError(12291, dialogError);
    return {
        {"module on a server that is off",
         [](FakeShell& f) {
             f.AddFile(kPathFile, kDeadModule + "\r\n");
             f.LookupErrors[kDeadModule] = 53;
         },
         {kWarning,
          1,
          {kLauncherInsert, kPathFileInsert, ModuleInsert(kDeadModule), CodeInsert(53),
           Shown(NotStarted())}}},
        {"path names a folder: the system found it, no code",
         [](FakeShell& f) {
             f.AddFile(kPathFile, "S:\\app\r\n");
             f.AddFolder("S:\\app");
         },
         {kWarning,
          1,
          {kLauncherInsert, kPathFileInsert, ModuleInsert("S:\\app"), CodeInsert(0), Shown(NotStarted())}}},
        {"start refused",
         [](FakeShell& f) {
             f.AddFile(kPathFile, std::string(kModule) + "\r\n");
             f.AddFile(kModule, "not a program");
             f.StartSucceeds = false;
             f.StartError = 193;
         },
         {kError,
          2,
          {kLauncherInsert, kPathFileInsert, ModuleInsert(kModule), CodeInsert(193), Shown(NotStarted())}}},
        {"path file unreadable",
         [](FakeShell& f) {
             f.AddFile(kPathFile, std::string(kModule) + "\r\n");
             f.OpenForReadError = 32;
         },
         {kError,
          3,
          {kLauncherInsert, kPathFileInsert, "Opera\xE7\xE3o: leitura", CodeInsert(32),
           ShownInsert("I/O error 32")}}},
        {"path file unwritable",
         [](FakeShell& f) {
             // No path file is added, so this is a first run; the user chooses a module and the
             // failure comes when the choice is stored.
             f.DialogAnswer = kModule;
             f.CreateForWriteError = 5;
         },
         {kError,
          4,
          {kLauncherInsert, kPathFileInsert, "Opera\xE7\xE3o: grava\xE7\xE3o", CodeInsert(5),
           ShownInsert("File access denied")}}},
        {"dialog that cannot run",
         [](FakeShell& f) { f.DialogFailure = 12291; },
         {kError, 5, {kLauncherInsert, kPathFileInsert, CodeInsert(12291), ShownInsert(dialogError.CStr())}}},
        {"first run that stored a path",
         [](FakeShell& f) { f.DialogAnswer = kModule; },
         {kInformation,
          6,
          {kLauncherInsert, kPathFileInsert, ModuleInsert(kModule), ShownInsert(kReopenNotice)}}},
        {"chosen name the code page cannot hold",
         [](FakeShell& f) { f.DialogNameNotInCodePage = true; },
         {kWarning, 7, {kLauncherInsert, kPathFileInsert, ShownInsert(kNameNotHeldWarning)}}},
        {"first run with nothing chosen",
         [](FakeShell&) {},
         {kWarning, 8, {kLauncherInsert, kPathFileInsert, Shown(NotStarted())}}},
    };
}

TEST_F(LaunchDecision, EachFailureTheUserSeesIsLoggedOnceJustBeforeItsBox) {
    for (const LoggedFailure& c : LoggedFailures()) {
        SCOPED_TRACE(c.Name);
        SetUp();
        c.Arrange(fake());
        Run();
        // Comparing the whole list also proves that nothing else was logged. In the first-run
        // cases the opening warning is a box too, but it gets no event.
        ASSERT_EQ(fake().Logged, std::vector<LoggedEvent>{c.Expected});
        std::vector<std::string> met;
        // Only log entries and boxes are kept, so the entry after the log must be its box even if
        // end requests or lookups lie between. With nothing chosen the list is the first-run
        // warning, "log:8", then the "not started" warning, and the last is the one compared with
        // the event's final insert.
        for (const std::string& event : fake().Events)
            if (event.rfind("log:", 0) == 0 || event.rfind("warning:", 0) == 0 ||
                event.rfind("error:", 0) == 0 || event.rfind("notice:", 0) == 0)
                met.push_back(event);
        auto logged = std::find(met.begin(), met.end(), "log:" + std::to_string(c.Expected.Id));
        ASSERT_NE(logged, met.end());
        ASSERT_NE(logged + 1, met.end()) << "no box after the event";
        EXPECT_EQ(ShownInsert((logged + 1)->substr((logged + 1)->find(':') + 1)), c.Expected.Inserts.back())
            << "the event names the box that follows it";
    }
}

TEST_F(LaunchDecision, AStartThatWorksLogsNothing) {
    for (const Profile* profile :
         {&ProfileOf(ProfileId::LaunchTavrelin), &ProfileOf(ProfileId::LaunchGrunvadel)}) {
        SetUp();
        fake().AddFile(profile->PathFileName, std::string(kModule) + "\r\n");
        fake().AddFile(kModule, "MZ");
        EXPECT_EQ(Run(*profile).back(), std::string("start:") + kModule);
        // The log is checked separately because log entries are left out of the list Run returns.
        EXPECT_TRUE(fake().Logged.empty()) << profile->Deliverable;
    }
}

TEST_F(LaunchDecision, OlderGenerationLogsTheSearchsCode) {
    const Profile& grunvadel = ProfileOf(ProfileId::LaunchGrunvadel);
    fake().AddFile(grunvadel.PathFileName, kDeadModule + "\r\n");
    fake().LookupErrors[kDeadModule] = 67;
    Run(grunvadel);
    // The size is asserted first because the lines below index into the list. In event 1 the
    // fourth insert, index 3, holds the system's code.
    ASSERT_EQ(fake().Logged.size(), 1u);
    EXPECT_EQ(fake().Logged[0].Id, 1u);
    EXPECT_EQ(fake().Logged[0].Inserts[0], "Inicializador: LaunchGrunvadel");
    EXPECT_EQ(fake().Logged[0].Inserts[3], CodeInsert(67));
}

// Windows that cannot be made are found by the first box that needs them:
// that failure is logged and reported first, the box's own after it. The sign
// of life, which makes them too, reports nothing: a box there would hold the
// start.
TEST_F(LaunchDecision, WindowsThatCannotBeMadeAreLoggedJustBeforeTheirBox) {
    // Reported tells whether the failure to make windows gets a box and an event of its own. It
    // does when the warning is the first thing to need them, and does not when the sign of life
    // has already tried.
    struct Case {
        const char* Name;
        std::string Module;
        uint32_t LookupError;
        bool Reported;
    };
    const Case cases[] = {
        {"a module on a fixed drive", kModule, 3, true},
        {"a module on a server, beside the sign of life", kDeadModule, 53, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        fake().AddFile(kPathFile, c.Module + "\r\n");
        fake().LookupErrors[c.Module] = c.LookupError;
        fake().WindowsFailure = 1400;
        Events expected = {NotStarted(), "end:1"};
        if (c.Reported) expected.insert(expected.begin(), std::string("error:") + kWindowsFailedError);
        else expected.insert(expected.begin(), "sign of life");
        EXPECT_EQ(Run(), expected);
        // The warning's event is logged before its box is tried, and only that box finds the
        // windows missing. The log therefore has event 1 and then event 9, while the user meets
        // the boxes the other way round: the windows error first, then the warning.
        std::vector<LoggedEvent> logged = {
            {kWarning,
             1,
             {kLauncherInsert, kPathFileInsert, ModuleInsert(c.Module), CodeInsert(c.LookupError),
              Shown(NotStarted())}},
        };
        if (c.Reported)
            logged.push_back(
                {kError,
                 9,
                 {kLauncherInsert, kPathFileInsert, CodeInsert(1400), ShownInsert(kWindowsFailedError)}});
        EXPECT_EQ(fake().Logged, logged);
        std::vector<std::string> met;
        for (const std::string& event : fake().Events)
            if (event.rfind("log:", 0) == 0 || event.rfind("error:", 0) == 0) met.push_back(event);
        // The warning box is left out of this list, so what is checked is that both events precede
        // the error box and that event 9 comes directly before it.
        std::vector<std::string> order = {"log:1"};
        if (c.Reported) order = {"log:1", "log:9", std::string("error:") + kWindowsFailedError};
        EXPECT_EQ(met, order);
    }
}

}  // namespace
