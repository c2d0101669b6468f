// Runs of the real launchers with the module on a file server, as the users
// have it: shares of the test file server (tests/fileserver/fileserver.py),
// reached as \\servidor\<share> and as the mapped drives M: and N:, on or off. And who
// has the front after a start: the module, not the launcher's flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "shell/application.h"
#include "tests/e2e/fixture.h"

namespace {

using namespace e2e;

// The server's own folders, as Wine sees them through Z:.
const std::string kServerState = FILE_SERVER_STATE;
const std::string kServer = "\\\\servidor\\";

std::string Backing(const std::string& share) { return kServerState + "\\backing\\" + share; }

// How many lookups the share has been asked since the server started.
long Lookups(const std::string& share) {
    std::optional<std::string> count = ReadBytes(kServerState + "\\counts\\" + share);
    return count ? std::strtol(count->c_str(), nullptr, 10) : -1;
}

// How many of them the share has not answered yet.
long Unanswered(const std::string& share) {
    std::optional<std::string> count = ReadBytes(kServerState + "\\waiting\\" + share);
    return count ? std::strtol(count->c_str(), nullptr, 10) : -1;
}

class ServerShares : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        EmptyShares();
    }
    void TearDown() override {
        LauncherTest::TearDown();
        EmptyShares();
    }

    // Through the server's own disk, not through the shares.
    static void EmptyShares() {
        for (const char* share : {"modulos", "lento", "morto", "rede"})
            for (const std::string& name : NamesIn(Backing(share)))
                EXPECT_TRUE(RemoveTree(Backing(share) + "\\" + name)) << name;
    }

    // The task-bar button, the application window once visible; nullptr if it
    // never is.
    static HWND WaitForButton(Process& run) {
        std::optional<Window> button = run.WaitForWindow("TApplication");
        return button ? button->Handle : nullptr;
    }
};

// A share that is on: the module starts, with its path as the command line.
struct OnAShare {
    const Profile& Launcher;
    std::string Share;  // modulos answers at once, lento after 50 ms a lookup
};

const OnAShare kOnAShare[] = {
    {Tavrelin(), "modulos"},
    {Tavrelin(), "lento"},
    // The older generation tests the module by a search.
    {Grunvadel(), "modulos"},
    {Grunvadel(), "lento"},
};

TEST_F(ServerShares, ConfiguredStartsTheModuleOnAShareThatIsOn) {
    for (const OnAShare& c : kOnAShare) {
        SCOPED_TRACE(std::string(c.Launcher.Deliverable) + " on " + c.Share);
        SetUp();
        const std::string module = kServer + c.Share + "\\Tavrelin.exe";
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), Backing(c.Share) + "\\Tavrelin.exe"));
        Configure(c.Launcher, module + "\r\n");

        long before = Lookups(c.Share);
        Process run(LauncherPath(c.Launcher.Deliverable), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        std::vector<Window> shown;
        EXPECT_EQ(run.WaitForExit(kPatience, &shown), 0u);
        for (const Window& window : shown) EXPECT_NE(window.ClassName, "#32770") << window.Text;
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_EQ(ProbeLog(module), std::vector<std::string>{StartedAsUserWould(module)});
        EXPECT_EQ(ReadBytes(c.Launcher.PathFileName), module + "\r\n");
        std::optional<std::vector<LoggedEvent>> logged = run.LoggedEvents();
        ASSERT_TRUE(logged) << "no report of the Application log: run through scripts/wine-run.sh";
        EXPECT_EQ(*logged, std::vector<LoggedEvent>{}) << "a start that worked logged an event";
        std::printf("[ lookups  ] %s on %s: %ld (the launcher and the module's start and log)\n",
                    c.Launcher.Deliverable, c.Share.c_str(), Lookups(c.Share) - before);
    }
}

