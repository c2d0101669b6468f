/*
 * Starts a program under test, watches and reads its windows from outside, and plays the user with
 * messages and synthetic input. A Process is created suspended, put into a job object and
 * registered with one shared watcher thread, which fills the run's RunRecord until the Process is
 * destroyed. The destructor turns that record into a text in g_reports, and a GoogleTest listener
 * prints those texts if the test failed. A run started as held stays suspended until Resume, which
 * leaves time to set the hooks of FormPause or WindowsRefused on its thread. Waiting for windows,
 * boxes, logs and the clipboard is polling through WaitFor, so a result can come back empty on
 * time-out and has to be checked.
 */
#include "tests/e2e/harness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "shell/placement.h"
#include "shell/start_failure.h"

namespace e2e {

namespace {

// A window that has gone in the meantime gives an empty name, because the buffer starts zeroed,
// and so matches none of the classes compared against here.
std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Travels through EnumWindows as its LPARAM. Found points at the caller's vector, which is still
// alive because EnumWindows returns only after the last callback.
struct Collect {
    DWORD Pid;
    bool VisibleOnly;
    std::vector<Window>* Found;
};

// Returns TRUE on every path, also for windows it skips: FALSE would end the enumeration and lose
// the windows that follow.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto* collect = reinterpret_cast<Collect*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != collect->Pid) return TRUE;
    if (collect->VisibleOnly && !IsWindowVisible(window)) return TRUE;
    // The system makes these input method helper windows by itself for threads that have windows;
    // they are not the program's own.
    if (ClassOf(window) == "IME") return TRUE;
    collect->Found->push_back(Describe(window));
    return TRUE;
}

// Polls `done` until it holds or the time is up.
template <typename Condition>
bool WaitFor(Condition done, DWORD milliseconds, DWORD step = 20) {
    // The condition is tested before the time, so a limit of 0 still tests once. With a limit of
    // 50 and a step of 20 it is tested at 0, 20, 40 and 60, then given up. Only the sleeps are
    // counted; time spent inside the condition comes on top.
    for (DWORD waited = 0;; waited += step) {
        if (done()) return true;
        if (waited >= milliseconds) return false;
        Sleep(step);
    }
}

bool IsIconStatic(HWND child) {
    // The low style bits hold the static's type as a number, not as separate flags, so they are
    // masked and compared as a whole.
    return ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

bool IsPushButton(HWND child) {
    if (ClassOf(child) != "Button") return false;
    // Check boxes, radio buttons and group boxes have the class Button too; the type number in the
    // style sets them apart.
    LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The colour that dominates an icon: Wine's and Windows' warning icons are
// yellow, the error icon red, the information icon blue.
Icon ClassifyIcon(const std::vector<uint32_t>& pixels) {
    int yellow = 0, red = 0, blue = 0;
    for (uint32_t pixel : pixels) {
        int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        // A pixel counts for one colour at most. 0xFFCC00 (255, 204, 0) is yellow and 0xFF0000 is
        // red, while white, black and greys fit none of the three, so the box's background does
        // not vote.
        if (r > 180 && g > 140 && b < 100) ++yellow;
        else if (r > 150 && g < 90 && b < 90) ++red;
        else if (b > 150 && r < 100) ++blue;
    }
    // A colour must cover a tenth of the area: of the 1024 pixels of a 32 by 32 icon, 102 are
    // needed.
    int enough = static_cast<int>(pixels.size() / 10);
    if (yellow >= enough && yellow > red && yellow > blue) return Icon::Warning;
    // Yellow need not be compared again. If it failed above for being too rare, for not beating
    // red or for not beating blue, then a red that passes this line is at least as frequent as
    // yellow.
    if (red >= enough && red > blue) return Icon::Error;
    if (blue >= enough) return Icon::Information;
    return Icon::Unrecognised;
}

// Finds the visible icon control, the last one if there are several, and judges it by the colours
// on the screen. Without such a control it answers None at once. With one it polls until a colour
// is recognised, and answers Unrecognised when the time runs out.
Icon ReadIcon(HWND dialog, DWORD milliseconds) {
    HWND icon = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && IsIconStatic(child)) icon = child;
    if (!icon) return Icon::None;
    // The box may not be painted yet.
    Icon seen = Icon::Unrecognised;
    WaitFor(
        [&] {
            RECT area;
            if (!GetWindowRect(icon, &area)) return false;
            // This reads the real screen, so a window lying over the box would be judged in place
            // of the icon.
            seen = ClassifyIcon(CaptureScreen(area));
            return seen != Icon::Unrecognised;
        },
        milliseconds, 50);
    return seen;
}

// The name must be built exactly as the hook library builds it from its own process id: role
// "shown" and pid 1234 give "e2e-form-shown-1234". The event is auto-reset and starts unset, so a
// signal given before anyone waits is kept for the first wait and used up by it.
UniqueHandle CreateNamedEvent(const char* role, DWORD pid) {
    char name[64];
    std::snprintf(name, sizeof name, "e2e-form-%s-%lu", role, pid);
    return UniqueHandle(CreateEventA(nullptr, FALSE, FALSE, name));
}

// Bytes as a log line can show them: printable ASCII as it is, the rest escaped.
std::string Printable(const std::string& bytes, size_t limit = 400) {
    std::string shown;
    // The limit counts bytes of the input, not characters of the output: 450 bytes show the first
    // 400, then "... (450 bytes)".
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        if (byte == '\r') shown += "\\r";
        else if (byte == '\n') shown += "\\n";
        else if (byte >= 0x20 && byte < 0x7F && byte != '\\') shown += static_cast<char>(byte);
        else {
            // A backslash comes here as well and turns into \x5C, so a real backslash in the data
            // cannot be mistaken for the start of an escape.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
    return shown;
}

std::string WindowTextOf(HWND window) {
    char text[1024] = {};
    // Read without a message: the window's thread may be held or busy.
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

// What the watcher saw of one run.
struct RunRecord {
    std::string Program;
    DWORD StartTick = 0;
    // Windows already described. Each gets one line, with the text and place it had when first
    // seen visible.
    std::vector<HWND> Seen;
    std::vector<std::string> Windows;  // one line each, in the order they appeared
};

namespace {

// One thread looks at every live run's windows every few milliseconds, so that
// a failure can say which boxes a run showed even where the test never saw them.
class RunWatcher {
public:
    static RunWatcher& Instance() {
        static RunWatcher watcher;
        return watcher;
    }
    // The flag is set before the join, so the thread leaves its loop after the current pass and
    // sleep. Destroying a std::thread that is still joinable would end the driver.
    ~RunWatcher() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Keeps the bare pointer, so the record must live until Remove has been called for the same
    // pid. The thread is started with the first run and then serves all later ones.
    void Add(DWORD pid, RunRecord* record) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_[pid] = record;
        if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    }
    // Waits for a pass in progress, since a pass holds the same mutex. Once this returns, the
    // watcher no longer touches the record and its owner may read it without a lock.
    void Remove(DWORD pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(pid);
    }

private:
    RunWatcher() = default;

    void Watch() {
        while (!stop_) {
            {
                // Held for the whole enumeration because Look uses live_ and the records without
                // locking. The sleep stays outside this block so that Add and Remove get their
                // turn.
                std::lock_guard<std::mutex> lock(mutex_);
                if (!live_.empty()) EnumWindows(Look, reinterpret_cast<LPARAM>(this));
            }
            Sleep(15);
        }
    }
    // Describes a window the first time it is seen visible. A window that is still hidden is not
    // marked as seen, so a later pass picks it up once it is shown. One that comes and goes
    // between two passes can be missed.
    static BOOL CALLBACK Look(HWND window, LPARAM context) {
        auto* watcher = reinterpret_cast<RunWatcher*>(context);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        auto run = watcher->live_.find(pid);
        if (run == watcher->live_.end() || !IsWindowVisible(window)) return TRUE;
        RunRecord& record = *run->second;
        if (std::find(record.Seen.begin(), record.Seen.end(), window) != record.Seen.end()) return TRUE;
        std::string className = ClassOf(window);
        if (className == "IME") return TRUE;
        record.Seen.push_back(window);
        // The unsigned difference stays right when the tick count wraps: start 0xFFFFFFF0 and now
        // 0x10 give 32 ms. A finished line reads like: +120 ms: #32770 "" [Button "OK"] at
        // (300,200) 400x150.
        std::string line = "+" + std::to_string(GetTickCount() - record.StartTick) + " ms: " + className +
                           " \"" + Printable(WindowTextOf(window)) + "\"";
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            std::string text = WindowTextOf(child);
            if (IsWindowVisible(child) && !text.empty())
                line += " [" + ClassOf(child) + " \"" + Printable(text) + "\"]";
        }
        RECT frame{};
        GetWindowRect(window, &frame);
        line += " at (" + std::to_string(frame.left) + "," + std::to_string(frame.top) + ") " +
                std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top);
        record.Windows.push_back(line);
        return TRUE;
    }

    std::mutex mutex_;
    std::map<DWORD, RunRecord*> live_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// The reports of the current test's runs, printed when the test has failed.
std::mutex g_reportsMutex;
std::vector<std::string> g_reports;

// Relies on Process filing its report in its destructor, which for a run local to the test body
// comes before OnTestEnd. Clearing at the start keeps an earlier test's runs out of the printout.
class RunReportPrinter : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        g_reports.clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        if (!test.result()->Failed() || g_reports.empty()) return;
        std::printf("What the runs of this failed test did:\n");
        for (const std::string& report : g_reports) std::printf("%s", report.c_str());
        std::fflush(stdout);
    }
};

// Registered with GoogleTest by every driver that links the harness.
const bool kRunReportsRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunReportPrinter);
    // The value itself means nothing: initialising the constant is what runs the registration.
    // GoogleTest owns the listener once it is appended.
    return true;
}();

}  // namespace

