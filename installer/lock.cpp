// The lock of c:\zandolir made anew and swapped in (installer/lock.h).
#include "installer/lock.h"

#include "base/scope_exit.h"
#include "installer/kept_copies.h"
#include "installer/kept_keys.h"
#include "installer/lock_security.h"
#include "profiles/profiles.h"
#include "shell/handles.h"
#include "shell/privileges.h"

namespace {

// What the lock asks of the old folder: to look at it, read its owner and
// list, list it and open names in it; and to swap it, DELETE to move it.
constexpr DWORD kFolderAccess = READ_CONTROL | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
// And of the new one: to make files in it, and to remove it again.
constexpr DWORD kMadeAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_READ_ATTRIBUTES | DELETE;
// The attributes a copied path file keeps.
constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void AppendDecimal(wchar_t* text, DWORD value, int digits) {
    text += lstrlenW(text);
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[i] = static_cast<wchar_t>(L'0' + value % 10);
    text[digits] = L'\0';
}

// Whether the held `folder` is the one the last lock made, and still as it
// left it, its path files too, into `made`: 0, or kUsersMayWrite for a
// record users may write.
DWORD MadeByLock(HANDLE folder, const FileIdentity& identity, bool& made) {
    made = false;
    FileIdentity recorded;
    if (DWORD code = ReadMadeRecord(recorded))
        return code == kUsersMayWrite ? code : 0;  // no record: swapped anew, no harm
    made = recorded == identity && IsLocked(folder) && !PathFilesNotGivenByLock(folder);
    return 0;
}

// One path file's bytes at a time, from the heap: too large for the stack.
char* CopyRoom() {
    // In .bss: a static that starts at zero needs no guard nor bytes in the
    // file, which GravaCaminho's 48 KB counts (as g_kept).
    [[gnu::section(".bss")]] static char* room;
    if (!room) room = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kMaxKept));
    return room;
}

// A path file of the old folder that could not be read: another program
// that holds it open and shares no reading stays, and is said as such.
LockOutcome PathFileFailed(DWORD code, const wchar_t* bareName) {
    return LockFailed(LockStep::PathFile, code, bareName,
                      code == ERROR_SHARING_VIOLATION ? Ending::HeldOpen : Ending::Failed);
}

// Copies the path file `bareName` of the held `old` folder, if there is one,
// into a new file of the held `made` one, which gets the owner and list of
// `files`: its bytes are carried over, never who may change them. `line`
// gets its line 1, and `copied` is set, once it is.
// Not inlined, as GravaCaminho's 48 KB asks: its copies of outcomes cost more inline.
[[gnu::noinline]] LockOutcome CopyPathFile(HANDLE old, HANDLE made, const wchar_t* bareName,
                                           LockDescriptor& files, char (&line)[kCarriedLineCapacity + 1],
                                           bool& copied) {
    UniqueFile source;
    DWORD code =
        OpenInFolder(old, bareName, GENERIC_READ | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, source);
    if (code == ERROR_FILE_NOT_FOUND) return {};
    if (code) return PathFileFailed(code, bareName);
    const EntryCheck check = CheckOpenEntry(source.Get(), ListedAttributes(old, bareName));
    if (check.State == EntryState::Unknown) return PathFileFailed(check.ErrorCode, bareName);
    if (check.State != EntryState::Plain)
        return LockFailed(LockStep::PathFile, 0, bareName,
                          check.State == EntryState::HardLinked ? Ending::HardLinked : Ending::Link);
    if (check.Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return LockFailed(LockStep::PathFile, 0, bareName, Ending::FolderAtName);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(source.Get(), &size)) return PathFileFailed(LastError(), bareName);
    if (size.QuadPart > kMaxKept) return LockFailed(LockStep::PathFile, 0, bareName, Ending::TooLarge);
    char* room = CopyRoom();
    if (!room) return PathFileFailed(ERROR_NOT_ENOUGH_MEMORY, bareName);
    DWORD length = 0;
    for (DWORD got = 1; got && length < kMaxKept; length += got)
        if (!ReadFile(source.Get(), room + length, kMaxKept - length, &got, nullptr))
            return PathFileFailed(LastError(), bareName);
    UniqueFile copy;
    if ((code =
             MakeFileInFolder(made, bareName, &files.descriptor, GENERIC_WRITE | FILE_READ_ATTRIBUTES, copy)))
        return LockFailed(LockStep::Make, code, bareName);
    DWORD written = 0;
    if (length && (!WriteFile(copy.Get(), room, length, &written, nullptr) || written != length))
        return LockFailed(LockStep::Make, written != length ? ERROR_DISK_FULL : LastError(), bareName);
    if (!FlushFileBuffers(copy.Get())) return LockFailed(LockStep::Make, LastError(), bareName);
    if (const DWORD kept = check.Attributes & kCopied; kept && (code = SetAttributesOf(copy.Get(), kept)))
        return LockFailed(LockStep::Make, code, bareName);
    // Its line 1, for the line that says what is now locked.
    for (DWORD at = 0; at < length && at < kCarriedLineCapacity && room[at] != '\r' && room[at] != '\n'; ++at)
        line[at] = room[at];
    copied = true;
    return {};
}