// A share's state ("on <ms>", "off <ms>", "hold off <ms>") for as long as this
// lives; then as it was.
class ShareState {
public:
    ShareState(const std::string& share, const std::string& state)
        : control_(kServerState + "\\control\\" + share), was_(ReadBytes(control_).value_or("on 0\n")) {
        EXPECT_TRUE(WriteBytes(control_, state + "\n")) << control_;
    }
    ~ShareState() { EXPECT_TRUE(WriteBytes(control_, was_)) << control_; }
    ShareState(const ShareState&) = delete;
    ShareState& operator=(const ShareState&) = delete;

private:
    std::string control_;
    std::string was_;
};

// A server that is off: the task-bar button shows while the launcher waits
// on it, then the not-started warning; exit 1, nothing written anywhere.
struct ServerOff {
    const char* Name;
    const Profile& Launcher;
    std::string Share;
    std::string Module;
    // The code of the failed test: Wine gives 31 (ERROR_GEN_FAILURE) for a host
    // that is down; which code Windows gives (53, ERROR_BAD_NETPATH?) is
    // unverified here.
    DWORD Code;
};

const ServerOff kServerOff[] = {
    {"UNC path", Tavrelin(), "morto", kServer + "morto\\Tavrelin.exe", 31},
    {"UNC path, older generation", Grunvadel(), "morto", kServer + "morto\\Tavrelin.exe", 31},
    // N: is mapped to the share rede, switched off for this run only: Wine
    // looks at every drive when a process starts, so a dead drive slows every
    // start, the launcher's included.
    {"mapped drive", Tavrelin(), "rede", "N:\\Tavrelin.exe", 31},
};

TEST_F(ServerShares, ServerThatIsOffShowsTheTaskBarButtonWhileItWaitsThenWarns) {
    for (const ServerOff& c : kServerOff) {
        SCOPED_TRACE(std::string(c.Name) + ", " + c.Launcher.Deliverable);
        SetUp();
        // The program is there on the server's disk: only the server is off.
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), Backing(c.Share) + "\\Tavrelin.exe"));
        Configure(c.Launcher, c.Module + "\r\n");
        ShareState off(c.Share, "off 400");
        // The server answers no lookup of the file test until the test has
        // seen the button, however busy the machine: the order is the
        // server's and the window's, not a matter of time.
        std::optional<ShareState> held(std::in_place, c.Share, "hold off 400");

        long before = Lookups(c.Share);
        DWORD start = GetTickCount();
        Process run(LauncherPath(c.Launcher.Deliverable), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        HWND application = WaitForButton(run);
        DWORD toButton = GetTickCount() - start;
        ASSERT_NE(application, nullptr) << "no task-bar button while the server held the file test's lookups";
        DWORD since = GetTickCount();
        while (Unanswered(c.Share) < 1 && run.Running() && GetTickCount() - since < kPatience) Sleep(10);
        // The button is up while the file test waits on a lookup.
        EXPECT_GE(Unanswered(c.Share), 1) << "the file test asked the server nothing";
        EXPECT_TRUE(IsWindowVisible(application)) << "the button went while the file test waited";
        long atButton = Lookups(c.Share);
        for (const Window& window : run.VisibleWindows())
            EXPECT_NE(window.ClassName, "#32770") << "a box came with the button: " << window.Text;
        held.reset();  // the server answers: off

        std::optional<Box> warning = WaitForBox(run);
        DWORD toWarning = GetTickCount() - start;
        long atWarning = Lookups(c.Share);
        ExpectWarning(warning, NotStartedWarning(), application);
        // The button was up while the file test still waited on the server.
        EXPECT_GT(atWarning, atButton) << "every lookup was over before the button showed";
        if (warning) Acknowledge(*warning);
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        // The code is the one the file test met on its own thread, not the
        // main thread's.
        std::optional<std::vector<LoggedEvent>> logged = run.LoggedEvents();
        ASSERT_TRUE(logged) << "no report of the Application log: run through scripts/wine-run.sh";
        ExpectLogged(*logged,
                     {{kLogWarning,
                       1,
                       {LauncherInsert(c.Launcher.Deliverable), PathFileInsert(c.Launcher.PathFileName),
                        ModuleInsert(c.Module), CodeInsert(c.Code), ShownInsert(NotStartedWarning())}}});
        EXPECT_EQ(ReadBytes(c.Launcher.PathFileName), c.Module + "\r\n");
        EXPECT_EQ(NamesIn(kFolder),
                  std::vector<std::string>{std::string(c.Launcher.PathFileName).substr(kFolder.size() + 1)});
        EXPECT_EQ(NamesIn(Backing(c.Share)), std::vector<std::string>{"Tavrelin.exe"});
        std::printf(
            "[ server   ] %s, %s: button after %lu ms (%ld lookups), warning after %lu ms (%ld lookups)\n",
            c.Name, c.Launcher.Deliverable, toButton, atButton - before, toWarning, atWarning - before);
    }
}