std::string LauncherPath(const std::string& deliverable) { return BinPath(deliverable + ".exe"); }

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CopyProgram(const std::string& from, const std::wstring& to) {
    // FALSE here means that an existing target is overwritten, not that the copy fails.
    return CopyFileW(Wide(from).c_str(), to.c_str(), FALSE) != FALSE;
}

bool CopyProgram(const std::string& from, const std::string& to) { return CopyProgram(from, Wide(to)); }

// Reads the log beside the probe, named after it with ".log" added. A log that cannot be read
// gives the same empty list as an empty one.
std::vector<std::string> ProbeLog(const std::wstring& probePath) {
    std::vector<std::string> lines;
    std::optional<std::string> log = ReadBytes(probePath + L".log");
    if (!log) return lines;
    size_t start = 0;
    // Takes only lines that already have their line end, so one that is still being written is
    // left for a later call: "a\r\nb" gives just "a".
    for (size_t end; (end = log->find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log->substr(start, end - start));
    return lines;
}

std::vector<std::string> ProbeLog(const std::string& probePath) { return ProbeLog(Wide(probePath)); }

// On time-out returns the lines there are, perhaps fewer than count; there may also be more. The
// caller has to check the size.
std::vector<std::string> WaitForProbeLog(const std::wstring& probePath, size_t count, DWORD milliseconds) {
    std::vector<std::string> lines;
    WaitFor(
        [&] {
            lines = ProbeLog(probePath);
            return lines.size() >= count;
        },
        milliseconds, 50);
    return lines;
}

std::vector<std::string> WaitForProbeLog(const std::string& probePath, size_t count, DWORD milliseconds) {
    return WaitForProbeLog(Wide(probePath), count, milliseconds);
}

// Cuts at the last bar, since the folder after it cannot contain one while the command line might.
// A line without a bar comes back whole.
std::string CommandLineOf(const std::string& logLine) { return logLine.substr(0, logLine.rfind('|')); }

void ResetPathFiles() { RemoveTree(kFolder); }

// Asks the window's own thread by message, because GetWindowText does not fetch the text of a
// control in another process. A thread that does not answer within kPatience gives an empty
// string.
std::string TextOf(HWND window) {
    char text[4096] = {};
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kPatience, nullptr);
    return text;
}

