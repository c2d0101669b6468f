// GravaCaminho.exe: writes a launcher's path file the way the launcher does,
// and locks the folder of the path files. The MSI runs it (deferred, as the
// local system) for each module property given on its command line; an
// administrator can run it too:
//
//   GravaCaminho <módulo> <caminho>   writes the module's path file: the path
//                                     in code page 1252 and CR LF
//   GravaCaminho /proteger            lets only administrators and the system
//                                     change c:\zandolir; users may only read
//
// The path is the rest of the command line as given (surrounding quotes
// dropped), read as Unicode, so that an accented name arrives whole whatever
// the console's code page. Each run prints one line saying what it did or why
// it failed. Exit codes: 0 done, 1 wrong arguments, 2 a character the code
// page cannot hold, 3 the write failed (an existing file is left as it was),
// 4 the lock failed.
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <aclapi.h>
// clang-format on

#include "installer/lock_acl.h"
#include "launcher/path_file.h"
#include "profiles/profiles.h"
#include "shell/handles.h"

namespace {

enum Exit : int { kDone = 0, kWrongArguments = 1, kNotInCodePage = 2, kWriteFailed = 3, kLockFailed = 4 };

constexpr UINT kCodePage = 1252;

// Memory from the process heap, freed when it goes out of scope.
template <typename T>
class HeapArray {
public:
    explicit HeapArray(size_t count)
        : data_(static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(T)))) {}
    ~HeapArray() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    T* Get() const { return data_; }

private:
    T* data_;
};

// Memory that a security call returned with LocalAlloc.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (memory_) LocalFree(memory_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void** Receive() { return &memory_; }
    void* Get() const { return memory_; }

private:
    void* memory_ = nullptr;
};

// The one line a run prints, built in a fixed buffer; what does not fit is cut.
class Line {
public:
    Line& operator<<(const wchar_t* text) {
        while (*text && length_ + 1 < kCapacity) text_[length_++] = *text++;
        text_[length_] = L'\0';
        return *this;
    }
    Line& operator<<(DWORD number) {
        wchar_t digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + number % 10);
            number /= 10;
        } while (number);
        wchar_t text[12];
        for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
        text[count] = L'\0';
        return *this << text;
    }
    // The code and the system's text for it, without its line end.
    Line& SystemError(DWORD code) {
        *this << L"erro " << code;
        wchar_t message[512];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, message, sizeof message / sizeof message[0], nullptr);
        while (length && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                          message[length - 1] == L' ' || message[length - 1] == L'.'))
            --length;
        message[length] = L'\0';
        if (length) *this << L": " << message;
        return *this;
    }
    // To the console as Unicode; redirected, in the console's code page,
    // which is what a cmd window shows.
    void Print() {
        *this << L"\r\n";
        HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
        if (!out || out == INVALID_HANDLE_VALUE) return;  // started without a console: nobody to tell
        DWORD mode = 0, written = 0;
        if (GetConsoleMode(out, &mode)) {
            WriteConsoleW(out, text_, static_cast<DWORD>(length_), &written, nullptr);
            return;
        }
        char bytes[kCapacity * 2];
        int count = WideCharToMultiByte(GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_OEMCP, 0, text_,
                                        static_cast<int>(length_), bytes, sizeof bytes, nullptr, nullptr);
        if (count > 0) WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr);
    }

private:
    static constexpr size_t kCapacity = 2048;
    wchar_t text_[kCapacity] = {};
    size_t length_ = 0;
};

constexpr wchar_t kUsage[] =
    L"Uso: GravaCaminho <módulo> <caminho do executável>\r\n"
    L"     GravaCaminho /proteger\r\n"
    L"Grava o arquivo de caminho do módulo em c:\\zandolir (como o inicializador o grava), ou deixa só "
    L"administradores e o sistema alterarem c:\\zandolir.";

bool SameAsciiWord(const wchar_t* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i, ++b) {
        if (!*b) return false;
        wchar_t x = a[i], y = static_cast<unsigned char>(*b);
        if (x >= L'A' && x <= L'Z') x += L'a' - L'A';
        if (y >= L'A' && y <= L'Z') y += L'a' - L'A';
        if (x != y) return false;
    }
    return !*b;
}

// The profile whose module word (its deliverable's name after "Launch") is `word`.
const Profile* FindModule(const wchar_t* word, size_t length) {
    for (const Profile& profile : kProfiles) {
        const char* module = profile.Deliverable + sizeof "Launch" - 1;
        if (SameAsciiWord(word, length, module)) return &profile;
    }
    return nullptr;
}

// A name of ASCII or code page 1252 text, widened for the line.
struct Wide {
    explicit Wide(const char* text) {
        if (!MultiByteToWideChar(kCodePage, 0, text, -1, value, MAX_PATH)) value[0] = L'\0';
    }
    wchar_t value[MAX_PATH];
};