// The new folder beside the old one: `name`-nova-<process>-<n>, its name
// into `beside`.
DWORD MakeBeside(HANDLE above, const wchar_t* name, LockDescriptor& lock, UniqueFile& made,
                 wchar_t (&beside)[kMaxFolderName]) {
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameTries && code == ERROR_FILE_EXISTS; ++attempt) {
        BesideName(name, kNewPart, attempt, beside);
        code = MakeFolderInFolder(above, beside, &lock.descriptor, kMadeAccess, made);
    }
    return code;
}

// A move of the old folder aside that Windows refused: every name tried was
// taken, or something holds the folder or a file in it open.
Ending NotMoved(DWORD code) { return code == ERROR_FILE_EXISTS ? Ending::NamesTaken : Ending::MoveRefused; }

// Moves the old folder aside to `name` kAsidePart and the local time, and
// a random part when that is taken; `aside` gets the name it took. With `kept`
// (the MSI's), the record names each name before the move to it is tried:
// whatever happens from the first move on, a rollback knows both folders.
LockOutcome MoveAside(HANDLE above, HANDLE old, const wchar_t* name, wchar_t (&aside)[kMaxFolderName],
                      KeptLock* kept) {
    // The time's 15 characters, and room for a random part when taken.
    if (lstrlenW(name) + lstrlenW(kAsidePart) + 27 >= kMaxAsideName)
        return LockFailed(LockStep::MoveAside, ERROR_FILENAME_EXCED_RANGE, L"", Ending::MoveRefused);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t dated[kMaxFolderName];
    lstrcpyW(dated, name);
    lstrcatW(dated, kAsidePart);
    const WORD parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    for (int i = 0; i < 6; ++i) {
        if (i == 3) lstrcatW(dated, L"-");
        AppendDecimal(dated, parts[i], i ? 2 : 4);
    }
    lstrcpyW(aside, dated);
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 1; attempt <= kNameTries && code == ERROR_FILE_EXISTS; ++attempt) {
        // Taken: a part nobody can make first, as the time can be guessed.
        if (attempt > 1) BesideName(dated, L"-", attempt, aside);
        if (kept) {
            lstrcpynW(kept->Aside, aside, kMaxAsideName + 1);
            if (DWORD keep = KeepLock(*kept)) return LockFailed(LockStep::Record, keep);
        }
        code = RenameInFolder(old, above, aside, false);
    }
    return code ? LockFailed(LockStep::MoveAside, code, L"", NotMoved(code)) : LockOutcome{};
}