std::string ChildText(HWND dialog, int id) {
    HWND child = GetDlgItem(dialog, id);
    return child ? TextOf(child) : std::string();
}

Window Describe(HWND handle) {
    Window window;
    window.Handle = handle;
    window.ClassName = ClassOf(handle);
    // Another process's window: the system answers from the window's own
    // text, without asking its thread.
    char text[4096] = {};
    GetWindowTextA(handle, text, sizeof text);
    window.Text = text;
    window.Style = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
    window.ExStyle = static_cast<DWORD>(GetWindowLongA(handle, GWL_EXSTYLE));
    window.Owner = GetWindow(handle, GW_OWNER);
    // The frame is in screen coordinates; the client area is in the window's own, so it starts at
    // 0,0 and its right and bottom are its size.
    GetWindowRect(handle, &window.Frame);
    GetClientRect(handle, &window.Client);
    return window;
}

// ---- Process ---------------------------------------------------------------

Process::Process(const std::string& program, WORD showState, const std::string& arguments,
                 const std::string& folder, bool held) {
    // The program is quoted so that a path with spaces stays one argument. The arguments are added
    // as they are, so the caller quotes those that need it.
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag the show state below would be ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showState;
    PROCESS_INFORMATION started{};
    // Wine starts its desktop program for the first process that needs the
    // desktop; let that be the driver, so that it is not counted in the run.
    GetDesktopWindow();
    // Taken before the start, so that events logged while the program is starting are included in
    // LoggedEvents.
    logFrom_ = WatchEventLog();
    job_ = UniqueHandle(CreateJobObjectA(nullptr, nullptr));
    if (!job_.Valid()) {
        // From here on the object stands for a run that never began: process_ stays empty, Running
        // is false, WaitForExit gives nothing, and there is no report because record_ is null.
        startError_ = GetLastError();
        return;
    }
    // Suspended until it is in the job, so that nothing it starts escapes. The
    // user's start is tried again where the launcher's own would be: Wine
    // fails a start now and then when many programs start at once.
    if (!shell::StartTryingAgain([&] {
            return CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  CREATE_SUSPENDED, nullptr, folder.empty() ? nullptr : folder.c_str(),
                                  &startup, &started) != FALSE;
        })) {
        startError_ = GetLastError();
        return;
    }
    process_ = UniqueHandle(started.hProcess);
    // Closes the thread handle when the constructor ends, unless it is moved to heldThread_ below.
    UniqueHandle thread(started.hThread);
    pid_ = started.dwProcessId;
    threadId_ = started.dwThreadId;
    record_ = std::make_unique<RunRecord>();
    record_->Program =
        program + (showState == SW_SHOWNORMAL ? "" : " (show state " + std::to_string(showState) + ")");
    record_->StartTick = GetTickCount();
    // The record must be complete by now, since the watcher may use it at once. The program is
    // still suspended, so no window can appear before it is being watched.
    RunWatcher::Instance().Add(pid_, record_.get());
    // If the program cannot be put into the job, the run goes on without one. JobPrograms then
    // answers "?", WaitForEverythingItStarted answers false, and the destructor ends just the
    // program itself, not what it started.
    if (!AssignProcessToJobObject(job_.Get(), process_.Get())) job_ = UniqueHandle();
    if (held) {
        heldThread_ = std::move(thread);
    } else {
        ResumeThread(thread.Get());
    }
}