// A server whose every lookup waits 3 s and then fails as a host that is down:
// Wine looks a name up several times, so the launcher's file test waits on it
// for some 20 s.
const char kSlowDeadServer[] = "off 3000";

// The module on the slow dead server, its program there on the server's disk;
// the run started and its task-bar button shown.
class WaitOnADeadServer : public ServerShares {
protected:
    const std::string module_ = kServer + "morto\\Tavrelin.exe";
    const std::string probeLog_ = Backing("morto") + "\\Tavrelin.exe.log";

    void Prepare() {
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), Backing("morto") + "\\Tavrelin.exe"));
        Configure(Tavrelin(), module_ + "\r\n");
    }
    // The wait is still on: the run has neither ended nor shown a box.
    static void ExpectStillWaiting(Process& run) {
        EXPECT_TRUE(run.Running()) << "the wait on the server was over already";
        for (const Window& window : run.VisibleWindows())
            EXPECT_NE(window.ClassName, "#32770") << "a box during the wait: " << window.Text;
    }
};

// How many boxes there were among the windows seen (each is seen many times).
size_t BoxCount(const std::vector<Window>& shown) {
    std::vector<HWND> boxes;
    for (const Window& window : shown)
        if (window.ClassName == "#32770" &&
            std::find(boxes.begin(), boxes.end(), window.Handle) == boxes.end())
            boxes.push_back(window.Handle);
    return boxes.size();
}

// Windows marks a window "Not Responding" once its thread has taken no message
// for 5 s; Wine models the same rule.
TEST_F(WaitOnADeadServer, TheLauncherKeepsTakingMessagesWhileItWaits) {
    Prepare();
    ShareState off("morto", kSlowDeadServer);
    Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
    ASSERT_TRUE(run.Started());
    HWND application = WaitForButton(run);
    ASSERT_NE(application, nullptr) << "no task-bar button before the launcher ended";
    Sleep(7000);
    ExpectStillWaiting(run);
    EXPECT_FALSE(IsHungAppWindow(application)) << "Not Responding 7 s into the wait";
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(application, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer))
        << "a message sent to the application window was not answered within 1 s";
    PostMessageA(application, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 1u);
}

// The decision runs once, whatever asks the launcher to show itself while it
// waits: started minimised and restored, it is minimised and restored again,
// and asked once more to show its form; it warns once, and ends.
TEST_F(WaitOnADeadServer, TheDecisionRunsOnceWhateverComesDuringTheWait) {
    Prepare();
    ShareState off("morto", "off 400");
    Process run(LauncherPath("LaunchTavrelin"), SW_SHOWMINNOACTIVE, "", kWorkFolder);
    ASSERT_TRUE(run.Started());
    HWND application = WaitForButton(run);
    ASSERT_NE(application, nullptr);
    ASSERT_TRUE(run.WaitUntilIdle());
    long before = Lookups("morto");
    ShowWindowAsync(application, SW_RESTORE);
    DWORD start = GetTickCount();
    while (Lookups("morto") == before && GetTickCount() - start < kPatience) Sleep(10);
    ASSERT_GT(Lookups("morto"), before) << "the decision did not test the module";
    ShowWindowAsync(application, SW_MINIMIZE);
    ShowWindowAsync(application, SW_RESTORE);
    PostMessageA(application, shell::kShowFormMessage, 0, 0);

    std::optional<Box> warning = WaitForBox(run);
    ExpectWarning(warning, NotStartedWarning(), application);
    ASSERT_TRUE(warning);
    Acknowledge(*warning);
    std::vector<Window> shown;
    EXPECT_EQ(run.WaitForExit(kPatience, &shown), 1u);
    EXPECT_EQ(BoxCount(shown), 0u) << "a second decision";
}

