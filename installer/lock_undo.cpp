#include "installer/lock_undo.h"

#include "shell/handles.h"

namespace {

// Not inlined: each copy would carry the whole outcome's making.
__attribute__((noinline)) LockOutcome Failed(LockStep step, DWORD code) {
    LockOutcome outcome;
    outcome.Step = step;
    outcome.ErrorCode = Failure(code);
    return outcome;
}

// Whether `name` in the held `above` is the folder `identity`, opened into
// `folder` with `access`.
bool IsKept(HANDLE above, const wchar_t* name, const FileIdentity& identity, DWORD access,
            UniqueFile& folder) {
    EntryCheck check;
    FileIdentity found;
    return !OpenToMove(above, name, access, folder, check) && check.State == EntryState::Plain &&
           !IdentifyOpen(folder.Get(), found) && found == identity;
}

}  // namespace

LockOutcome UndoLockFolder(const wchar_t* folder, const wchar_t* mark, UndoDone& done) {
    done = UndoDone::NothingKept;
    KeptLock kept;
    DWORD code = ReadKeptLock(kept);
    if (code == ERROR_FILE_NOT_FOUND) return {};
    if (code) return Failed(LockStep::Keep, code);
    // Another install's: never this rollback's to use, nor to leave behind.
    if (lstrcmpW(kept.Mark, mark)) {
        if ((code = DropKeptLock())) return Failed(LockStep::Keep, code);
        return {};
    }
    // As for the lock: whoever calls this, they are on before any open.
    EnablePrivileges();
    wchar_t aboveName[kMaxFolderName];
    const wchar_t* name = nullptr;
    if (!SplitFolder(folder, aboveName, name)) return Failed(LockStep::Above, ERROR_INVALID_NAME);
    UniqueFile above;
    if ((code = HoldAbove(aboveName, above))) return Failed(LockStep::Above, code);
    LockOutcome outcome;
    // Only the folder it made, at the name, and the one it moved aside, at
    // the aside name: anything else there is left alone.
    UniqueFile made, old;
    const DWORD listing = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    if (!IsKept(above.Get(), name, kept.New, listing, made))
        outcome = Failed(LockStep::Folder, ERROR_OBJECT_NOT_FOUND);
    else if (!kept.Created && !IsKept(above.Get(), kept.Aside, kept.Old, 0, old))
        outcome = Failed(LockStep::MoveAside, ERROR_OBJECT_NOT_FOUND);
    if (outcome.ErrorCode) {
        // Where the old folder is, for the line.
        if (!kept.Created) {
            lstrcpynW(outcome.Aside, aboveName, kMaxFolderName);
            lstrcatW(outcome.Aside, kept.Aside);
        }
        // Never of use again: what a rollback found is said in its line.
        if ((code = DropKeptLock())) return Failed(LockStep::Keep, code);
        return outcome;
    }
    wchar_t beside[kMaxFolderName] = {};
    if (!kept.Created) {
        // Out of the name first, for the old folder to take it back.
        code = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < 9 && code == ERROR_FILE_EXISTS; ++attempt) {
            BesideName(name, L"-desfeita-", attempt, beside);
            code = RenameInFolder(made.Get(), above.Get(), beside, false);
        }
        if (code) return Failed(LockStep::MoveIn, code);
        if ((code = RenameInFolder(old.Get(), above.Get(), name, false))) {
            // Back as it was; the old folder stays aside, which the line says.
            outcome = Failed(LockStep::MoveAside, code);
            lstrcpynW(outcome.Aside, aboveName, kMaxFolderName);
            lstrcatW(outcome.Aside, kept.Aside);
            if (RenameInFolder(made.Get(), above.Get(), name, false)) outcome.Partial = true;
            return outcome;
        }
    }
    if ((code = RemoveMadeFolder(made))) {
        outcome = Failed(LockStep::Make, code);
        lstrcpynW(outcome.LeftBehind, aboveName, kMaxFolderName);
        lstrcatW(outcome.LeftBehind, kept.Created ? name : beside);
        return outcome;
    }
    // Done: a record left behind would be of no use, as only this install's
    // mark reads it and its folders are no longer where it says; the next
    // lock drops it.
    (void)DropKeptLock();
    done = kept.Created ? UndoDone::Removed : UndoDone::PutBack;
    return {};
}