std::optional<std::vector<LoggedEvent>> Process::LoggedEvents() const {
    // No value means that the log could not be watched, which is different from an empty list of
    // events.
    if (!logFrom_) return std::nullopt;
    return EventsSince(*logFrom_, pid_);
}

void Process::Resume() {
    // Does nothing for a run that was not held or has already been resumed; dropping the handle
    // below makes a second call harmless.
    if (!heldThread_.Valid()) return;
    ResumeThread(heldThread_.Get());
    heldThread_ = UniqueHandle();
}

Process::~Process() {
    // Must come first: after the TerminateProcess below, a run the test left open would be
    // reported with exit code 99 instead of as still running.
    Report();
    if (Running()) {
        TerminateProcess(process_.Get(), 99);
        // TerminateProcess does not wait for the end, and WaitForEverythingItStarted gives up at
        // once while the program is still running.
        WaitForSingleObject(process_.Get(), kPatience);
    }
    if (job_.Valid()) {
        // A module the launcher started gets its moment to finish (a probe
        // still has to write its log); whatever is left then goes with the run.
        WaitForEverythingItStarted(kPatience);
        TerminateJobObject(job_.Get(), 99);
    }
}

void Process::Report() {
    if (!record_) return;
    // Ends the watcher's access to the record, so that its lines can be read below without the
    // watcher's lock.
    RunWatcher::Instance().Remove(pid_);
    std::string report = "  " + record_->Program + ", pid " + std::to_string(pid_) + ": ";
    if (Running()) {
        report += "still running when the test ended (the driver ends it)";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process_.Get(), &code);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        // Codes above 255 are shown in hex too, the form in which system failures are known:
        // 3221225477 (0xC0000005).
        report += "exit code " + std::to_string(code) + (code > 255 ? std::string(" (") + hex + ")" : "");
    }
    report += "\n    windows shown:" + std::string(record_->Windows.empty() ? " none\n" : "\n");
    for (const std::string& line : record_->Windows) report += "      " + line + "\n";
    report += "    programs of the run still running: " + StillRunning() + "\n";
    report += "    path files present:";
    if (!Exists(kFolder)) report += " no folder " + kFolder;
    std::vector<std::string> names = NamesIn(kFolder);
    if (Exists(kFolder) && names.empty()) report += " none";
    for (const std::string& name : names) {
        const std::string path = kFolder + "\\" + name;
        report += "\n      " + Printable(name);
        if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) report += " (a folder)";
        else if (std::optional<std::string> bytes = ReadBytes(path))
            report += ": \"" + Printable(*bytes) + "\"";
        else report += ": (unreadable)";
    }
    report += "\n";
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(report);
}