LockOutcome Create(HANDLE above, const wchar_t* aboveName, const wchar_t* name, LockDescriptor& lock,
                   const wchar_t* mark) {
    UniqueFile made;
    if (DWORD code = MakeFolderInFolder(above, name, &lock.descriptor, kMadeAccess, made))
        return LockFailed(LockStep::Make, code);
    KeptLock kept = {};
    if (DWORD code = IdentifyOpen(made.Get(), kept.New)) {
        LockOutcome failed = LockFailed(LockStep::Make, code);
        if (RemoveMadeFolder(made)) FullName(aboveName, name, failed.LeftBehind);
        return failed;
    }
    if (mark) {
        lstrcpynW(kept.Mark, mark, kMaxMark + 1);
        kept.Created = 1;
        if (DWORD code = KeepLock(kept)) {
            LockOutcome failed = LockFailed(LockStep::Record, code);
            if (RemoveMadeFolder(made)) FullName(aboveName, name, failed.LeftBehind);
            return failed;
        }
    }
    RecordMade(kept.New);
    return {};
}

// The bare name of profile `i`'s path file: CaminhoTavrelin.txt.
bool PathFileOf(size_t i, wchar_t (&bareName)[MAX_PATH]) {
    return MultiByteToWideChar(1252, 0, PathFileBareName(kPathFileModules[i]), -1, bareName, MAX_PATH) != 0;
}

// Swaps a new folder in for the held `old` one, into `outcome`: made
// beside it, the path files copied, the old one moved aside, the new one to
// the name.
// Not inlined either: it takes GravaCaminho back within its 48 KB.
[[gnu::noinline]] void Swap(HANDLE above, const wchar_t* aboveName, const wchar_t* name, HANDLE old,
                            const FileIdentity& oldIdentity, LockDescriptor& lock, const wchar_t* mark,
                            LockOutcome& outcome) {
    UniqueFile made;
    wchar_t beside[kMaxFolderName];
    if (DWORD code = MakeBeside(above, name, lock, made, beside)) {
        outcome = LockFailed(LockStep::Make, code, L"",
                             code == ERROR_FILE_EXISTS ? Ending::NamesTaken : Ending::Failed);
        return;
    }
    // Until the new folder has the name, a stop takes back what was made.
    ScopeExit takeBack([&] {
        // Back as it was: the record would send a rollback after folders
        // that are not where it says. Left aside, the record says where.
        if (mark && !outcome.Partial) (void)DropKeptLock();  // a record left only makes the rollback say so
        if (RemoveMadeFolder(made)) FullName(aboveName, beside, outcome.LeftBehind);
        // What a stop left changed is said, whatever stopped it.
        if (outcome.Partial || *outcome.LeftBehind || *outcome.Taken) outcome.End = Ending::Failed;
    });
    LockDescriptor files{LockDescriptor::PathFiles{}};
    if (files.code) {
        outcome = LockFailed(LockStep::List, files.code);
        return;
    }
    uint16_t leftOut = 0, carried = 0;
    // Each carried-over path file's line 1; a copy for the outcome, which
    // each step below is given anew.
    char lines[kModuleCount][kCarriedLineCapacity + 1] = {};
    for (size_t i = 0; i < kModuleCount; ++i) {
        wchar_t bareName[MAX_PATH];
        bool copied = false;
        outcome = PathFileOf(i, bareName) ? CopyPathFile(old, made.Get(), bareName, files, lines[i], copied)
                                          : LockFailed(LockStep::PathFile, LastError());
        if (copied) carried |= static_cast<uint16_t>(1u << i);
        // What a user left at a path file's name stays in the old folder,
        // and that module has no path file in the new one: it fails that
        // entry, never the lock. What fails on the lock's own side stops it.
        if (outcome.Stopped() && outcome.Step == LockStep::PathFile) leftOut |= 1u << i;
        else if (outcome.Stopped()) return;
    }
    KeptLock kept = {};
    kept.Old = oldIdentity;
    if (mark) lstrcpynW(kept.Mark, mark, kMaxMark + 1);
    if (DWORD code = IdentifyOpen(made.Get(), kept.New)) {
        outcome = LockFailed(LockStep::Make, code);
        return;
    }
    wchar_t aside[kMaxFolderName] = {};
    if ((outcome = MoveAside(above, old, name, aside, mark ? &kept : nullptr)).Stopped()) return;
    // The old folder left the name: the new one takes it, or else the old
    // one comes back; what a user put there meanwhile goes aside.
    wchar_t taken[kMaxFolderName] = {};
    const DWORD code = TakeName(above, made.Get(), name, taken);
    if (code) {
        outcome = LockFailed(LockStep::MoveIn, code);
        outcome.Partial = TakeName(above, old, name, taken) != 0;
        if (outcome.Partial) FullName(aboveName, aside, outcome.Aside);
    }
    if (*taken) FullName(aboveName, taken, outcome.Taken);
    if (code) return;
    takeBack.Dismiss();
    RecordMade(kept.New);
    outcome.End = Ending::Swapped;
    outcome.LeftOut = leftOut;
    outcome.Carried = carried;
    CopyMemory(outcome.CarriedLine, lines, sizeof lines);
    FullName(aboveName, aside, outcome.Aside);
}

}  // namespace

