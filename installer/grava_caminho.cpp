// GravaCaminho.exe: writes a launcher's path file the way the launcher does,
// and locks the folder of the path files. The MSI runs it (deferred, as the
// local system) for each module property given; an administrator can run it
// too:
//
//   GravaCaminho <módulo> <caminho>   writes the module's path file: the path
//                                     in code page 1252 and CR LF
//   GravaCaminho /proteger            lets only administrators and the system
//                                     change c:\zandolir; users may only read
//                                     (a folder the lock makes anew and swaps
//                                     in: installer/lock.h)
//
// and for the MSI's own use:
//
//   GravaCaminho /msi <módulo> <caminho>  the same write, keeping first what it
//                                         replaces (its bytes and attributes,
//                                         or a note that no file was there)
//                                         for /desfazer
//   GravaCaminho /desfazer <módulo>       puts back what /msi kept: the MSI's
//                                         rollback, when a later step fails
//   GravaCaminho /msi /proteger <marca>   the lock, keeping what its rollback
//                                         undoes under the install's mark
//                                         (installer/lock_undo.h)
//   GravaCaminho /desfazer /proteger <marca>  the lock's rollback: the old
//                                         folder back, for that mark only
//   GravaCaminho /concluir                drops what /msi kept: the MSI's commit
//
// What /msi keeps is in the registry, under HKLM, which only administrators
// and the system may write, so that no user can put something there for the
// rollback to bring into c:\zandolir. That folder is usually a user's: every
// run holds it, opens each file it would write, keep, restore or delete by
// its name in the held folder without following it, refuses a junction, a
// link or a file with more than one name (a hard link) there, and then acts
// only through the handles it looked at (shell/held_files.h): the new file
// takes the path file's name over, and nothing a user put there meanwhile is
// written. A read-only path file is replaced (this is the administrators' own
// tool) and stays read-only, hidden and system as it was.
//
// The path is the rest of the command line, read as Unicode, so that an
// accented name arrives whole whatever the console's code page; it is refused
// when a launcher could never start it (installer/path_argument.h). Each run
// prints one line saying what it did or why it failed. Exit codes: 0 done,
// 1 wrong arguments or a path refused, 2 a character the code page cannot
// hold, 3 the write failed (an existing file is left as it was; a path file
// over 64 KB, a folder at its name or its temporary names all taken say so
// on their own lines), 4 the lock, its keep or its undo failed (the line
// says what it left changed, if anything), 5 c:\zandolir or a path file in
// it is a junction, a link or a file with more than one name (nothing was
// changed).
#include <windows.h>

#include <cstddef>
#include <utility>

#include "base/byte_string.h"
#include "installer/entry.h"
#include "installer/fixed_text.h"
#include "installer/kept_copies.h"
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
// In .bss, which takes no room in the file (GCC puts it in .data here).
__attribute__((section(".bss"))) wchar_t g_printed[kLineCapacity];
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

// The denials that any user of an unlocked c:\zandolir can bring about, each
// with its own line: what is in the way, and what the administrator does.
enum class InTheWay { FolderAtName, TooLarge, TemporaryNamesTaken, HeldOpen };

int Denied(const wchar_t* fileName, InTheWay what) {
    Line line;
    line << L"GravaCaminho: ERRO: ";
    const wchar_t* bare = BareName(fileName);
    switch (what) {
        case InTheWay::FolderAtName:
            line << fileName << L" é uma pasta, não um arquivo; nada foi alterado. Remova essa pasta de "
                 << L"c:\\zandolir e rode de novo.";
            break;
        case InTheWay::TooLarge:
            line << fileName << L" tem mais de 64 KB e não é um arquivo de caminho; nada foi alterado. "
                 << L"Apague-o ou mova-o para fora de c:\\zandolir e rode de novo.";
            break;
        case InTheWay::TemporaryNamesTaken:
            line << L"os nomes temporários de " << fileName << L" estão todos tomados; nada foi alterado. "
                 << L"Apague de c:\\zandolir o que se chama " << bare << L".<número>.tmp e rode de novo.";
            break;
        case InTheWay::HeldOpen:
            line << fileName << L" está aberto por outro programa, que não deixa substituí-lo; nada foi "
                 << L"alterado. Feche esse programa e rode de novo.";
            break;
    }
    line.Print();
    return kWriteFailed;
}