// A wait of zero only asks: time-out means still alive. The exit code could not tell, since a
// program may itself end with 259, the value that stands for a running one.
bool Process::Running() { return process_.Valid() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitForExit(DWORD milliseconds, std::vector<Window>* shown) {
    if (!process_.Valid()) return std::nullopt;
    if (shown) {
        // Adds a fresh snapshot of the visible windows about every 5 ms, so a window that stays
        // open is listed many times.
        for (DWORD waited = 0; Running() && waited <= milliseconds; waited += 5) {
            for (const Window& window : VisibleWindows()) shown->push_back(window);
            Sleep(5);
        }
    }
    // After the polling above the time is already spent, so this just asks whether the program has
    // ended.
    if (WaitForSingleObject(process_.Get(), shown ? 0 : milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
}

std::vector<std::string> Process::JobPrograms() {
    std::vector<std::string> programs;
    // The system's list has room for one id; the array right behind it adds 63. With more than 64
    // processes the query fails and the answer is "?".
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST List;
        ULONG_PTR More[63];
    } ids{};
    ids.List.NumberOfAssignedProcesses = 64;
    if (!job_.Valid() ||
        !QueryInformationJobObject(job_.Get(), JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr))
        return {"?"};
    for (DWORD i = 0; i < ids.List.NumberOfProcessIdsInList; ++i) {
        char name[MAX_PATH] = "?";
        DWORD size = MAX_PATH;
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                         static_cast<DWORD>(ids.List.ProcessIdList[i])));
        // A process that ended meanwhile or may not be opened keeps its place as "?", so it still
        // counts as something running.
        if (process.Valid() && !QueryFullProcessImageNameA(process.Get(), 0, name, &size))
            std::strcpy(name, "?");
        programs.push_back(name);
    }
    return programs;
}

bool Process::WaitForEverythingItStarted(DWORD milliseconds) {
    // Meant for the time after the program itself has ended; while it runs the answer is false
    // without any waiting.
    if (!job_.Valid() || Running()) return false;
    // Wine may start a program of its own on a run's behalf (the desktop's
    // explorer.exe), which lives on; only programs outside the Windows folder
    // count.
    char windows[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    // The closing backslash keeps a folder that merely begins alike from matching. Against
    // "C:\windows\" the path "C:\Windows\explorer.exe" is passed over, whereas
    // "C:\windows-x\a.exe" and the "?" of an unreadable process count as still running.
    std::string system = std::string(windows, length) + "\\";
    return WaitFor(
        [&] {
            for (const std::string& program : JobPrograms())
                if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, program.c_str(),
                                   static_cast<int>(std::min(program.size(), system.size())), system.c_str(),
                                   static_cast<int>(system.size())) != CSTR_EQUAL)
                    return false;
            return true;
        },
        milliseconds);
}

std::string Process::StillRunning() {
    std::string names;
    for (const std::string& program : JobPrograms()) names += (names.empty() ? "" : ", ") + program;
    return names.empty() ? "nothing" : names;
}

bool Process::WaitUntilIdle(DWORD milliseconds) {
    // Also false for a program that has no message queue to become idle, such as a console
    // program.
    return process_.Valid() && WaitForInputIdle(process_.Get(), milliseconds) == 0;
}