// Not inlined: each copy would carry the whole outcome's making, in a program
// that must stay within 48 KB.
__attribute__((noinline)) LockOutcome LockFailed(LockStep step, DWORD code, const wchar_t* what, Ending end) {
    LockOutcome outcome;
    outcome.End = end;
    outcome.Step = step;
    outcome.ErrorCode = end == Ending::Failed ? Failure(code) : code;
    lstrcpynW(outcome.What, what, kMaxFolderName);
    return outcome;
}

LockOutcome LockFolder(const wchar_t* folder, const wchar_t* mark) {
    // A list that shuts the administrators out of the folder or a path file
    // does not stand in the way: whoever calls this, they are on first.
    EnablePrivileges();
    // What an earlier install kept is not this one's to put back.
    if (mark)
        if (DWORD code = DropKeptLock()) return LockFailed(LockStep::Record, code);
    LockDescriptor lock;
    if (lock.code) return LockFailed(LockStep::List, lock.code);
    wchar_t aboveName[kMaxFolderName];
    const wchar_t* name = nullptr;
    if (!SplitFolder(folder, aboveName, name)) return LockFailed(LockStep::Above, ERROR_INVALID_NAME);
    UniqueFile above;
    if (DWORD code = HoldAbove(aboveName, above)) return LockFailed(LockStep::Above, code);
    UniqueFile old;
    EntryCheck check;
    DWORD code = OpenToMove(above.Get(), name, kFolderAccess, old, check);
    if (check.State == EntryState::Link || check.State == EntryState::HardLinked)
        return LockFailed(LockStep::Folder, 0, L"",
                          check.State == EntryState::HardLinked ? Ending::HardLinked : Ending::Link);
    // Held by another program that shares no move: as a refused move.
    if (code == ERROR_SHARING_VIOLATION)
        return LockFailed(LockStep::MoveAside, code, L"", Ending::MoveRefused);
    if (code) return LockFailed(LockStep::Folder, code);
    if (check.State == EntryState::Missing) return Create(above.Get(), aboveName, name, lock, mark);
    FileIdentity identity;
    if (DWORD failed = IdentifyOpen(old.Get(), identity)) return LockFailed(LockStep::Folder, failed);
    bool made = false;
    if (DWORD refused = MadeByLock(old.Get(), identity, made)) return LockFailed(LockStep::Record, refused);
    LockOutcome outcome;
    if (made) {
        outcome.End = Ending::LeftInPlace;
        return outcome;
    }
    // To swap it, the right to move it, asked for now of the same folder.
    UniqueFile movable;
    FileIdentity same;
    if ((code = OpenToMove(above.Get(), name, kFolderAccess | DELETE, movable, check)) ==
        ERROR_SHARING_VIOLATION)
        return LockFailed(LockStep::MoveAside, code, L"", Ending::MoveRefused);
    if (code || IdentifyOpen(movable.Get(), same) || !(same == identity))
        return LockFailed(LockStep::Folder, code ? code : ERROR_FILE_INVALID);
    Swap(above.Get(), aboveName, name, movable.Get(), identity, lock, mark, outcome);
    return outcome;
}
