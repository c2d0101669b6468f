#include "tests/e2e/faults.h"

#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <cwchar>

#include "launcher/byte_string.h"
#include "launcher/texts.h"

namespace e2e::faults {

namespace {

// Control ids of Wine's dialogs (see WINE.md): the message box's text and
// icon, the open-file dialog's file-name box.
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconIdWine = 0x440;
constexpr int kBoxIconIdWindows = 0x14;
constexpr int kFileNameBoxId = 0x47c;

std::string Title(const Profile& profile) {
    std::string title = profile.Deliverable;
    for (size_t i = 1; i < title.size(); ++i) title[i] = static_cast<char>(std::tolower(title[i]));
    return title;
}

std::string Shown(const ByteString& text) { return std::string(text.CStr(), text.Length()); }

bool WaitGone(HWND window) {
    for (DWORD waited = 0; waited <= kPatience; waited += 20) {
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        Sleep(20);
    }
    return false;
}

// The icon's colours as drawn on the screen: HICONs cannot be compared
// across processes.
std::string ClassifyIconPixels(HWND icon) {
    RECT frame;
    if (!GetWindowRect(icon, &frame)) return "unknown";
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return "unknown";
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    GdiFlush();
    int yellow = 0, red = 0, blue = 0;
    const auto* pixel = static_cast<const unsigned char*>(bits);
    for (int i = 0; pixel && i < width * height; ++i, pixel += 4) {
        int b = pixel[0], g = pixel[1], r = pixel[2];
        if (r > 200 && g > 150 && b < 120)
            ++yellow;
        else if (r > 150 && g < 100 && b < 100)
            ++red;
        else if (b > 150 && r < 120)
            ++blue;
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const int enough = width * height / 20;
    if (yellow >= enough && yellow > red && yellow > blue) return "warning";
    if (red >= enough && red > yellow && red > blue) return "error";
    if (blue >= enough && blue > yellow && blue > red) return "information";
    return "unknown";
}

std::string IconOf(HWND box) {
    HWND icon = GetDlgItem(box, kBoxIconIdWine);
    if (!icon) icon = GetDlgItem(box, kBoxIconIdWindows);
    if (!icon || !IsWindowVisible(icon)) return "none";
    // The box may be on the screen before it is painted.
    std::string seen = "unknown";
    for (DWORD waited = 0; waited <= kPatience && seen == "unknown"; waited += 50) {
        seen = ClassifyIconPixels(icon);
        if (seen == "unknown") Sleep(50);
    }
    return seen;
}

Met ReadBox(HWND box) {
    Met met;
    met.Kind = GetDlgItem(box, kBoxTextId) ? "box" : "notice";
    met.Caption = TextOf(box);
    // The text is the static that holds text (an icon's static holds none).
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32] = {};
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") != 0) continue;
        std::string text = TextOf(child);
        if (!text.empty()) {
            met.Text = text;
            break;
        }
    }
    met.Icon = IconOf(box);
    return met;
}

void Answer(HWND dialog, const UserAnswer& answer) {
    HWND nameBox = GetDlgItem(dialog, kFileNameBoxId);
    HWND edit = nameBox ? reinterpret_cast<HWND>(SendMessageA(nameBox, CBEM_GETEDITCONTROL, 0, 0)) : nullptr;
    if (edit && answer.Name) {
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.Name->c_str()));
    } else if (edit && answer.WideName) {
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.WideName->c_str()));
    } else {
        Press(dialog, IDCANCEL);
        return;
    }
    Press(dialog, IDOK);
}

HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Met& met) {
    out << "{" << met.Kind << ", caption \"" << met.Caption << "\", icon " << met.Icon << ", text \"";
    for (unsigned char byte : met.Text) {
        if (byte >= 32 && byte < 127) {
            out << byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out << escaped;
        }
    }
    return out << "\"}";
}

Met FirstRunBox(const Profile& profile) {
    ByteString text;
    BuildFirstRunWarning(profile, text);
    return {"box", "", Shown(text), "warning"};
}

Met NotStartedBox() {
    ByteString text;
    BuildNotStartedWarning(text);
    return {"box", "", Shown(text), "warning"};
}

Met ErrorBox(const Profile& profile, const std::string& text) {
    return {"box", Title(profile), text, "error"};
}

Met NoticeMet(const Profile& profile) { return {"notice", Title(profile), kReopenNotice, "none"}; }

Met DialogMet() { return {"dialog", "", "", ""}; }

