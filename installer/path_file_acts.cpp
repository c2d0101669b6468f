// The acts that write, put back and drop the path files: GravaCaminho
// <módulo> <caminho>, /msi, /desfazer and /concluir (installer/acts.h).
#include <windows.h>

#include "installer/acts.h"
#include "installer/ended.h"
#include "installer/kept_copies.h"
#include "installer/lock_security.h"
#include "installer/wide_name.h"
#include "launcher/path_file.h"
#include "profiles/profiles.h"
#include "shell/handles.h"
#include "shell/privileges.h"

namespace {

// Whether the run stops at `result`, before its act is done.
bool Stops(const Result& result) { return result.End != Ending::Done; }

bool IsLink(EntryState state) { return state == EntryState::Link || state == EntryState::HardLinked; }
Ending Refusal(EntryState state) {
    return state == EntryState::HardLinked ? Ending::HardLinked : Ending::Link;
}

// c:\zandolir, made when missing, looked at and held for the run; every
// entry is then opened by its name in it (shell/held_files.h).
Result HoldPathFileFolder(HeldFolder& held) {
    Wide folder(kPathFileFolder);
    bool made = false;
    const EntryCheck check = held.HoldMadeIfMissing(folder.value, made);
    if (IsLink(check.State)) return Ended(Step::HoldFolder, folder.value, Refusal(check.State));
    if (check.State != EntryState::Plain) return Failed(Step::HoldFolder, folder.value, check.ErrorCode);
    return Ended(Step::HoldFolder, folder.value);
}

// The path file, opened by its name in the held folder and looked at through
// that handle before anything changes; `entry` gets it, opened with
// `access`. The only open in the held folder that shares deletion: it
// changes nothing, and holds nobody's file back.
Result LookAtPathFile(const HeldFolder& folder, const wchar_t* fileName, OpenedEntry& entry,
                      DWORD access = 0) {
    entry = folder.Open(BareName(fileName), access, kShareAllButDeletion | FILE_SHARE_DELETE);
    if (IsLink(entry.Check.State)) return Ended(Step::Examine, fileName, Refusal(entry.Check.State));
    if (entry.Check.State == EntryState::Unknown && entry.Check.ErrorCode == ERROR_SHARING_VIOLATION)
        return Ended(Step::Examine, fileName, Ending::HeldOpen);
    if (entry.Check.State == EntryState::Unknown)
        return Failed(Step::Examine, fileName, entry.Check.ErrorCode);
    return Ended(Step::Examine, fileName);
}

// The ending of a write of the path file: done, its temporary names all
// taken, the file held open by another program, or the system's error.
Result Written(Step step, const wchar_t* fileName, DWORD code) {
    if (code == ERROR_FILE_EXISTS) return Ended(step, fileName, Ending::NamesTaken);
    if (code == ERROR_SHARING_VIOLATION) return Ended(step, fileName, Ending::HeldOpen);
    return code ? Failed(step, fileName, code) : Ended(step, fileName);
}

// Deletes the path file that /msi wrote where there was none, through a
// handle that shows it plain: a read-only one is made writable for it
// through that handle, and read-only again should the delete fail.
Result DeleteWritten(const HeldFolder& folder, const wchar_t* fileName) {
    const DWORD noListing = INVALID_FILE_ATTRIBUTES;
    const OpenedEntry file =
        folder.Open(BareName(fileName), DELETE | FILE_WRITE_ATTRIBUTES, kShareAllButDeletion, &noListing);
    const EntryCheck& check = file.Check;
    if (check.State == EntryState::Missing) return Ended(Step::Undo, fileName);
    if (check.State == EntryState::Unknown) return Written(Step::Undo, fileName, check.ErrorCode);
    if (IsLink(check.State)) return Ended(Step::Undo, fileName, Refusal(check.State));
    if (check.Attributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(Step::Undo, fileName, ERROR_ACCESS_DENIED);
    const bool readOnly = check.Attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly)
        if (DWORD code = SetAttributesOf(file.Handle.Get(), check.Attributes & ~FILE_ATTRIBUTE_READONLY))
            return Written(Step::Undo, fileName, code);
    const DWORD code = DeleteOpen(file.Handle.Get());
    if (code && readOnly)
        (void)SetAttributesOf(file.Handle.Get(), check.Attributes);  // otherwise it is only writable
    return Written(Step::Undo, fileName, code);
}

}  // namespace