// The ways a user, or the system, closes the launcher while it waits.
enum class CloseBy { TaskBar, FormClose, AltF4, EndOfSession };

struct CloseDuringTheWait {
    const char* Name;
    CloseBy How;
};

const CloseDuringTheWait kCloses[] = {
    {"the task bar's Close: WM_CLOSE to the application window", CloseBy::TaskBar},
    {"WM_CLOSE to the launcher's form", CloseBy::FormClose},
    {"Alt+F4 on the launcher in front", CloseBy::AltF4},
    {"the end of the session: WM_QUERYENDSESSION, then WM_ENDSESSION", CloseBy::EndOfSession},
};

void Close(Process& run, HWND application, CloseBy how) {
    switch (how) {
        case CloseBy::TaskBar: EXPECT_TRUE(PostMessageA(application, WM_CLOSE, 0, 0)); break;
        case CloseBy::FormClose: {
            std::optional<Window> form = run.FindWindowOfClass("TFrmChama");
            ASSERT_TRUE(form) << "no form";
            EXPECT_TRUE(PostMessageA(form->Handle, WM_CLOSE, 0, 0));
            break;
        }
        case CloseBy::AltF4:
            ASSERT_TRUE(BringToFront(application));
            PressKeys({VK_MENU, VK_F4});
            break;
        case CloseBy::EndOfSession: {
            DWORD_PTR answer = 0;
            EXPECT_TRUE(
                SendMessageTimeoutA(application, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 1000, &answer))
                << "the end of the session was not answered within 1 s";
            EXPECT_TRUE(answer) << "the launcher held the end of the session back";
            EXPECT_TRUE(SendMessageTimeoutA(application, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 1000, &answer))
                << "the end of the session was not answered within 1 s";
            break;
        }
    }
}

// Closed 2 s into the wait, the launcher ends within 1 s: exit 1, no box,
// nothing written, and the module not started, although the server comes
// back at once.
TEST_F(WaitOnADeadServer, ClosingDuringTheWaitEndsItAtOnceWithNothingStarted) {
    for (const CloseDuringTheWait& c : kCloses) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Prepare();
        ShareState off("morto", kSlowDeadServer);
        Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        HWND application = WaitForButton(run);
        ASSERT_NE(application, nullptr) << "no task-bar button before the launcher ended";
        Sleep(2000);
        ExpectStillWaiting(run);

        Close(run, application, c.How);
        DWORD closed = GetTickCount();
        ShareState on("morto", "on 0");
        std::vector<Window> shown;
        std::optional<DWORD> code = run.WaitForExit(1000, &shown);
        EXPECT_EQ(code, std::optional<DWORD>(1)) << "not ended with exit 1 within 1 s of the close";
        std::printf("[ closed   ] %s: ended %lu ms after the close\n", c.Name, GetTickCount() - closed);
        EXPECT_EQ(BoxCount(shown), 0u) << "a box after the close";
        // The test's thread went with the process: no lookup once the one
        // under way has been answered.
        long atEnd = Lookups("morto");
        Sleep(3500);
        EXPECT_EQ(Lookups("morto"), atEnd) << "the file test went on after the launcher ended";
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_FALSE(Exists(probeLog_)) << "the module was started: " << ReadBytes(probeLog_).value_or("");
        EXPECT_EQ(ReadBytes(Tavrelin().PathFileName), module_ + "\r\n");
        EXPECT_EQ(NamesIn(kFolder),
                  std::vector<std::string>{std::string(Tavrelin().PathFileName).substr(kFolder.size() + 1)});
    }
}

