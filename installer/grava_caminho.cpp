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
//                                         replaces (its bytes and attributes,
//                                         or a note that no file was there)
//                                         for /desfazer
//   GravaCaminho /desfazer <módulo>       puts back what /msi kept: the MSI's
//                                         rollback, when a later step fails
//   GravaCaminho /msi /proteger           the lock, keeping first the owner and
//                                         list of c:\zandolir and of everything
//                                         in it (installer/lock_undo.h)
//   GravaCaminho /desfazer /proteger      puts those back: the lock's rollback
//   GravaCaminho /concluir                drops what /msi kept: the MSI's commit
//
// What /msi keeps is in the registry, under HKLM, which only administrators
// and the system may write, so that no user can put something there for the
// rollback to bring into c:\zandolir. That folder is usually a user's: every
// run looks at it and at each file it would write, move, delete or lock
// without following it, and refuses, before it changes anything, a junction,
// a link or a file with more than one name (a hard link) there, which would
// have the write or the lock land on what it points to. A read-only path file
// is replaced (this is the administrators' own tool) and stays read-only,
// hidden and system as it was.
//
// The path is the rest of the command line, read as Unicode, so that an
// accented name arrives whole whatever the console's code page; it is refused
// when a launcher could never start it (installer/path_argument.h). Each run
// prints one line saying what it did or why it failed. Exit codes: 0 done,
// 1 wrong arguments or a path refused, 2 a character the code page cannot
// hold, 3 the write failed (an existing file is left as it was), 4 the lock
// failed, 5 c:\zandolir or a file in it is a junction, a link or a file with
// more than one name (nothing was changed).
#include <windows.h>

#include <cstddef>

#include "base/byte_string.h"
#include "installer/entry.h"
#include "installer/fixed_text.h"
#include "installer/lock.h"
#include "installer/lock_undo.h"
#include "installer/path_argument.h"
#include "launcher/path_file.h"
#include "mensagens.h"
#include "profiles/profiles.h"
#include "shell/dll_search.h"
#include "shell/event_log.h"
#include "shell/handles.h"

namespace {

enum Exit : int {
    kDone = 0,
    kWrongArguments = 1,
    kNotInCodePage = 2,
    kWriteFailed = 3,
    kLockFailed = 4,
    kLinkRefused = 5,
};

constexpr UINT kCodePage = 1252;

// The one line a run prints.
constexpr size_t kLineCapacity = 2048;
// The line as printed last, without its line end, for the log.
wchar_t g_printed[kLineCapacity];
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
        lstrcpynW(g_printed, Get(), kLineCapacity);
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

// Says that `name` is a link or one of several names of a file, and that
// nothing was done; the exit code for it.
int LinkRefused(const wchar_t* name, EntryState state) {
    Line line;
    line << L"GravaCaminho: ERRO: " << name
         << (state == EntryState::HardLinked ? L" é um arquivo com mais de um nome (link físico)"
                                             : L" é uma junção, um link simbólico ou um ponto de montagem")
         << L"; nada foi alterado.";
    line.Print();
    return kLinkRefused;
}

// c:\zandolir, looked at and held for the run: 0, or the exit code once the
// line is printed. Held with the right to list it and without sharing its
// deletion, nobody can move it aside and put a link in its place meanwhile.
int HoldFolder(UniqueFile& held) {
    EnsurePathFileFolder();
    Wide folder(kPathFileFolder);
    const DWORD nameAttributes = GetFileAttributesW(folder.value);
    held = UniqueFile(CreateFileW(folder.value, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EntryCheck check;
    if (held.Valid()) check = CheckOpenEntry(held.Get(), nameAttributes);
    else check.ErrorCode = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    if (check.State == EntryState::Link) return LinkRefused(folder.value, check.State);
    if (check.State == EntryState::Plain && !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY))
        check.ErrorCode = ERROR_DIRECTORY;
    if (check.ErrorCode)
        return Report(check.ErrorCode, L"", L"abrir a pasta", folder.value, L"; nada foi alterado.");
    return kDone;
}

// The path file, looked at before anything changes: 0 and what it is, or the
// exit code once the line is printed. `opened` gets a plain file opened with
// `access`.
int LookAtPathFile(const wchar_t* fileName, EntryCheck& check, DWORD access = 0,
                   UniqueFile* opened = nullptr) {
    check = CheckEntry(fileName, access, opened);
    if (check.State == EntryState::Link || check.State == EntryState::HardLinked)
        return LinkRefused(fileName, check.State);
    if (check.State == EntryState::Unknown)
        return Report(check.ErrorCode, L"", L"examinar", fileName, kLeftAsItWas);
    return kDone;
}

// Says why the path given for the module is refused; the exit code for it.
int Refused(const Profile& profile, PathVerdict verdict) {
    Line line;
    line << L"GravaCaminho: ERRO: o caminho dado para " << Wide(profile.PathFileName).value << L" "
         << PathRefusal(verdict) << L"; o arquivo de caminho não foi gravado nem alterado.";
    line.Print();
    return verdict == PathVerdict::NotInCodePage ? kNotInCodePage : kWrongArguments;
}

// What /msi keeps of the path files for /desfazer: one value a path file,
// named after it, under a key of HKLM that only administrators and the
// system may write. Its data: the file's attributes, then its bytes; or
// kAbsent alone when there was no file.
constexpr DWORD kAbsent = INVALID_FILE_ATTRIBUTES;
// A path file is a line of a few hundred bytes; a file far larger than any
// is not kept, and not replaced either.
constexpr DWORD kMaxKept = 64 * 1024;
// The attributes that are put back.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct Kept {
    DWORD Attributes;
    char Bytes[kMaxKept];
    DWORD Length;
};
// The value's data is the start of it, as it is.
static_assert(offsetof(Kept, Bytes) == sizeof(DWORD));
// One at a time, from the heap: too large for the stack, and as a global it
// would take that room in the program itself.
Kept* g_kept = nullptr;

bool MakeRoomForKept() {
    if (!g_kept) g_kept = static_cast<Kept*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Kept)));
    return g_kept != nullptr;
}