// Writes the module's path file; with `keep` (/msi), first keeps what it
// replaces for /desfazer.
Result WriteAct(const Command& command, bool keep, HeldFolder& folder) {
    // Before the first open of c:\zandolir: a list there that shuts the
    // administrators out does not keep them from holding it.
    EnablePrivileges();
    const PathFileModule& profile = *command.Module;
    Wide fileName(profile.PathFileName);
    const wchar_t* valueName = BareName(fileName.value);
    // What an earlier install kept is not this one's to put back.
    if (keep)
        if (DWORD code = DropKept(valueName)) return Failed(Step::Keep, fileName.value, code);
    if (const PathVerdict verdict = command.Path.Verdict; verdict != PathVerdict::Accepted) {
        Result refused =
            Ended(Step::PathGiven, fileName.value,
                  verdict == PathVerdict::NotInCodePage ? Ending::OutsideCodePage : Ending::Refused);
        refused.Verdict = verdict;
        return refused;
    }
    if (Result held = HoldPathFileFolder(folder); Stops(held)) return held;
    {
        // Read through the handle that was looked at: what is kept is that file.
        OpenedEntry file;
        if (Result looked = LookAtPathFile(folder, fileName.value, file, keep ? GENERIC_READ : 0);
            Stops(looked))
            return looked;
        if (file.Check.State == EntryState::Plain && (file.Check.Attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Ended(Step::Write, fileName.value, Ending::FolderAtName);
        if (keep) {
            const DWORD code = Keep(valueName, file.Handle.Get(), file.Check);
            if (code == ERROR_FILE_TOO_LARGE) return Ended(Step::Keep, fileName.value, Ending::TooLarge);
            if (code) return Failed(Step::Keep, fileName.value, code);
        }
    }
    // A new file takes the old one's place in one step, by its name in the
    // held folder: a failure at any point leaves the old file as it was.
    HeldWrite held;
    held.Folder = &folder;
    // In the locked folder, what the lock gives its files, whoever wrote it.
    LockDescriptor files{LockDescriptor::PathFiles{}};
    if (IsLocked(folder.Get())) {
        if (files.code) return Failed(Step::Write, fileName.value, files.code);
        held.Descriptor = &files.descriptor;
    }
    return Written(Step::Write, fileName.value,
                   WritePathFile(profile.PathFileName, command.Path.Bytes, command.Path.Length,
                                 ReadOnlyFile::Replace, held)
                       .ErrorCode);
}

// Puts back what /msi kept; nothing kept, nothing to do. The old bytes go
// into a new file of c:\zandolir, made with the kept owner and list
// (readable by whoever could read the file kept, and nobody else) or, in the
// locked folder, with the lock's, and the kept attributes are given to it
// through its handle; the file that /msi wrote loses the name, whatever it
// is by now.
Result UndoAct(const Command& command, HeldFolder& folder) {
    EnablePrivileges();  // as for the write
    const PathFileModule& profile = *command.Module;
    Wide fileName(profile.PathFileName);
    const wchar_t* valueName = BareName(fileName.value);
    const Kept* kept = nullptr;
    if (DWORD code = ReadKept(valueName, kept); code == ERROR_FILE_NOT_FOUND)
        return Ended(Step::Undo, fileName.value, Ending::NothingKept);
    else if (code) return Failed(Step::ReadKept, fileName.value, code);
    if (Result held = HoldPathFileFolder(folder); Stops(held)) return held;
    {
        OpenedEntry looked;
        if (Result look = LookAtPathFile(folder, fileName.value, looked); Stops(look)) {
            // Said as the undo's failure: the file keeps what the install wrote.
            if (look.End == Ending::Failed) look.At = Step::Undo;
            return look;
        }
    }
    const Result undone =
        kept->Attributes == kAbsent
            ? DeleteWritten(folder, fileName.value)
            : Written(Step::Undo, fileName.value, PutBackKept(folder, profile.PathFileName, *kept));
    if (Stops(undone)) return undone;
    // Done once: what was kept goes, and with it the next rollback's work.
    // The file is back by then: a failure here is the copies', said as such.
    if (DWORD code = DropKept(valueName)) return Failed(Step::Conclude, L"", code);
    return undone;
}

Result ConcludeAct() {
    DWORD code = 0;
    for (const PathFileModule& profile : kPathFileModules)
        if (DWORD dropped = DropKept(BareName(Wide(profile.PathFileName).value)); !code) code = dropped;
    if (!code) code = DropKeptKey();
    return code ? Failed(Step::Conclude, L"", code) : Ended(Step::Conclude, L"");
}
