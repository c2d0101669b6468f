// GravaCaminho.exe: writes a launcher's path file the way the launcher does,
// and locks the folder of the path files. The MSI runs it (deferred, as the
// local system) for each module property given; an administrator can run it
// too:
//
//   GravaCaminho <módulo> <caminho>   writes the module's path file: the path
//                                     in code page 1252 and CR LF
//   GravaCaminho /proteger            lets only administrators and the system
//                                     change c:\zandolir; users may only read
//
// and for the MSI's own use:
//
//   GravaCaminho /msi <módulo> <caminho>  the same write, keeping first what it
//                                         replaces (a copy, or a note that no
//                                         file was there) for /desfazer
//   GravaCaminho /desfazer <módulo>       puts back what /msi kept: the MSI's
//                                         rollback, when a later step fails
//   GravaCaminho /concluir                drops what /msi kept: the MSI's commit
//
// The path is the rest of the command line, read as Unicode, so that an
// accented name arrives whole whatever the console's code page; it is refused
// when a launcher could never start it (installer/path_argument.h). Each run
// prints one line saying what it did or why it failed. Exit codes: 0 done,
// 1 wrong arguments or a path refused, 2 a character the code page cannot
// hold, 3 the write failed (an existing file is left as it was), 4 the lock
// failed.
#include <windows.h>

#include "base/byte_string.h"
#include "installer/fixed_text.h"
#include "installer/lock.h"
#include "installer/path_argument.h"
#include "launcher/path_file.h"
#include "profiles/profiles.h"
#include "shell/dll_search.h"
#include "shell/handles.h"

namespace {

enum Exit : int { kDone = 0, kWrongArguments = 1, kNotInCodePage = 2, kWriteFailed = 3, kLockFailed = 4 };

constexpr UINT kCodePage = 1252;

// The one line a run prints.
constexpr size_t kLineCapacity = 2048;
class Line : public FixedText<Line, kLineCapacity> {
public:
    using FixedText::operator<<;
    Line& operator<<(DWORD number) {
        char digits[kMaxDecimalDigits];
        const char* end = WriteDecimal(digits, number);
        wchar_t text[kMaxDecimalDigits + 1];
        size_t count = 0;
        for (const char* digit = digits; digit != end; ++digit) text[count++] = static_cast<wchar_t>(*digit);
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
            WriteConsoleW(out, Get(), static_cast<DWORD>(Length()), &written, nullptr);
            return;
        }
        char bytes[kLineCapacity * 2];
        int count = WideCharToMultiByte(GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_OEMCP, 0, Get(),
                                        static_cast<int>(Length()), bytes, sizeof bytes, nullptr, nullptr);
        if (count > 0) WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr);
    }
};

constexpr wchar_t kUsage[] =
    L"Uso: GravaCaminho <módulo> <caminho do executável>\r\n"
    L"     GravaCaminho /proteger\r\n"
    L"Grava o arquivo de caminho do módulo em c:\\zandolir (como o inicializador o grava), ou deixa só "
    L"administradores e o sistema alterarem c:\\zandolir.";

int WrongArguments(bool unknownModule) {
    Line line;
    if (unknownModule) line << L"GravaCaminho: módulo desconhecido.\r\n";
    line << kUsage;
    line.Print();
    return kWrongArguments;
}

bool SameAsciiWord(const char16_t* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i, ++b) {
        if (!*b) return false;
        char16_t x = a[i], y = static_cast<unsigned char>(*b);
        if (x >= u'A' && x <= u'Z') x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z') y += u'a' - u'A';
        if (x != y) return false;
    }
    return !*b;
}

// The profile whose module word (its deliverable's name after "Launch") is `word`.
const Profile* FindModule(const char16_t* word, size_t length) {
    if (!length) return nullptr;
    for (const Profile& profile : kProfiles) {
        const char* module = profile.Deliverable + sizeof "Launch" - 1;
        if (SameAsciiWord(word, length, module)) return &profile;
    }
    return nullptr;
}

// A name of ASCII or code page 1252 text, widened for the line and the
// wide calls.
struct Wide {
    explicit Wide(const char* text) {
        if (!MultiByteToWideChar(kCodePage, 0, text, -1, value, MAX_PATH)) value[0] = L'\0';
    }
    wchar_t value[MAX_PATH];
};

// The path file's name without its folder: CaminhoTavrelin.txt.
const wchar_t* BareName(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\') name = at + 1;
    return name;
}

// The run's one line about a path file: what was done to it, or the error
// and what that left.
int Report(DWORD code, const wchar_t* done, const wchar_t* failed, const wchar_t* fileName,
           const wchar_t* left) {
    Line line;
    if (code) {
        line << L"GravaCaminho: ERRO ao " << failed << L" " << fileName << L" (";
        line.SystemError(code) << L")" << left;
        line.Print();
        return kWriteFailed;
    }
    line << L"GravaCaminho: " << done << L" " << fileName;
    line.Print();
    return kDone;
}

constexpr wchar_t kLeftAsItWas[] = L"; o arquivo de caminho não foi alterado.";

int WriteOnePathFile(const Profile& profile, const PathArgument& path) {
    // The write puts a new file in the old one's place in one step: a failure
    // at any point leaves the old file as it was.
    EnsurePathFileFolder();
    DWORD code = WritePathFile(profile.PathFileName, path.Bytes, path.Length).ErrorCode;
    return Report(code, L"gravado", L"gravar", Wide(profile.PathFileName).value, kLeftAsItWas);
}