std::vector<Window> Process::VisibleWindows() {
    std::vector<Window> found;
    Collect collect{pid_, true, &found};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&collect));
    return found;
}

std::vector<Window> Process::AllWindows() {
    std::vector<Window> found;
    Collect collect{pid_, false, &found};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&collect));
    return found;
}

// Looks once and includes hidden windows, which is how the hidden application window can be found.
// WaitForWindow waits and accepts visible ones only.
std::optional<Window> Process::FindWindowOfClass(const std::string& className) {
    for (const Window& window : AllWindows())
        if (window.ClassName == className) return window;
    return std::nullopt;
}

std::optional<Window> Process::WaitForWindow(const std::string& className, DWORD milliseconds) {
    std::optional<Window> found;
    WaitFor(
        [&] {
            for (const Window& window : VisibleWindows())
                if (window.ClassName == className) found = window;
            // Stops early when the program has ended, as no window can come any more; the result
            // is then empty unless this last look found one.
            return found || !Running();
        },
        milliseconds);
    return found;
}

// Also true when the window was never shown or the program has ended, so it does not prove that
// the window was there before.
bool Process::WaitForNoWindow(const std::string& className, DWORD milliseconds) {
    return WaitFor(
        [&] {
            for (const Window& window : VisibleWindows())
                if (window.ClassName == className) return false;
            return true;
        },
        milliseconds);
}

// ---- FormPause -------------------------------------------------------------

FormPause::FormPause(const Process& run)
    : library_(LoadLibraryA(BinPath("form_pause.dll").c_str())),
      shown_(CreateNamedEvent("shown", run.Pid())),
      release_(CreateNamedEvent("release", run.Pid())) {
    // The events have to exist before the hook is set: FormShownHook merely opens them by name,
    // and does not hold the thread if it cannot.
    if (!shown_.Valid() || !release_.Valid() || !library_.Valid()) return;
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    auto hook =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library_.Get(), "FormShownHook")));
    // This kind of hook is called after the window procedure has dealt with the message, so the
    // form is already shown when its thread is held.
    if (hook) hook_ = UniqueHook(SetWindowsHookExA(WH_CALLWNDPROCRET, hook, library_.Get(), run.ThreadId()));
}

// Lets a held launcher go even when the test leaves early; otherwise it would stand still until
// the hook's own wait of 60 seconds runs out.
FormPause::~FormPause() { Release(); }

bool FormPause::WaitUntilShown(DWORD milliseconds) {
    // A successful wait uses up the signal, and the hook gives it once per run, so a second call
    // would run into its time-out.
    return shown_.Valid() && WaitForSingleObject(shown_.Get(), milliseconds) == WAIT_OBJECT_0;
}

void FormPause::Release() {
    // May come before the form is shown: the event then stays set and the hook passes straight
    // through without a pause.
    if (release_.Valid()) SetEvent(release_.Get());
}

// ---- WindowsRefused --------------------------------------------------------

WindowsRefused::WindowsRefused(const Process& run)
    : library_(LoadLibraryA(BinPath("form_pause.dll").c_str())) {
    // The hook affects windows created after it is set, so the run has to stay held until this
    // object exists.
    if (!library_.Valid()) return;
    auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "WindowsRefusedHook")));
    if (hook) hook_ = UniqueHook(SetWindowsHookExA(WH_CBT, hook, library_.Get(), run.ThreadId()));
}

// ---- Boxes and dialogs -----------------------------------------------------

const char* IconName(Icon icon) {
    // There is no default case, so that compilers which check enum switches can point out a new
    // icon missing here.
    switch (icon) {
        case Icon::None: return "none";
        case Icon::Warning: return "warning";
        case Icon::Error: return "error";
        case Icon::Information: return "information";
        case Icon::Unrecognised: break;
    }
    return "unrecognised";
}