// 0 once what `file` holds (or its absence) is kept under `valueName`.
DWORD Keep(const wchar_t* valueName, HANDLE file, const EntryCheck& check) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    g_kept->Attributes = kAbsent;
    g_kept->Length = 0;
    if (check.State == EntryState::Plain) {
        g_kept->Attributes = check.Attributes & kKeptAttributes;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) return GetLastError();
        if (size.QuadPart > kMaxKept) return ERROR_FILE_TOO_LARGE;
        while (g_kept->Length < size.QuadPart) {
            DWORD got = 0;
            if (!ReadFile(file, g_kept->Bytes + g_kept->Length, kMaxKept - g_kept->Length, &got, nullptr))
                return GetLastError();
            if (!got) break;
            g_kept->Length += got;
        }
    }
    HKEY opened;
    if (LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       &opened, nullptr))
        return static_cast<DWORD>(code);
    UniqueKey key(opened);
    return static_cast<DWORD>(RegSetValueExW(key.Get(), valueName, 0, REG_BINARY,
                                             reinterpret_cast<const BYTE*>(g_kept),
                                             sizeof(DWORD) + g_kept->Length));
}

// Reads what was kept under `valueName` into g_kept: 0, ERROR_FILE_NOT_FOUND
// when nothing is, or the system's error.
DWORD ReadKept(const wchar_t* valueName) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    HKEY opened;
    if (LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_QUERY_VALUE, &opened))
        return static_cast<DWORD>(code);
    UniqueKey key(opened);
    DWORD type = 0, size = sizeof(DWORD) + kMaxKept;
    if (LSTATUS code =
            RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(g_kept), &size))
        return static_cast<DWORD>(code);
    if (type != REG_BINARY || size < sizeof(DWORD)) return ERROR_INVALID_DATA;
    g_kept->Length = size - sizeof(DWORD);
    return 0;
}

// 0 once nothing is kept under `valueName`, also when nothing was.
DWORD DropKept(const wchar_t* valueName) {
    HKEY opened;
    LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_SET_VALUE, &opened);
    if (code == ERROR_FILE_NOT_FOUND) return 0;
    if (code) return static_cast<DWORD>(code);
    UniqueKey key(opened);
    code = RegDeleteValueW(key.Get(), valueName);
    return code == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(code);
}

int KeepFailed(const wchar_t* fileName, DWORD code) {
    return Report(code ? code : ERROR_GEN_FAILURE, L"", L"guardar uma cópia de", fileName, kLeftAsItWas);
}