// Says why the path given for the module is refused; the exit code for it.
int Refused(const Profile& profile, PathVerdict verdict) {
    Line line;
    line << L"GravaCaminho: ERRO: o caminho dado para " << Wide(profile.PathFileName).value << L" "
         << PathRefusal(verdict) << L"; o arquivo de caminho não foi gravado nem alterado.";
    line.Print();
    return verdict == PathVerdict::NotInCodePage ? kNotInCodePage : kWrongArguments;
}

// What /msi keeps of a module's path file for /desfazer, in the temporary
// folder (the local system's, when the MSI runs it): a copy of the file, or
// a note that there was none.
struct KeptCopy {
    explicit KeptCopy(const Profile& profile) {
        wchar_t folder[MAX_PATH];
        DWORD length = GetTempPathW(MAX_PATH, folder);
        if (!length || length >= MAX_PATH) folder[0] = L'\0';
        lstrcpynW(copy, folder, MAX_PATH);
        lstrcatW(copy, L"GravaCaminho-");
        lstrcatW(copy, BareName(Wide(profile.PathFileName).value));
        lstrcpynW(absent, copy, MAX_PATH);
        lstrcatW(absent, L".ausente");
    }
    void Drop() const {
        DeleteFileW(copy);
        DeleteFileW(absent);
    }
    wchar_t copy[MAX_PATH * 2];
    wchar_t absent[MAX_PATH * 2];
};

bool Exists(const wchar_t* name) { return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

int KeepFailed(const wchar_t* fileName, DWORD code) {
    return Report(code ? code : ERROR_GEN_FAILURE, L"", L"guardar uma cópia de", fileName, kLeftAsItWas);
}

int WriteKeepingCopy(const Profile& profile, const char16_t* text, size_t length) {
    // What an earlier install kept is not this one's to put back.
    KeptCopy kept(profile);
    kept.Drop();
    const PathArgument path = ParsePathArgument(text, length);
    if (path.Verdict != PathVerdict::Accepted) return Refused(profile, path.Verdict);
    Wide fileName(profile.PathFileName);
    if (Exists(fileName.value)) {
        if (!CopyFileW(fileName.value, kept.copy, FALSE)) return KeepFailed(fileName.value, GetLastError());
    } else {
        DWORD missing = GetLastError();
        if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND)
            return KeepFailed(fileName.value, missing);
        UniqueFile note(CreateFileW(kept.absent, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!note.Valid()) return KeepFailed(fileName.value, GetLastError());
    }
    return WriteOnePathFile(profile, path);
}

// Puts back what WriteKeepingCopy kept; nothing kept, nothing to do.
int Undo(const Profile& profile) {
    KeptCopy kept(profile);
    Wide fileName(profile.PathFileName);
    DWORD code = 0;
    if (Exists(kept.absent)) {
        if (!DeleteFileW(fileName.value) && GetLastError() != ERROR_FILE_NOT_FOUND) code = GetLastError();
        if (!code) DeleteFileW(kept.absent);
    } else if (Exists(kept.copy)) {
        // A read-only file is not replaced; the copy brings its attributes back.
        SetFileAttributesW(fileName.value, FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExW(kept.copy, fileName.value,
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
            code = GetLastError();
    } else {
        return Report(0, L"nada a desfazer em", L"", fileName.value, L"");
    }
    return Report(code, L"desfeito", L"desfazer", fileName.value, L".");
}

int Conclude() {
    for (const Profile& profile : kProfiles) KeptCopy(profile).Drop();
    return kDone;
}

int Lock() {
    Wide folder(kPathFileFolder);
    EnsurePathFileFolder();
    LockOutcome outcome = LockFolder(folder.value);
    Line line;
    if (outcome.ErrorCode) {
        line << L"GravaCaminho: ERRO ao proteger " << folder.value << L": " << outcome.What << L" (";
        line.SystemError(outcome.ErrorCode) << L").";
        line.Print();
        return kLockFailed;
    }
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
    return line;
}

int Run(const wchar_t* arguments) {
    const auto* text = reinterpret_cast<const char16_t*>(arguments);
    CommandTail first = SplitCommandTail(text, static_cast<size_t>(lstrlenW(arguments)));
    const bool forInstaller = SameAsciiWord(first.Word, first.WordLength, "/msi");
    if (!first.RestLength) {
        if (SameAsciiWord(first.Word, first.WordLength, "/proteger")) return Lock();
        if (SameAsciiWord(first.Word, first.WordLength, "/concluir")) return Conclude();
    }
    if (forInstaller || SameAsciiWord(first.Word, first.WordLength, "/desfazer")) {
        CommandTail second = SplitCommandTail(first.Rest, first.RestLength);
        const Profile* profile = FindModule(second.Word, second.WordLength);
        if (!profile) return WrongArguments(second.WordLength != 0);
        if (forInstaller) return WriteKeepingCopy(*profile, second.Rest, second.RestLength);
        if (second.RestLength) return WrongArguments(false);
        return Undo(*profile);
    }
    const Profile* profile = FindModule(first.Word, first.WordLength);
    if (!profile) return WrongArguments(first.WordLength != 0);
    const PathArgument path = ParsePathArgument(first.Rest, first.RestLength);
    if (path.Verdict != PathVerdict::Accepted) return Refused(*profile, path.Verdict);
    return WriteOnePathFile(*profile, path);
}

}  // namespace

int main() {
    shell::SearchSystemFolderOnly();
    return Run(SkipProgramName(GetCommandLineW()));
}
