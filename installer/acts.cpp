#include "installer/acts.h"

#include "installer/ended.h"

Outcome Act(const Command& command, HeldFolder& folder) {
    Outcome outcome;
    Result& ended = outcome.Ended;
    switch (command.Action) {
        case Verb::Usage:
            ended = Ended(command.UnknownModule ? Step::Module : Step::Arguments,
                          reinterpret_cast<const wchar_t*>(command.UnknownWord), Ending::Refused);
            break;
        case Verb::Write: ended = WriteAct(command, false, folder); break;
        case Verb::WriteKeeping: ended = WriteAct(command, true, folder); break;
        case Verb::Undo: ended = UndoAct(command, folder); break;
        case Verb::Conclude: ended = ConcludeAct(); break;
        case Verb::Lock:
        case Verb::LockKeeping: ended = LockAct(command); break;
        case Verb::UndoLock: ended = UndoLockAct(command); break;
        case Verb::Report: ReportAct(command, outcome); break;
    }
    return outcome;
}