Outcome RunAsUser(const std::string& deliverable, const UserAnswer& answer) {
    Outcome outcome;
    Process run(LauncherPath(deliverable));
    if (!run.Started()) return outcome;
    // Each box or dialog in turn, until the launcher ends or shows nothing
    // more for a whole patience.
    while (std::optional<Window> window = run.WaitForWindow("#32770")) {
        if (GetDlgItem(window->Handle, kFileNameBoxId)) {
            outcome.Met.push_back(DialogMet());
            Answer(window->Handle, answer);
        } else {
            outcome.Met.push_back(ReadBox(window->Handle));
            Press(window->Handle, IDOK);
        }
        if (!WaitGone(window->Handle)) break;
    }
    outcome.ExitCode = run.WaitForExit();
    return outcome;
}

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
    if (!snapshot.Exists) return out << "{missing}";
    return out << "{attributes 0x" << std::hex << snapshot.Attributes << std::dec << ", " << snapshot.Size
               << " bytes, written " << snapshot.LastWrite << ", hash " << std::hex << snapshot.Hash
               << std::dec << "}";
}

Snapshot Take(const std::string& path) {
    Snapshot snapshot;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return snapshot;
    snapshot.Exists = true;
    snapshot.Attributes = data.dwFileAttributes;
    snapshot.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    snapshot.LastWrite =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return snapshot;
    HANDLE file = OpenForReading(Wide(path));
    if (file == INVALID_HANDLE_VALUE) return snapshot;
    uint64_t hash = 1469598103934665603ull;
    static char chunk[1 << 20];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) {
        for (DWORD i = 0; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 1099511628211ull;
    }
    CloseHandle(file);
    snapshot.Hash = hash;
    return snapshot;
}

bool WriteRepeated(const std::string& path, const std::string& piece, uint64_t size) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string chunk;
    while (chunk.size() < (1u << 20)) chunk += piece;
    chunk.resize(1u << 20);
    bool ok = true;
    for (uint64_t left = size; ok && left;) {
        DWORD count = static_cast<DWORD>(left < chunk.size() ? left : chunk.size());
        DWORD written = 0;
        ok = WriteFile(file, chunk.data(), count, &written, nullptr) && written == count;
        left -= count;
    }
    return CloseHandle(file) && ok;
}

bool SetWriteYear(const std::string& path, WORD year) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = 6;
    time.wDay = 15;
    time.wHour = 12;
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&time, &fileTime)) return false;
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool set = SetFileTime(file, nullptr, nullptr, &fileTime) != FALSE;
    return CloseHandle(file) && set;
}

std::wstring Wide(const std::string& ansi) {
    if (ansi.empty()) return {};
    std::wstring wide(ansi.size(), L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                     static_cast<int>(wide.size()));
    wide.resize(length > 0 ? length : 0);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    std::string ansi(wide.size() * 2, '\0');
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                                     static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(length > 0 ? length : 0);
    return ansi;
}

bool CopyProgramW(const std::string& from, const std::wstring& to) {
    return CopyFileW(Wide(from).c_str(), to.c_str(), FALSE) != FALSE;
}

bool RemoveTreeW(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    SetFileAttributesW(path.c_str(), attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != FALSE;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::wcscmp(entry.cFileName, L".") && std::wcscmp(entry.cFileName, L".."))
                RemoveTreeW(path + L"\\" + entry.cFileName);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    HANDLE first = OpenForReading(a);
    HANDLE second = OpenForReading(b);
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
                GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
                one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    return same;
}

std::string ShortName(const std::wstring& path) {
    wchar_t name[MAX_PATH] = {};
    DWORD length = GetShortPathNameW(path.c_str(), name, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Narrow(name) : std::string();
}

std::vector<std::wstring> ProbesUnder(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> probes;
    for (const std::wstring& folder : folders) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\*.exe").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                probes.push_back((folder.back() == L'\\' ? folder : folder + L"\\") + entry.cFileName);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    return probes;
}

std::vector<std::string> ProbeLines(const std::wstring& probe) {
    std::vector<std::string> lines;
    HANDLE file = OpenForReading(probe + L".log");
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string log;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) log.append(chunk, got);
    CloseHandle(file);
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = log.substr(start, end - start);
        lines.push_back(line.substr(0, line.rfind('|')));
    }
    return lines;
}

std::vector<std::string> WaitForProbeLines(const std::wstring& probe, size_t count, DWORD milliseconds) {
    std::vector<std::string> lines = ProbeLines(probe);
    for (DWORD waited = 0; lines.size() < count && waited < milliseconds; waited += 50) {
        Sleep(50);
        lines = ProbeLines(probe);
    }
    return lines;
}

}  // namespace e2e::faults
