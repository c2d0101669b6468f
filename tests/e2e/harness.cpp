#include "tests/e2e/harness.h"

#include <cstring>

namespace e2e {

namespace {

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct Collect {
    DWORD Pid;
    bool VisibleOnly;
    std::vector<Window>* Found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto* collect = reinterpret_cast<Collect*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != collect->Pid) return TRUE;
    if (collect->VisibleOnly && !IsWindowVisible(window)) return TRUE;
    if (ClassOf(window) == "IME") return TRUE;
    collect->Found->push_back(Describe(window));
    return TRUE;
}

}  // namespace

std::string BinPath(const std::string& fileName) { return std::string(LAUNCHER_BIN_DIR) + "\\" + fileName; }

std::string LauncherPath(const std::string& deliverable) { return BinPath(deliverable + ".exe"); }

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    return CloseHandle(file) && ok;
}

std::optional<std::string> ReadBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool RemoveTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    SetFileAttributesA(path.c_str(), attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) != FALSE;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(entry.cFileName, ".") && std::strcmp(entry.cFileName, ".."))
                RemoveTree(path + "\\" + entry.cFileName);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    return RemoveDirectoryA(path.c_str()) != FALSE;
}

bool CopyProgram(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

std::vector<std::string> ProbeLog(const std::string& probePath) {
    std::vector<std::string> lines;
    std::optional<std::string> log = ReadBytes(probePath + ".log");
    if (!log) return lines;
    size_t start = 0;
    for (size_t end; (end = log->find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log->substr(start, end - start));
    return lines;
}

void ResetPathFiles() { RemoveTree(kFolder); }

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
    window.Text = TextOf(handle);
    window.Style = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
    window.ExStyle = static_cast<DWORD>(GetWindowLongA(handle, GWL_EXSTYLE));
    window.Owner = GetWindow(handle, GW_OWNER);
    GetWindowRect(handle, &window.Frame);
    GetClientRect(handle, &window.Client);
    return window;
}

Process::Process(const std::string& program, WORD showState, const std::string& arguments, const std::string& folder) {
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showState;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        process_ = started.hProcess;
        pid_ = started.dwProcessId;
        CloseHandle(started.hThread);
    }
}

Process::~Process() {
    if (!process_) return;
    if (Running()) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, kPatience);
    }
    CloseHandle(process_);
}

bool Process::Running() { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitForExit(DWORD milliseconds, std::vector<Window>* shown) {
    if (!process_) return std::nullopt;
    if (shown) {
        for (DWORD waited = 0; Running() && waited <= milliseconds; waited += 5) {
            for (const Window& window : VisibleWindows()) shown->push_back(window);
            Sleep(5);
        }
    }
    if (WaitForSingleObject(process_, shown ? 0 : milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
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

std::optional<Window> Process::WaitForWindow(const std::string& className, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        for (const Window& window : VisibleWindows())
            if (window.ClassName == className) return window;
        if (!Running()) return std::nullopt;
        Sleep(20);
    }
    return std::nullopt;
}

bool Process::WaitForNoWindow(const std::string& className, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        bool seen = false;
        for (const Window& window : VisibleWindows()) seen = seen || window.ClassName == className;
        if (!seen) return true;
        Sleep(20);
    }
    return false;
}

std::optional<Box> WaitForBox(Process& run, DWORD milliseconds) {
    std::optional<Window> frame = run.WaitForWindow("#32770", milliseconds);
    if (!frame) return std::nullopt;
    Box box{*frame, frame->Text, ""};
    // The message is the static that holds text (the icon's static holds none).
    for (HWND child = GetWindow(frame->Handle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static") {
            std::string text = TextOf(child);
            if (!text.empty()) {
                box.Text = text;
                break;
            }
        }
    }
    return box;
}

void Press(HWND dialog, int id) {
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_ABORTIFHUNG, kPatience, nullptr);
}

}  // namespace e2e