int WriteOnePathFile(const Profile& profile, const wchar_t* path, int pathLength) {
    Wide fileName(profile.PathFileName);
    // The text in code page 1252, refused when a character has no byte
    // there: the file would otherwise name another program than the one given.
    HeapArray<char> bytes(static_cast<size_t>(pathLength) + 1);
    if (!bytes.Get()) return kWriteFailed;
    BOOL usedDefault = FALSE;
    int byteCount = pathLength ? WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, path, pathLength,
                                                     bytes.Get(), pathLength, nullptr, &usedDefault)
                               : 0;
    if (usedDefault || (pathLength && byteCount <= 0)) {
        Line line;
        line << L"GravaCaminho: ERRO: o caminho dado para " << fileName.value
             << L" tem caracteres que o código de página 1252 não representa; o arquivo de caminho não foi "
                L"gravado nem alterado.";
        line.Print();
        return kNotInCodePage;
    }

    // The write puts a new file in the old one's place in one step: a failure
    // at any point leaves the old file as it was.
    EnsurePathFileFolder();
    DWORD code = WritePathFile(profile.PathFileName, bytes.Get(), static_cast<size_t>(byteCount)).ErrorCode;
    Line line;
    if (code) {
        line << L"GravaCaminho: ERRO ao gravar " << fileName.value << L" (";
        line.SystemError(code) << L"); o arquivo de caminho não foi alterado.";
        line.Print();
        return kWriteFailed;
    }
    line << L"GravaCaminho: gravado " << fileName.value;
    line.Print();
    return kDone;
}

int LockFailed(const wchar_t* what, DWORD code) {
    Line line;
    line << L"GravaCaminho: ERRO ao proteger " << Wide(kPathFileFolder).value << L": " << what << L" (";
    line.SystemError(code) << L").";
    line.Print();
    return kLockFailed;
}

int LockFolder() {
    Wide folder(kPathFileFolder);
    EnsurePathFileFolder();
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    if (!administrators.ok) return LockFailed(L"SID", GetLastError());
    LocalMemory acl;
    if (DWORD code = MakeLockAcl(reinterpret_cast<PACL*>(acl.Receive())))
        return LockFailed(L"lista de acesso", code);
    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give himself the rights back.
    if (DWORD code = SetNamedSecurityInfoW(
            folder.value, SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            administrators.Get(), nullptr, static_cast<PACL>(acl.Get()), nullptr))
        return LockFailed(L"pasta", code);

    // The files already there: owned by the administrators, with only the
    // folder's rights (a user's own file would otherwise stay his).
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return LockFailed(L"lista vazia", GetLastError());
    wchar_t pattern[MAX_PATH + 2];
    lstrcpynW(pattern, folder.value, MAX_PATH);
    lstrcatW(pattern, L"\\*");
    WIN32_FIND_DATAW found;
    UniqueFind search(FindFirstFileW(pattern, &found));
    if (!search.Valid()) return LockFailed(L"arquivos", GetLastError());
    do {
        if (!lstrcmpW(found.cFileName, L".") || !lstrcmpW(found.cFileName, L"..")) continue;
        wchar_t child[MAX_PATH * 2];
        lstrcpynW(child, folder.value, MAX_PATH);
        lstrcatW(child, L"\\");
        lstrcatW(child, found.cFileName);
        if (DWORD code = SetNamedSecurityInfoW(child, SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                   UNPROTECTED_DACL_SECURITY_INFORMATION,
                                               administrators.Get(), nullptr, &empty, nullptr))
            return LockFailed(found.cFileName, code);
    } while (FindNextFileW(search.Get(), &found));
    Line line;
    line << L"GravaCaminho: protegida " << folder.value
         << L": administradores e sistema alteram, usuários só leem.";
    line.Print();
    return kDone;
}

// The arguments after the program's own name, as typed.
const wchar_t* SkipProgramName(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int Run(const wchar_t* arguments) {
    const wchar_t* word = arguments;
    const wchar_t* end = word;
    while (*end && *end != L' ' && *end != L'\t') ++end;
    const size_t wordLength = static_cast<size_t>(end - word);
    const wchar_t* rest = end;
    while (*rest == L' ' || *rest == L'\t') ++rest;

    if (SameAsciiWord(word, wordLength, "/proteger") && !*rest) return LockFolder();
    const Profile* profile = wordLength ? FindModule(word, wordLength) : nullptr;
    if (!profile || !*rest) {
        Line line;
        if (wordLength && !profile) line << L"GravaCaminho: módulo desconhecido.\r\n";
        line << kUsage;
        line.Print();
        return kWrongArguments;
    }
    // The path as given, without the quotes around it; nothing else is
    // trimmed, as the launcher keeps every byte of its line.
    int length = lstrlenW(rest);
    if (length >= 2 && rest[0] == L'"' && rest[length - 1] == L'"') {
        ++rest;
        length -= 2;
    }
    return WriteOnePathFile(*profile, rest, length);
}

}  // namespace

int main() { return Run(SkipProgramName(GetCommandLineW())); }
