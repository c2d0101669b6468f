// The warning box, the notice dialog, the error report and the open-file dialog.
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <cstring>

#include "shell/ansi.h"
#include "shell/clipboard.h"
#include "shell/dll_search.h"
#include "shell/handles.h"
#include "shell/placement.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// Windows' own message boxes put this between the parts they copy on Ctrl+C.
constexpr char kClipboardRule[] = "---------------------------\r\n";
constexpr char kOkCaption[] = "OK";
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kStaticId = 100;

// An empty dialog template; the label and the button are made to measure when
// the dialog starts.
struct alignas(DWORD) NoticeTemplate {
    DLGTEMPLATE Header;
    WORD Menu;
    WORD WindowClass;
    WORD Title;
    WORD PointSize;
    wchar_t Face[13];
};

struct NoticeState {
    const char* Text;
    bool Closed;
};

void CopyNotice(HWND dialog, const NoticeState& notice) {
    ByteString text;
    bool copied = text.Append(kClipboardRule) && text.Append(State().Title) && text.Append("\r\n") &&
                  text.Append(kClipboardRule) && text.Append(notice.Text) && text.Append("\r\n") &&
                  text.Append(kClipboardRule) && text.Append(kOkCaption) && text.Append("   \r\n") &&
                  text.Append(kClipboardRule) && CopyToClipboard(dialog, text);
    // Windows' own boxes beep on Ctrl+C; a copy that did not happen sounds
    // the error instead, all there is to tell for a convenience.
    (void)MessageBeep(copied ? MB_OK : MB_ICONHAND);
}