// Waits for a visible window of the system's dialog class other than `after`, which lets a test
// skip a box it has already dealt with. File dialogs have the same class and are returned too;
// IsFileDialog tells them apart. Gives up early when the program has ended.
std::optional<Box> WaitForBox(Process& run, DWORD milliseconds, HWND after) {
    std::optional<Window> frame;
    WaitFor(
        [&] {
            for (const Window& window : run.VisibleWindows())
                if (window.ClassName == "#32770" && window.Handle != after) frame = window;
            return frame || !run.Running();
        },
        milliseconds);
    if (!frame) return std::nullopt;
    Box box;
    box.Frame = *frame;
    box.Caption = frame->Text;
    for (HWND child = GetWindow(frame->Handle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        if (IsPushButton(child)) box.Buttons.push_back(TextOf(child));
        // The message is the first static that holds text.
        if (!box.TextControl && ClassOf(child) == "Static" && !IsIconStatic(child)) {
            // Empty statics are passed over: TextControl is set only once text is found, and that
            // ends the search. If none holds text, Text is empty and TextControl stays unset.
            box.Text = TextOf(child);
            if (!box.Text.empty()) box.TextControl = child;
        }
    }
    // Starts its own wait with the same limit, so the whole call can take up to about twice the
    // time given.
    box.Icon = ReadIcon(frame->Handle, milliseconds);
    return box;
}

// Sends the dialog what the button would send it when clicked, so the mouse and the focus play no
// part. Returns once the dialog has handled it or kPatience is over, which does not yet mean that
// the dialog has closed.
void Press(HWND dialog, int id) {
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_ABORTIFHUNG, kPatience,
                        nullptr);
}

bool WaitUntilClosed(HWND window, DWORD milliseconds) {
    // A hidden window counts as closed, as does one that no longer exists.
    return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, milliseconds);
}

// Wine's ids (Windows' explorer-style dialog has the file name in an edit of
// its own, edt1).
constexpr int kFileNameBox = 0x47c;
constexpr int kFileTypeList = 0x470;

// A message box has no control with this id, whereas the file dialog does.
bool IsFileDialog(HWND dialog) { return GetDlgItem(dialog, kFileTypeList) != nullptr; }

std::vector<std::string> FileTypes(HWND dialog) {
    std::vector<std::string> entries;
    HWND list = GetDlgItem(dialog, kFileTypeList);
    if (!list) return entries;
    // The ANSI message hands back UTF-16 across processes; ask for it as such.
    LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t wide[512] = {};
        // CB_GETLBTEXT takes no buffer size and would write past the end, so the length is asked
        // first. 511 characters and the closing zero fit; a longer entry replaces the whole answer
        // with one marker.
        if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= LRESULT(std::size(wide))) return {"(too long)"};
        LRESULT length = SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
        if (length < 0) length = 0;
        char bytes[1024] = {};
        // Brings the text back to the single-byte form in which it can be compared with the
        // launcher's own strings: U+00E9 becomes the byte E9. One byte per UTF-16 unit at most, so
        // the buffer suffices.
        int converted = WideCharToMultiByte(1252, 0, wide, static_cast<int>(length), bytes, sizeof bytes,
                                            nullptr, nullptr);
        entries.emplace_back(bytes, converted > 0 ? converted : 0);
    }
    return entries;
}

// Returns the last frame read even if `placed` never held, so the caller must check the result
// itself.
RECT WaitForPlacement(HWND dialog, bool (*placed)(const RECT&), DWORD milliseconds) {
    RECT frame{};
    WaitFor([&] { return GetWindowRect(dialog, &frame) && placed(frame); }, milliseconds);
    return frame;
}

bool PlacedAThirdOfTheWayDown(const RECT& frame) {
    const shell::Origin expected = shell::ThirdOfTheWayDown(
        {0, 0, ScreenWidth(), ScreenHeight()}, frame.right - frame.left, frame.bottom - frame.top);
    // Exact to the pixel, and based on the size the dialog has now, so the answer can change while
    // the dialog is still being laid out.
    return frame.left == expected.Left && frame.top == expected.Top;
}

namespace {

// The file name box may be an extended combo box that holds its edit inside. A control that does
// not know the message answers 0, and is then used itself. Null means that the dialog has no such
// box.
HWND FileNameEdit(HWND dialog) {
    HWND box = GetDlgItem(dialog, kFileNameBox);
    HWND edit = box ? reinterpret_cast<HWND>(SendMessageA(box, CBEM_GETEDITCONTROL, 0, 0)) : nullptr;
    return edit ? edit : box;
}

}  // namespace

bool TypeFileName(HWND dialog, const std::string& name) {
    HWND edit = FileNameEdit(dialog);
    if (!edit) return false;
    // The system carries the text of WM_SETTEXT over to the other process, so a pointer into this
    // one is enough.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return true;
}

