// The acts of the lock: /proteger, /msi /proteger and its rollback
// (installer/acts.h), which installer/lock.h and lock_undo.h carry out.
#include <windows.h>

#include "installer/acts.h"
#include "installer/ended.h"
#include "installer/kept_keys.h"
#include "installer/lock.h"
#include "installer/lock_undo.h"
#include "installer/wide_name.h"
#include "profiles/profiles.h"

namespace {

// The lock's or its undo's outcome as the result of `step`: how it ended,
// what it ended at, and what it left where.
Result OfLock(Step step, const LockOutcome& outcome) {
    Result result = outcome.ErrorCode == kUsersMayWrite
                        ? Failed(step, L"", kUsersMayWrite)
                        : Ended(step, Wide(kPathFileFolder).value, outcome.End, outcome.ErrorCode);
    result.Part = outcome.Step;
    result.LeftAside = outcome.Partial;
    result.LeftOut = outcome.LeftOut;
    result.Carried = outcome.Carried;
    CopyMemory(result.CarriedLine, outcome.CarriedLine, sizeof result.CarriedLine);
    lstrcpynW(reinterpret_cast<wchar_t*>(result.Entry), outcome.What, kResultNameCapacity);
    lstrcpynW(reinterpret_cast<wchar_t*>(result.Aside), outcome.Aside, kResultNameCapacity);
    lstrcpynW(reinterpret_cast<wchar_t*>(result.LeftBehind), outcome.LeftBehind, kResultNameCapacity);
    lstrcpynW(reinterpret_cast<wchar_t*>(result.Taken), outcome.Taken, kResultNameCapacity);
    return result;
}

}  // namespace

// The lock (installer/lock.h); for the MSI, with the install's mark, it
// keeps first what its rollback undoes.
Result LockAct(const Command& command) {
    const LockOutcome outcome = LockFolder(
        Wide(kPathFileFolder).value,
        command.Action == Verb::LockKeeping ? reinterpret_cast<const wchar_t*>(command.Mark) : nullptr);
    Result result = OfLock(Step::Lock, outcome);
    // c:\zandolir that cannot be opened is said as the writes say it. (A
    // path file never stops the lock: it stays in the old folder, named.)
    if (outcome.Step == LockStep::Folder && outcome.End == Ending::Failed) result.At = Step::HoldFolder;
    return result;
}

// Undoes the lock of the install's mark; nothing kept, nothing to do.
Result UndoLockAct(const Command& command) {
    return OfLock(Step::UndoLock, UndoLockFolder(Wide(kPathFileFolder).value,
                                                 reinterpret_cast<const wchar_t*>(command.Mark)));
}