// c:\zandolir, looked at and held for the run: 0, or the exit code once the
// line is printed. Held without sharing its deletion, nobody can move it
// aside and put a link in its place meanwhile; every entry is then opened
// by its name in it (shell/held_files.h).
int HoldPathFileFolder(UniqueFile& held) {
    EnsurePathFileFolder();
    Wide folder(kPathFileFolder);
    EntryCheck check;
    const DWORD code = HoldFolder(folder.value, held, check);
    if (check.State == EntryState::Link) return LinkRefused(folder.value, check.State);
    if (code) return Report(code, L"", L"abrir a pasta", folder.value, L"; nada foi alterado.");
    return kDone;
}

// The path file, opened by its name in the held folder and looked at through
// that handle before anything changes: 0 and what it is, or the exit code
// once the line is printed. `opened` gets a plain file opened with `access`.
int LookAtPathFile(HANDLE folder, const wchar_t* fileName, EntryCheck& check, DWORD access = 0,
                   UniqueFile* opened = nullptr) {
    UniqueFile entry;
    const DWORD code =
        OpenInFolder(folder, BareName(fileName), access | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, entry);
    if (code == ERROR_FILE_NOT_FOUND) check = {EntryState::Missing, 0, 0};
    else if (code) check = {EntryState::Unknown, 0, code};
    else check = CheckOpenEntry(entry.Get(), ListedAttributes(folder, BareName(fileName)));
    if (check.State == EntryState::Link || check.State == EntryState::HardLinked)
        return LinkRefused(fileName, check.State);
    if (check.State == EntryState::Unknown && check.ErrorCode == ERROR_SHARING_VIOLATION)
        return Denied(fileName, InTheWay::HeldOpen);
    if (check.State == EntryState::Unknown)
        return Report(check.ErrorCode, L"", L"examinar", fileName, kLeftAsItWas);
    if (opened && check.State == EntryState::Plain) *opened = std::move(entry);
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

int KeepFailed(const wchar_t* fileName, DWORD code) {
    return Report(code ? code : ERROR_GEN_FAILURE, L"", L"guardar uma cópia de", fileName, kLeftAsItWas);
}

// The write's own line: done, a denial above, or the system's error.
int ReportWrite(DWORD code, const wchar_t* done, const wchar_t* failed, const wchar_t* fileName,
                const wchar_t* left) {
    if (code == ERROR_FILE_EXISTS) return Denied(fileName, InTheWay::TemporaryNamesTaken);
    if (code == ERROR_SHARING_VIOLATION) return Denied(fileName, InTheWay::HeldOpen);
    return Report(code, done, failed, fileName, left);
}

// Writes the module's path file; with `keepUnder`, first keeps what it
// replaces under that value for /desfazer.
int WriteOnePathFile(const Profile& profile, const PathArgument& path, const wchar_t* keepUnder = nullptr) {
    UniqueFile folder;
    if (int refused = HoldPathFileFolder(folder)) return refused;
    Wide fileName(profile.PathFileName);
    EntryCheck check;
    {
        // Read through the handle that was looked at: what is kept is that file.
        UniqueFile file;
        if (int refused =
                LookAtPathFile(folder.Get(), fileName.value, check, keepUnder ? GENERIC_READ : 0, &file))
            return refused;
        if (check.State == EntryState::Plain && (check.Attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Denied(fileName.value, InTheWay::FolderAtName);
        if (keepUnder) {
            const DWORD code = Keep(keepUnder, file.Get(), check);
            if (code == ERROR_FILE_TOO_LARGE) return Denied(fileName.value, InTheWay::TooLarge);
            if (code) return KeepFailed(fileName.value, code);
        }
    }
    // The write puts a new file in the old one's place in one step, by its
    // name in the held folder: a failure at any point leaves the old file as
    // it was.
    HeldWrite held;
    held.Folder = folder.Get();
    DWORD code =
        WritePathFile(profile.PathFileName, path.Bytes, path.Length, ReadOnlyFile::Replace, held).ErrorCode;
    return ReportWrite(code, L"gravado", L"gravar", fileName.value, kLeftAsItWas);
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

// Deletes the path file that /msi wrote where there was none, through a
// handle that shows it plain: a read-only one is made writable for it
// through that handle, and read-only again should the delete fail.
DWORD DeleteWritten(HANDLE folder, const wchar_t* fileName, int& refused) {
    UniqueFile file;
    DWORD code =
        OpenInFolder(folder, BareName(fileName), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, InFolder::Existing, file);
    if (code == ERROR_FILE_NOT_FOUND) return 0;
    if (code) return code;
    const EntryCheck check = CheckOpenEntry(file.Get(), INVALID_FILE_ATTRIBUTES);
    if (check.State == EntryState::Unknown) return check.ErrorCode;
    if (check.State != EntryState::Plain) {
        refused = LinkRefused(fileName, check.State);
        return 0;
    }
    if (check.Attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
    const bool readOnly = check.Attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly && (code = SetAttributesOf(file.Get(), check.Attributes & ~FILE_ATTRIBUTE_READONLY)))
        return code;
    code = DeleteOpen(file.Get());
    if (code && readOnly)
        (void)SetAttributesOf(file.Get(), check.Attributes);  // otherwise it is only writable
    return code;
}

// Puts back what WriteKeepingCopy kept; nothing kept, nothing to do. The old
// bytes go into a new file of c:\zandolir, made with the kept owner and list
// (readable by whoever could read the file kept, and nobody else), and the
// kept attributes are given to it through its handle; the file that /msi
// wrote loses the name, whatever it is by now.
int Undo(const Profile& profile) {
    Wide fileName(profile.PathFileName);
    const wchar_t* valueName = BareName(fileName.value);
    const Kept* kept = nullptr;
    DWORD code = ReadKept(valueName, kept);
    if (code == ERROR_FILE_NOT_FOUND) return Report(0, L"nada a desfazer em", L"", fileName.value, L"");
    if (code) return Report(code, L"", L"ler a cópia guardada de", fileName.value, kLeftAsItWas);
    UniqueFile folder;
    if (int refused = HoldPathFileFolder(folder)) return refused;
    EntryCheck check;
    if (int refused = LookAtPathFile(folder.Get(), fileName.value, check)) return refused;
    if (kept->Attributes == kAbsent) {
        int refused = kDone;
        code = DeleteWritten(folder.Get(), fileName.value, refused);
        if (refused) return refused;
    } else {
        code = PutBackKept(folder.Get(), profile.PathFileName, *kept);
    }
    // Done once: what was kept goes, and with it the next rollback's work.
    if (!code) code = DropKept(valueName);
    return ReportWrite(code, L"desfeito", L"desfazer", fileName.value, L".");
}

int Conclude() {
    DWORD code = 0;
    for (const Profile& profile : kProfiles)
        if (DWORD dropped = DropKept(BareName(Wide(profile.PathFileName).value)); !code) code = dropped;
    if (!code) code = DropKeptKey();
    if (!code) return kDone;
    Line line;
    line << L"GravaCaminho: ERRO ao apagar as cópias guardadas (";
    line.SystemError(code) << L").";
    line.Print();
    return kWriteFailed;
}

// What the lock's step is called in its line, when it fails.
const wchar_t* StepName(const LockOutcome& outcome) {
    switch (outcome.Step) {
        case LockStep::List: return L"lista de acesso";
        case LockStep::Above: return L"pasta acima";
        case LockStep::Folder: return L"pasta";
        case LockStep::PathFile: return outcome.What;
        case LockStep::Make: return *outcome.What ? outcome.What : L"pasta nova";
        case LockStep::MoveAside: return L"pasta de antes";
        case LockStep::MoveIn: return L"pasta nova";
        case LockStep::Keep: return L"cópias guardadas";
        case LockStep::None: break;
    }
    return L"";
}

// What a failed lock, or its undo, leaves: the old folder still aside, a
// folder it made still there, or nothing changed.
Line& SayWhatIsLeft(Line& line, const LockOutcome& outcome) {
    if (outcome.Partial)
        line << L" A pasta de antes ficou em " << outcome.Aside << L"; mova-a de volta para "
             << Wide(kPathFileFolder).value << L".";
    if (*outcome.LeftBehind)
        line << L" Ficou a pasta " << outcome.LeftBehind << L", feita pela proteção; apague-a.";
    if (!outcome.Partial && !*outcome.LeftBehind) line << L" Nada foi alterado.";
    return line;
}

// The run's one line about a failed lock or undo; the exit code for it.
int LockFailedLine(const wchar_t* folder, const LockOutcome& outcome, const wchar_t* failed) {
    Line line;
    line << L"GravaCaminho: ERRO ao " << failed << L" " << folder << L": " << StepName(outcome) << L" (";
    line.SystemError(outcome.ErrorCode) << L").";
    SayWhatIsLeft(line, outcome).Print();
    return kLockFailed;
}

constexpr wchar_t kLockDone[] = L": administradores e sistema alteram, usuários só leem.";

// The lock; for the MSI, with the install's `mark`, it keeps first what its
// rollback undoes.
int Lock(const wchar_t* mark) {
    Wide folder(kPathFileFolder);
    const LockOutcome outcome = LockFolder(folder.value, mark);
    // A path file by its profile's name, as the write's lines give it.
    wchar_t name[MAX_PATH];
    lstrcpynW(name, folder.value, MAX_PATH);
    if (outcome.Step == LockStep::PathFile)
        for (const Profile& profile : kProfiles)
            if (Wide fileName(profile.PathFileName); !lstrcmpiW(BareName(fileName.value), outcome.What))
                lstrcpyW(name, fileName.value);
    // What the lock made and could not take back: no line that says nothing
    // was changed.
    if (outcome.ErrorCode && (outcome.Partial || *outcome.LeftBehind))
        return LockFailedLine(name, outcome, L"proteger");
    if (outcome.Found == EntryState::Link || outcome.Found == EntryState::HardLinked)
        return LinkRefused(name, outcome.Found);
    if (outcome.Step == LockStep::Folder)
        return Report(outcome.ErrorCode, L"", L"abrir a pasta", name, L"; nada foi alterado.");
    if (outcome.Step == LockStep::PathFile && outcome.ErrorCode == ERROR_FILE_TOO_LARGE)
        return Denied(name, InTheWay::TooLarge);
    if (outcome.Step == LockStep::PathFile && outcome.ErrorCode == kFolderAtPathFile)
        return Denied(name, InTheWay::FolderAtName);
    if (outcome.Step == LockStep::PathFile && outcome.ErrorCode == ERROR_SHARING_VIOLATION)
        return Denied(name, InTheWay::HeldOpen);
    Line line;
    if (outcome.Step == LockStep::MoveAside) {
        // Windows moves no folder while a file in it, or the folder itself,
        // is open without sharing that.
        line << L"GravaCaminho: ERRO ao proteger " << name << L": o Windows não deixou mover a pasta (";
        line.SystemError(outcome.ErrorCode)
            << L"); algum programa tem aberto um arquivo dela ou a própria pasta.";
        SayWhatIsLeft(line, outcome) << L" Feche esse programa e rode de novo.";
        line.Print();
        return kLockFailed;
    }
    if (outcome.ErrorCode) return LockFailedLine(name, outcome, L"proteger");
    line << L"GravaCaminho: protegida " << name << kLockDone;
    if (outcome.Done == LockDone::Swapped)
        line << L" A pasta de antes foi movida para " << outcome.Aside
             << L"; dela, só os arquivos de caminho passaram para a nova.";
    line.Print();
    return kDone;
}

// Undoes the lock of the install `mark`; nothing kept, nothing to do.
int UndoLock(const wchar_t* mark) {
    Wide folder(kPathFileFolder);
    UndoDone done = UndoDone::NothingKept;
    const LockOutcome outcome = UndoLockFolder(folder.value, mark, done);
    Line line;
    if (outcome.ErrorCode == ERROR_OBJECT_NOT_FOUND) {
        // Something else at a kept name: left alone.
        line << L"GravaCaminho: ERRO ao desfazer a proteção de " << folder.value << L": "
             << (outcome.Step == LockStep::Folder ? folder.value : outcome.Aside)
             << (outcome.Step == LockStep::Folder ? L" não é mais a pasta que a proteção fez"
                                                  : L" não é mais a pasta de antes")
             << L", e ficou como estava. Nada foi alterado.";
        if (*outcome.Aside) line << L" A pasta de antes está em " << outcome.Aside << L".";
        line.Print();
        return kLockFailed;
    }
    if (outcome.ErrorCode) return LockFailedLine(folder.value, outcome, L"desfazer a proteção de");
    line << L"GravaCaminho: "
         << (done == UndoDone::NothingKept ? L"nada a desfazer na proteção de" : L"desfeita a proteção de")
         << L" " << folder.value << L".";
    if (done == UndoDone::PutBack) line << L" A pasta de antes voltou ao lugar.";
    line.Print();
    return kDone;
}

// The install's mark after "/msi /proteger" or "/desfazer /proteger", into
// `mark`: none is an empty one. False for anything else.
bool ReadMark(const CommandTail& after, wchar_t (&mark)[kMaxMark + 1]) {
    const CommandTail word = SplitCommandTail(after.Rest, after.RestLength);
    if (word.RestLength || word.WordLength > kMaxMark) return false;
    for (size_t i = 0; i < word.WordLength; ++i) mark[i] = static_cast<wchar_t>(word.Word[i]);
    mark[word.WordLength] = L'\0';
    return !word.WordLength || IsMark(mark);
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
    // Before the first open of c:\zandolir: a list there that shuts the
    // administrators out does not keep them from holding it.
    EnablePrivileges();
    const auto* text = reinterpret_cast<const char16_t*>(arguments);
    CommandTail first = SplitCommandTail(text, static_cast<size_t>(lstrlenW(arguments)));
    const bool forInstaller = SameAsciiWord(first.Word, first.WordLength, "/msi");
    if (!first.RestLength) {
        if (SameAsciiWord(first.Word, first.WordLength, "/proteger")) return Lock(nullptr);
        if (SameAsciiWord(first.Word, first.WordLength, "/concluir")) return Conclude();
    }
    if (forInstaller || SameAsciiWord(first.Word, first.WordLength, "/desfazer")) {
        CommandTail second = SplitCommandTail(first.Rest, first.RestLength);
        if (SameAsciiWord(second.Word, second.WordLength, "/proteger")) {
            wchar_t mark[kMaxMark + 1];
            if (!ReadMark(second, mark)) return WrongArguments(false);
            return forInstaller ? Lock(mark) : UndoLock(mark);
        }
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
// The MSI's runs are those of its own words, and /proteger, which it runs
// too (alone or after /msi or /desfazer).
void LogForInstaller(const wchar_t* arguments, int exitCode) {
    const auto* text = reinterpret_cast<const char16_t*>(arguments);
    CommandTail first = SplitCommandTail(text, static_cast<size_t>(lstrlenW(arguments)));
    constexpr const char* kInstallersWords[] = {"/msi", "/desfazer", "/concluir", "/proteger"};
    bool byInstaller = false;
    for (const char* word : kInstallersWords)
        byInstaller = byInstaller || SameAsciiWord(first.Word, first.WordLength, word);
    if (!byInstaller) return;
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

// Dynamic initialisers of namespace-scope objects, listed by the linker after
// a first entry and ended by a null one; run from the last to the first, as
// the C runtime would.
extern "C" void (*__CTOR_LIST__[])();

// The entry named to the linker (-e): no C runtime start-up, which took a
// third of the program and reads nothing that GetCommandLineW does not give.
// On i686 the system calls it with a stack aligned to 4 bytes only.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI GravaCaminhoEntry() {
    shell::SearchSystemFolderOnly();
    void (**last)() = __CTOR_LIST__;
    while (last[1]) ++last;
    for (; last != __CTOR_LIST__; --last) (*last)();
    const wchar_t* arguments = SkipProgramName(GetCommandLineW());
    const int exitCode = Run(arguments);
    if (exitCode != kDone) LogForInstaller(arguments, exitCode);
    ExitProcess(static_cast<UINT>(exitCode));
}