// For names that the ANSI code page cannot express; the narrow overload would lose those
// characters.
bool TypeFileName(HWND dialog, const std::wstring& name) {
    HWND edit = FileNameEdit(dialog);
    if (!edit) return false;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return true;
}

// True means that the name was entered and OK was pressed, not that the dialog accepted the file
// or closed.
bool ChooseFile(HWND dialog, const std::string& name) {
    if (!TypeFileName(dialog, name)) return false;
    Press(dialog, IDOK);
    return true;
}

bool ChooseFile(HWND dialog, const std::wstring& name) {
    if (!TypeFileName(dialog, name)) return false;
    Press(dialog, IDOK);
    return true;
}

// ---- Keyboard, mouse, clipboard, screen --------------------------------------

bool BringToFront(HWND window) {
    return WaitFor(
        [&] {
            if (GetForegroundWindow() == window) return true;
            // Windows may refuse the request, so it is repeated, and success is judged only by the
            // foreground window seen on the next round.
            SetForegroundWindow(window);
            return false;
        },
        kPatience);
}

// Presses the keys in order and releases them in reverse: Control and C give Control down, C down,
// C up, Control up. The input goes to whichever window has the focus, so the target must be in
// front first.
void PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD vk : keys) key(vk, false);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, true);
    // One call for the whole chord, so that no other input can slip in between its keys.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool ClickCloseBox(HWND window) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    // Look along the title bar, from the right, for the close box.
    int y = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    // The right edge lies just outside the frame, hence the start at one less: a right edge of 500
    // is searched from 499 down to 421. Asking the window what lies at each point avoids assuming
    // the button's size or place.
    for (int x = frame.right - 1; x > frame.right - 80; --x) {
        DWORD_PTR hit = 0;
        if (!SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kPatience,
                                 &hit))
            return false;
        if (hit != HTCLOSE) continue;
        // The button events below carry no position and act where the pointer is, so it has to be
        // moved first.
        SetCursorPos(x, y);
        INPUT click[2]{};
        click[0].type = click[1].type = INPUT_MOUSE;
        click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        // True means that the click was queued; whether the window closes has to be waited for
        // separately.
        return SendInput(2, click, sizeof(INPUT)) == 2;
    }
    return false;
}

// `since` must be the clipboard's sequence number taken before the action that copies; otherwise a
// copy already made would go unnoticed. There are two waits, each with the full limit.
std::optional<std::string> NewClipboardText(DWORD since, DWORD milliseconds) {
    if (!WaitFor([&] { return GetClipboardSequenceNumber() != since; }, milliseconds)) return std::nullopt;
    // The launcher may still be closing it.
    if (!WaitFor([] { return OpenClipboard(nullptr) != FALSE; }, milliseconds)) return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            // Copied while locked, because the memory belongs to the clipboard and not to the
            // caller. Without text on the clipboard the result stays empty.
            text = std::string(bytes);
            GlobalUnlock(data);
        }
    }
    // Until this call no other program, the launcher included, can open the clipboard.
    CloseClipboard();
    return text;
}

// Returns the area's pixels row by row from the top as 0x00RRGGBB, the form ClassifyIcon expects.
// An empty area or a failed copy gives an empty list.
std::vector<uint32_t> CaptureScreen(const RECT& area) {
    int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<uint32_t> pixels;
    if (width <= 0 || height <= 0) return pixels;
    ScreenDc screen(GetDC(nullptr));
    MemoryDc memory(CreateCompatibleDC(screen.Get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdi<HBITMAP> bitmap(CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap.Valid() || !bits) return pixels;
    ScopedSelectObject selected(memory.Get(), bitmap.Get());
    if (BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY)) {
        // GDI may put off drawing; without the flush the bits could be read before the copy has
        // reached them.
        GdiFlush();
        const auto* row = static_cast<const uint32_t*>(bits);
        // Rows of 32-bit pixels need no padding, so the image is one unbroken run. It is copied
        // out because `bits` belongs to the bitmap and goes with it.
        pixels.assign(row, row + static_cast<size_t>(width) * height);
        // The top byte has no defined content in this format, so it is cleared.
        for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    }
    return pixels;
}

// The size of the primary monitor, not of the whole desktop when there are several.
int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace e2e