// Writes the module's path file; with `keepUnder`, first keeps what it
// replaces under that value for /desfazer.
int WriteOnePathFile(const Profile& profile, const PathArgument& path, const wchar_t* keepUnder = nullptr) {
    UniqueFile folder;
    if (int refused = HoldFolder(folder)) return refused;
    Wide fileName(profile.PathFileName);
    EntryCheck check;
    if (keepUnder) {
        // Read through the handle that was looked at: what is kept is that file.
        UniqueFile file;
        if (int refused = LookAtPathFile(fileName.value, check, GENERIC_READ, &file)) return refused;
        if (DWORD code = Keep(keepUnder, file.Get(), check)) return KeepFailed(fileName.value, code);
    } else if (int refused = LookAtPathFile(fileName.value, check)) {
        return refused;
    }
    // The write puts a new file in the old one's place in one step: a failure
    // at any point leaves the old file as it was.
    DWORD code =
        WritePathFile(profile.PathFileName, path.Bytes, path.Length, ReadOnlyFile::Replace).ErrorCode;
    return Report(code, L"gravado", L"gravar", fileName.value, kLeftAsItWas);
}

int WriteKeepingCopy(const Profile& profile, const char16_t* text, size_t length) {
    Wide fileName(profile.PathFileName);
    const wchar_t* valueName = BareName(fileName.value);
    // What an earlier install kept is not this one's to put back.
    if (DWORD code = DropKept(valueName)) return KeepFailed(fileName.value, code);
    const PathArgument path = ParseInstallerPathArgument(text, length);
    if (path.Verdict != PathVerdict::Accepted) return Refused(profile, path.Verdict);
    return WriteOnePathFile(profile, path, valueName);
}

// Puts back what WriteKeepingCopy kept; nothing kept, nothing to do. The old
// bytes are written as the write does it, so that the file is a new one of
// c:\zandolir's, with the folder's rights, whatever else the old one had.
int Undo(const Profile& profile) {
    Wide fileName(profile.PathFileName);
    const wchar_t* valueName = BareName(fileName.value);
    DWORD code = ReadKept(valueName);
    if (code == ERROR_FILE_NOT_FOUND) return Report(0, L"nada a desfazer em", L"", fileName.value, L"");
    if (code) return Report(code, L"", L"ler a cópia guardada de", fileName.value, kLeftAsItWas);
    UniqueFile folder;
    if (int refused = HoldFolder(folder)) return refused;
    EntryCheck check;
    if (int refused = LookAtPathFile(fileName.value, check)) return refused;
    if (g_kept->Attributes == kAbsent) {
        if (check.State == EntryState::Plain) {
            if (check.Attributes & FILE_ATTRIBUTE_READONLY)
                (void)SetFileAttributesW(fileName.value,
                                         FILE_ATTRIBUTE_NORMAL);  // the delete says if it failed
            if (!DeleteFileW(fileName.value) && GetLastError() != ERROR_FILE_NOT_FOUND) code = GetLastError();
        }
    } else {
        code = WriteWholeFile(profile.PathFileName, g_kept->Bytes, g_kept->Length, ReadOnlyFile::Replace)
                   .ErrorCode;
        if (!code && !SetFileAttributesW(fileName.value,
                                         g_kept->Attributes ? g_kept->Attributes : FILE_ATTRIBUTE_NORMAL))
            code = GetLastError();
    }
    // Done once: what was kept goes, and with it the next rollback's work.
    if (!code) code = DropKept(valueName);
    return Report(code, L"desfeito", L"desfazer", fileName.value, L".");
}

int Conclude() {
    DWORD code = 0;
    for (const Profile& profile : kProfiles)
        if (DWORD dropped = DropKept(BareName(Wide(profile.PathFileName).value)); !code) code = dropped;
    if (!code) {
        LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeptKey);
        if (removed != ERROR_FILE_NOT_FOUND) code = static_cast<DWORD>(removed);
    }
    if (!code) return kDone;
    Line line;
    line << L"GravaCaminho: ERRO ao apagar as cópias guardadas (";
    line.SystemError(code) << L").";
    line.Print();
    return kWriteFailed;
}