// ---- One wait per launcher and session --------------------------------------

// The program the user was in, in front, when starting the launcher again:
// a window of another process, so that a launcher that takes the front must
// take it from someone.
class ProgramInFront {
public:
    ProgramInFront() : run_(BinPath("window_module.exe")) {
        std::optional<Window> window = run_.WaitForWindow("E2EModuleWindow");
        window_ = window ? window->Handle : nullptr;
    }
    ~ProgramInFront() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        EXPECT_EQ(run_.WaitForExit(), 0u);
    }
    ProgramInFront(const ProgramInFront&) = delete;
    ProgramInFront& operator=(const ProgramInFront&) = delete;

    bool TakeTheFront() { return window_ && BringToFront(window_); }

private:
    Process run_;
    HWND window_ = nullptr;
};

// Waits until `window` is the foreground window, not minimised.
bool WaitUntilInFront(HWND window) {
    DWORD start = GetTickCount();
    while (GetForegroundWindow() != window || IsIconic(window)) {
        if (GetTickCount() - start > kPatience) return false;
        Sleep(20);
    }
    return true;
}

struct ImpatientStarts {
    const char* Name;
    bool ServerComesBack;  // after the two starts again: the module starts, else the warning
};

const ImpatientStarts kImpatient[] = {
    {"the server stays off", false},
    {"the server comes back", true},
};

// The user starts the launcher three times during one wait on a dead server:
// the second and the third start bring the first to the front, from another
// program and from the task bar's minimised button, and end at once with exit
// 1, having shown, written and logged nothing, started minimised or not. The
// first waits on: one warning once the server has given up, or one module
// once it is back.
TEST_F(WaitOnADeadServer, StartsAgainDuringTheWaitBringTheWaitingOneForwardAndEndUnseen) {
    for (const ImpatientStarts& c : kImpatient) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Prepare();
        ProgramInFront other;
        ShareState off("morto", kSlowDeadServer);
        Process first(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(first.Started());
        HWND application = WaitForButton(first);
        ASSERT_NE(application, nullptr) << "no task-bar button before the launcher ended";

        for (WORD show : {WORD{SW_SHOWNORMAL}, WORD{SW_SHOWMINNOACTIVE}}) {
            SCOPED_TRACE(show == SW_SHOWNORMAL ? "started normally"
                                               : "started minimised, the first minimised");
            ASSERT_TRUE(other.TakeTheFront());
            if (show == SW_SHOWMINNOACTIVE) {
                ShowWindowAsync(application, SW_MINIMIZE);
                for (int i = 0; i < 100 && !IsIconic(application); ++i) Sleep(20);
                ASSERT_TRUE(IsIconic(application));
            }
            Process again(LauncherPath("LaunchTavrelin"), show, "", kWorkFolder);
            ASSERT_TRUE(again.Started());
            std::vector<Window> shown;
            EXPECT_EQ(again.WaitForExit(kPatience, &shown), std::optional<DWORD>(1));
            std::vector<HWND> seen;  // each window is seen many times
            for (const Window& window : shown) {
                if (std::find(seen.begin(), seen.end(), window.Handle) != seen.end()) continue;
                seen.push_back(window.Handle);
                ADD_FAILURE() << "the start again showed " << window.ClassName << " \"" << window.Text
                              << "\"";
            }
            std::optional<std::vector<LoggedEvent>> logged = again.LoggedEvents();
            ASSERT_TRUE(logged) << "no report of the Application log: run through scripts/wine-run.sh";
            EXPECT_EQ(*logged, std::vector<LoggedEvent>{}) << "the start again logged an event";
            EXPECT_TRUE(WaitUntilInFront(application)) << "the waiting launcher did not come to the front";
            ExpectStillWaiting(first);
        }

        ShareState then("morto", c.ServerComesBack ? "on 0" : "off 400");
        std::vector<Window> shown;
        if (c.ServerComesBack) {
            EXPECT_EQ(first.WaitForExit(kPatience, &shown), std::optional<DWORD>(0));
            EXPECT_EQ(BoxCount(shown), 0u);
            EXPECT_TRUE(first.WaitForEverythingItStarted()) << first.StillRunning();
            EXPECT_EQ(ProbeLog(module_), std::vector<std::string>{StartedAsUserWould(module_)});
        } else {
            std::optional<Box> warning = WaitForBox(first);
            ExpectWarning(warning, NotStartedWarning(), application);
            ASSERT_TRUE(warning);
            Acknowledge(*warning);
            EXPECT_EQ(first.WaitForExit(kPatience, &shown), std::optional<DWORD>(1));
            EXPECT_EQ(BoxCount(shown), 0u) << "a second box";
            EXPECT_FALSE(Exists(probeLog_))
                << "the module was started: " << ReadBytes(probeLog_).value_or("");
            std::optional<std::vector<LoggedEvent>> logged = first.LoggedEvents();
            ASSERT_TRUE(logged);
            EXPECT_EQ(logged->size(), 1u) << "the one warning, logged once";
        }
        EXPECT_EQ(ReadBytes(Tavrelin().PathFileName), module_ + "\r\n");
        EXPECT_EQ(NamesIn(kFolder),
                  std::vector<std::string>{std::string(Tavrelin().PathFileName).substr(kFolder.size() + 1)});
    }
}