void LayOutNotice(HWND dialog, const NoticeState& notice) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    RECT textRect{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    {
        // Measured on the screen, where the dialog will draw it.
        ScreenDc screen(GetDC(nullptr));
        ScopedSelectObject selected(screen.Get(), font);
        DrawTextA(screen.Get(), notice.Text, -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    int textWidth = textRect.right;
    int clientWidth = (textWidth > kButtonWidth ? textWidth : kButtonWidth) + 2 * kMargin;
    int clientHeight = kMargin + textRect.bottom + kMargin + kButtonHeight + kMargin;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND label = CreateWindowExA(0, "STATIC", notice.Text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                 kMargin, kMargin, textWidth, textRect.bottom, dialog,
                                 reinterpret_cast<HMENU>(kStaticId), instance, nullptr);
    HWND button = CreateWindowExA(
        0, "BUTTON", kOkCaption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        (clientWidth - kButtonWidth) / 2, clientHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
        dialog, reinterpret_cast<HMENU>(IDOK), instance, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, GetWindowLongA(dialog, GWL_STYLE), FALSE, GetWindowLongA(dialog, GWL_EXSTYLE));
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(button);
}

INT_PTR CALLBACK NoticeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* notice = reinterpret_cast<NoticeState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            SetWindowTextA(dialog, State().Title);
            LayOutNotice(dialog, *reinterpret_cast<NoticeState*>(lParam));
            return FALSE;  // the focus is set
        case WM_COMMAND:
            // Enter and the button give IDOK; Esc and the close box give IDCANCEL.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                notice->Closed = true;
                // A press sent from outside (a screen reader, another program)
                // is handled inside GetMessage, which would then wait on for
                // the next posted message: wake the loop to see the close.
                PostMessageA(dialog, WM_NULL, 0, 0);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

// Places the open-file dialog a third of the way down the application
// window's monitor, once the dialog has its final size.
UINT_PTR CALLBACK OpenDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
        HWND dialog = GetParent(child);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        RECT frame;
        // Left where the system put it when either is unknown.
        if (GetWindowRect(dialog, &frame) &&
            GetMonitorInfoA(MonitorFromWindow(State().Application, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            const RECT& area = monitor.rcMonitor;
            Origin origin = ThirdOfTheWayDown({area.left, area.top, area.right, area.bottom},
                                              frame.right - frame.left, frame.bottom - frame.top);
            SetWindowPos(dialog, nullptr, origin.Left, origin.Top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return 0;
}

// Only a first run shows the open-file dialog, so comdlg32.dll, and the shell
// DLLs it loads in turn, are loaded then rather than at every start. The names
// are looked up the way the import table would look them up; the DLL stays
// loaded until the program ends.
struct CommonDialogs {
    BOOL(WINAPI* GetOpenFileName)(OPENFILENAMEW*) = nullptr;
    DWORD(WINAPI* ExtendedError)() = nullptr;
};

// 0, or the system's code when the DLL or one of its functions cannot be had.
uint32_t LoadCommonDialogs(CommonDialogs& calls) {
    // By its full name in the system folder: a plain name would also be
    // looked for beside the program, on the server share. Where that search
    // cannot be restricted, the DLLs the dialog loads by name come first.
    LoadSystemDllsFor(DllUse::OpenFileDialog);
    HMODULE library = LoadSystemDll("comdlg32.dll");
    if (!library) return GetLastError();
    Find(library, "GetOpenFileNameW", calls.GetOpenFileName);
    if (!calls.GetOpenFileName) return GetLastError();
    Find(library, "CommDlgExtendedError", calls.ExtendedError);
    if (!calls.ExtendedError) return GetLastError();
    return 0;
}

}  // namespace

void WarningBox(const char* text) {
    QuitHeldBack quit;
    // The result is of no interest: the box has only an OK button.
    (void)MessageBoxA(BoxOwner(), text, "", MB_ICONWARNING | MB_OK);
}

void Notice(const char* text) {
    QuitHeldBack quit;
    NoticeTemplate dialogTemplate{};
    dialogTemplate.Header.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialogTemplate.PointSize = 8;
    std::memcpy(dialogTemplate.Face, L"MS Shell Dlg", sizeof L"MS Shell Dlg");

    NoticeState notice{text, false};
    HWND owner = BoxOwner();
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &dialogTemplate.Header, owner,
                                             NoticeProc, reinterpret_cast<LPARAM>(&notice));
    if (!dialog) {
        // Still tell the user, in the plainest form there is.
        MessageBoxA(owner, text, State().Title, MB_OK);
        return;
    }
    // Modal: the application is disabled while the notice is up.
    bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    MSG message;
    while (!notice.Closed) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (message.message == WM_KEYDOWN && message.wParam == 'C' && GetKeyState(VK_CONTROL) < 0 &&
            (message.hwnd == dialog || IsChild(dialog, message.hwnd))) {
            CopyNotice(dialog, notice);
            continue;
        }
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
}

void ErrorReport(const char* message) {
    // A full stop follows a message whose last byte lies above "." (letters,
    // digits, and some punctuation too: "?", ":").
    char text[256];
    size_t length = std::strlen(message);
    if (length > sizeof text - 2) length = sizeof text - 2;
    std::memcpy(text, message, length);
    if (length && static_cast<unsigned char>(text[length - 1]) > '.') text[length++] = '.';
    text[length] = '\0';
    QuitHeldBack quit;
    MessageBoxA(BoxOwner(), text, State().Title, MB_ICONERROR | MB_OK);
}

DialogEnd OpenFileDialog(const char* filter, ChosenFile& chosen, uint32_t& failure) {
    QuitHeldBack quit;
    auto failed = [&failure](uint32_t code) {
        failure = code;
        return DialogEnd::Failed;
    };
    // The dialog wants its entries NUL-separated and the list ended by two NULs.
    // Running out of memory is the only way that building them can fail.
    ByteString entries;
    if (!entries.Append(filter) || !entries.Append('\0')) return failed(ERROR_NOT_ENOUGH_MEMORY);
    char* cursor = const_cast<char*>(entries.CStr());
    for (size_t i = 0; i < entries.Length(); ++i) {
        if (cursor[i] == '|') cursor[i] = '\0';
    }
    WideText wideEntries;
    if (!wideEntries.FromAnsi(entries.CStr(), entries.Length() + 1)) return failed(ERROR_NOT_ENOUGH_MEMORY);

    // The Unicode dialog: the ANSI one would hand back a name that the code
    // page cannot hold with "?" in place of the letters it lacks.
    wchar_t name[MAX_PATH] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = BoxOwner();
    dialog.lpstrFilter = wideEntries.Get();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
    dialog.lpfnHook = OpenDialogHook;
    CommonDialogs calls;
    if (uint32_t code = LoadCommonDialogs(calls)) return failed(code);
    if (!calls.GetOpenFileName(&dialog)) {
        // No extended error is the user's cancel; any other (a chosen name
        // longer than the buffer, for one) is the dialog's failure.
        DWORD code = calls.ExtendedError();
        return code ? failed(code) : DialogEnd::Cancelled;
    }

    chosen.NameFits = ToAnsi(name, chosen.Name);
    // A typed name of a file that does not exist has no short name.
    wchar_t shortName[MAX_PATH];
    DWORD length = GetShortPathNameW(name, shortName, MAX_PATH);
    chosen.ShortNameFits = length > 0 && length < MAX_PATH && ToAnsi(shortName, chosen.ShortName);
    return DialogEnd::Confirmed;
}

}  // namespace shell