// The run's one line about the lock (or its keep, its undo): `done`, or what
// refused it or failed; the exit code for it.
int LockReport(const wchar_t* folder, const LockOutcome& outcome, const wchar_t* failed, const wchar_t* done,
               const wchar_t* doneAfter = L".") {
    if (outcome.Found == EntryState::Link || outcome.Found == EntryState::HardLinked) {
        wchar_t name[MAX_PATH * 2];
        lstrcpynW(name, folder, MAX_PATH);
        if (lstrcmpW(outcome.What, L"pasta")) {
            lstrcatW(name, L"\\");
            lstrcatW(name, outcome.What);
        }
        return LinkRefused(name, outcome.Found);
    }
    Line line;
    if (outcome.ErrorCode) {
        line << L"GravaCaminho: ERRO ao " << failed << L" " << folder << L": " << outcome.What << L" (";
        line.SystemError(outcome.ErrorCode) << L").";
        line.Print();
        return kLockFailed;
    }
    line << L"GravaCaminho: " << done << L" " << folder << doneAfter;
    line.Print();
    return kDone;
}

// The lock; for the MSI, `keep` first keeps what the lock changes, for the
// rollback.
int Lock(bool keep) {
    Wide folder(kPathFileFolder);
    // Made here, the rollback may take it away again.
    const bool created = keep && CreateDirectoryW(folder.value, nullptr);
    UniqueFile held;
    if (int refused = HoldFolder(held)) return refused;
    if (keep)
        if (LockOutcome outcome = KeepBeforeLock(folder.value, created); outcome.ErrorCode)
            return LockReport(folder.value, outcome, L"guardar a proteção de", L"");
    return LockReport(folder.value, LockFolder(folder.value), L"proteger", L"protegida",
                      L": administradores e sistema alteram, usuários só leem.");
}

// Puts back what Lock(true) kept; nothing kept, nothing to do.
int UndoLock() {
    Wide folder(kPathFileFolder);
    bool nothingKept = false;
    const LockOutcome outcome = PutBackLock(folder.value, nothingKept);
    if (outcome.Found == EntryState::Link || outcome.Found == EntryState::HardLinked) {
        // Put back all the rest: only that entry is left as it is.
        Line line;
        line << L"GravaCaminho: ERRO ao desfazer a proteção de " << folder.value << L": " << outcome.What
             << (outcome.Found == EntryState::HardLinked
                     ? L" é um arquivo com mais de um nome (link físico)"
                     : L" é uma junção, um link simbólico ou um ponto de montagem")
             << L" e ficou como estava.";
        line.Print();
        return kLinkRefused;
    }
    return LockReport(folder.value, outcome, L"desfazer a proteção de",
                      nothingKept ? L"nada a desfazer na proteção de" : L"desfeita a proteção de");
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
        if (SameAsciiWord(first.Word, first.WordLength, "/proteger")) return Lock(false);
        if (SameAsciiWord(first.Word, first.WordLength, "/concluir")) return Conclude();
    }
    if (forInstaller || SameAsciiWord(first.Word, first.WordLength, "/desfazer")) {
        CommandTail second = SplitCommandTail(first.Rest, first.RestLength);
        if (!second.RestLength && SameAsciiWord(second.Word, second.WordLength, "/proteger"))
            return forInstaller ? Lock(true) : UndoLock();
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

// Run by the MSI, a refusal or a failure ends the installation: it goes to
// the Application log too, where IT finds it without the installation's log.
void LogForInstaller(const wchar_t* arguments, int exitCode) {
    const auto* text = reinterpret_cast<const char16_t*>(arguments);
    CommandTail first = SplitCommandTail(text, static_cast<size_t>(lstrlenW(arguments)));
    if (!SameAsciiWord(first.Word, first.WordLength, "/msi") &&
        !SameAsciiWord(first.Word, first.WordLength, "/desfazer"))
        return;
    while (*arguments == L' ' || *arguments == L'\t') ++arguments;
    Line command, line, code;
    command << L"Programa: GravaCaminho.exe " << arguments;
    line << L"Mensagem: " << g_printed;
    code << L"Código de saída: " << static_cast<DWORD>(exitCode);
    const wchar_t* inserts[] = {command.Get(), line.Get(), code.Get()};
    const bool refused = exitCode == kWrongArguments || exitCode == kNotInCodePage;
    shell::LogEventWide(shell::EventType::Error,
                        refused ? EVENTO_GRAVACAMINHO_RECUSOU : EVENTO_GRAVACAMINHO_FALHOU, inserts, 3);
}

}  // namespace

int main() {
    shell::SearchSystemFolderOnly();
    const wchar_t* arguments = SkipProgramName(GetCommandLineW());
    const int exitCode = Run(arguments);
    if (exitCode != kDone) LogForInstaller(arguments, exitCode);
    return exitCode;
}