// Each launcher has a wait of its own: two different launchers that wait on
// the same dead server both wait on, and each starts its module once the
// server is back.
TEST_F(WaitOnADeadServer, DifferentLaunchersEachWaitOnTheirOwn) {
    Prepare();
    const std::string otherModule = kServer + "morto\\Grunvadel.exe";
    ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), Backing("morto") + "\\Grunvadel.exe"));
    Configure(Grunvadel(), otherModule + "\r\n");
    ShareState off("morto", kSlowDeadServer);
    Process tavrelin(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
    ASSERT_TRUE(tavrelin.Started());
    ASSERT_NE(WaitForButton(tavrelin), nullptr);
    Process grunvadel(LauncherPath("LaunchGrunvadel"), SW_SHOWNORMAL, "", kWorkFolder);
    ASSERT_TRUE(grunvadel.Started());
    ASSERT_NE(WaitForButton(grunvadel), nullptr) << "the other launcher ended at once";
    ExpectStillWaiting(tavrelin);
    ExpectStillWaiting(grunvadel);

    ShareState on("morto", "on 0");
    EXPECT_EQ(tavrelin.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(grunvadel.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(tavrelin.WaitForEverythingItStarted()) << tavrelin.StillRunning();
    EXPECT_TRUE(grunvadel.WaitForEverythingItStarted()) << grunvadel.StillRunning();
    EXPECT_EQ(ProbeLog(module_), std::vector<std::string>{StartedAsUserWould(module_)});
    EXPECT_EQ(ProbeLog(otherModule), std::vector<std::string>{StartedAsUserWould(otherModule)});
}

// The wait goes with the launcher that held it, however that one ended: a
// start afterwards waits on the server on its own, and warns.
enum class FirstEnds { Warned, Closed, EndedFromOutside };

struct EndOfTheFirst {
    const char* Name;
    FirstEnds How;
};

const EndOfTheFirst kEndsOfTheFirst[] = {
    {"the first warned, and was answered", FirstEnds::Warned},
    {"the first closed during its wait", FirstEnds::Closed},
    // As the Task Manager ends a program: the wait is left unreturned.
    {"the first ended from outside during its wait", FirstEnds::EndedFromOutside},
};

TEST_F(WaitOnADeadServer, AStartAfterTheWaitingOneHasEndedWaitsOnItsOwn) {
    for (const EndOfTheFirst& c : kEndsOfTheFirst) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Prepare();
        {
            ShareState off("morto", "off 400");
            Process first(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
            ASSERT_TRUE(first.Started());
            HWND application = WaitForButton(first);
            ASSERT_NE(application, nullptr);
            switch (c.How) {
                case FirstEnds::Warned: {
                    std::optional<Box> warning = WaitForBox(first);
                    ASSERT_TRUE(warning);
                    Acknowledge(*warning);
                    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(1));
                    break;
                }
                case FirstEnds::Closed:
                    PostMessageA(application, WM_CLOSE, 0, 0);
                    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(1));
                    break;
                case FirstEnds::EndedFromOutside: {
                    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, first.Pid()));
                    ASSERT_TRUE(process.Valid());
                    ASSERT_TRUE(TerminateProcess(process.Get(), 9));
                    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(9));
                    break;
                }
            }
        }

        ShareState off("morto", "off 400");
        Process second(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(second.Started());
        HWND application = WaitForButton(second);
        ASSERT_NE(application, nullptr) << "the second start ended without waiting";
        long atButton = Lookups("morto");
        std::optional<Box> warning = WaitForBox(second);
        ExpectWarning(warning, NotStartedWarning(), application);
        EXPECT_GT(Lookups("morto"), atButton) << "the second start did not ask the server";
        if (warning) Acknowledge(*warning);
        EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(1));
    }
}

// A program picked on a share in the first run's dialog is stored byte for
// byte. The share is reached here through M:, a drive mapped to it: Wine's
// dialog cannot take a UNC name (it puts the current drive in front of a
// typed one, and cannot open in a UNC folder).
TEST_F(ServerShares, FirstRunStoresAProgramChosenOnAShareByteForByte) {
    const std::string module = "M:\\Tavrelin.exe";
    ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), Backing("modulos") + "\\Tavrelin.exe"));
    Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
    ASSERT_TRUE(run.Started());
    std::optional<Box> warning = WaitForBox(run);
    ExpectWarning(warning, FirstRunWarning(Tavrelin()), ApplicationWindow(run));
    ASSERT_TRUE(warning);
    Acknowledge(*warning);
    std::optional<Box> dialog = WaitForBox(run, kPatience, warning->Frame.Handle);
    ASSERT_TRUE(dialog && IsFileDialog(dialog->Frame.Handle)) << "no open-file dialog";
    ASSERT_TRUE(ChooseFile(dialog->Frame.Handle, module));
    std::optional<Box> notice = WaitForBox(run, kPatience, dialog->Frame.Handle);
    ASSERT_TRUE(notice) << "no reopen notice";
    EXPECT_EQ(notice->Text, kReopenNotice);
    Acknowledge(*notice);
    EXPECT_EQ(run.WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(Tavrelin().PathFileName), module + "\r\n");
    EXPECT_TRUE(ProbeLog(module).empty()) << "a first run starts nothing";
}

// Who has the front after a start, and the launcher's flash. The launcher's
// small window flashes up after the module has started: at the profile's size
// and place, with the task-bar button shown, but never in front; once the
// launcher has ended, the module's window is the foreground window. The module
// on the local drive shows its window at once; on the slow share, late, and
// the launcher shows its task-bar button, in front, before it waits on the
// share: in front while it starts the module, as a started program's right to
// the front comes from the program in front. The flash lasts an instant and
// the launcher makes its first window only after the module's start, so the
// driver watches the whole run closely.
struct FrontAfterStart {
    const char* Name;
    const Profile& Launcher;
    std::string Module;
    std::string Copy;          // where the module's program is put
    RECT Form;                 // where the launcher's window appears
    bool InFrontBeforeModule;  // the task-bar button came before the start
    bool Maximised = false;    // started maximised: the window covers the screen
};

const FrontAfterStart kFront[] = {
    {"local module",
     Tavrelin(),
     kModuleFolder + "\\Janela.exe",
     kModuleFolder + "\\Janela.exe",
     {0, 0, 115, 44},
     false},
    {"local module, older generation",
     Grunvadel(),
     kModuleFolder + "\\Janela.exe",
     kModuleFolder + "\\Janela.exe",
     {396, 260, 396 + 115, 260 + 44},
     false},
    {"module on a slow share",
     Tavrelin(),
     kServer + "lento\\Janela.exe",
     Backing("lento") + "\\Janela.exe",
     {0, 0, 115, 44},
     true},
    {"local module, launcher started maximised",
     Tavrelin(),
     kModuleFolder + "\\Janela.exe",
     kModuleFolder + "\\Janela.exe",
     {},
     false,
     true},
};

bool OfProcess(HWND window, DWORD pid) {
    DWORD owner = 0;
    return window && GetWindowThreadProcessId(window, &owner) && owner == pid;
}

bool ModuleWindowUp() {
    HWND module = FindWindowA("E2EModuleWindow", nullptr);
    return module && IsWindowVisible(module);
}

TEST_F(ServerShares, TheModuleKeepsTheFrontAndTheLauncherFlashesAfterTheStart) {
    for (const FrontAfterStart& c : kFront) {
        SCOPED_TRACE(c.Name);
        SetUp();
        ASSERT_TRUE(CopyProgram(BinPath("window_module.exe"), c.Copy));
        Configure(c.Launcher, c.Module + "\r\n");

        // Held at its start until the pause is in its thread: the form is up
        // for an instant only, too short to be caught by looking.
        Process run(LauncherPath(c.Launcher.Deliverable), c.Maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL, "",
                    kWorkFolder, true);
        ASSERT_TRUE(run.Started());
        FormPause pause(run);
        ASSERT_TRUE(pause.Installed());
        run.Resume();
        std::optional<Window> form;
        bool applicationShown = false;
        bool moduleStartedBeforeTheForm = false;
        std::string launcherInFront;
        DWORD start = GetTickCount();
        // As few calls a turn as will do, so that no instant in front is missed.
        while (run.Running() && GetTickCount() - start < kPatience) {
            HWND front = GetForegroundWindow();
            if (OfProcess(front, run.Pid()) && (!c.InFrontBeforeModule || ModuleWindowUp()))
                launcherInFront = Describe(front).ClassName;
            if (!form && pause.WaitUntilShown(0)) {
                // The launcher is held right after its form was shown.
                for (const Window& window : run.VisibleWindows()) {
                    if (window.ClassName == "TFrmChama") form = window;
                    if (window.ClassName == "TApplication") applicationShown = true;
                }
                moduleStartedBeforeTheForm = run.StillRunning().find("Janela") != std::string::npos;
                pause.Release();
            }
            Sleep(0);
        }
        EXPECT_EQ(run.WaitForExit(), 0u);
        ASSERT_TRUE(form) << "the launcher's window did not appear";
        EXPECT_TRUE(applicationShown) << "no task-bar button";
        EXPECT_TRUE(moduleStartedBeforeTheForm) << "the launcher's window came before the module's start";
        RECT place = c.Maximised ? RECT{0, 0, ScreenWidth(), ScreenHeight()} : c.Form;
        EXPECT_EQ(form->Style, 0x96000000u | (c.Maximised ? WS_MAXIMIZE : 0)) << std::hex << form->Style;
        EXPECT_EQ(form->Frame.left, place.left);
        EXPECT_EQ(form->Frame.top, place.top);
        EXPECT_EQ(form->Width(), place.right - place.left);
        EXPECT_EQ(form->Height(), place.bottom - place.top);
        EXPECT_EQ(launcherInFront, "") << "the launcher's window took the front";

        HWND module = nullptr;
        for (int i = 0; i < 300 && !(module = FindWindowA("E2EModuleWindow", nullptr)); ++i) Sleep(50);
        ASSERT_NE(module, nullptr) << "the module showed no window";
        HWND foreground = nullptr;
        for (int i = 0; i < 100 && (foreground = GetForegroundWindow()) != module; ++i) Sleep(50);
        EXPECT_EQ(foreground, module) << "the module's window is not in front";
        PostMessageA(module, WM_CLOSE, 0, 0);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
    }
}

}  // namespace
