#include "launcher/launcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shell/shell.h"

// Their memory goes back when the process ends: program/entry.cpp ends it with
// ExitProcess and runs no exit-time destructors.
ByteString ArquivoCaminho;
ByteString CaminhoExe;

bool TOpenDialog::Execute() {
    FileName.Clear();
    NameNotHeld = false;
    Failed = false;
    FailureCode = 0;
    shell::ChosenFile chosen;
    shell::DialogEnd end = shell::OpenFileDialog(Filter.CStr(), chosen, FailureCode);
    Failed = end == shell::DialogEnd::Failed;
    if (end != shell::DialogEnd::Confirmed) return false;
    // A name with "?" for the letters the code page lacks would name another
    // file, or none; the short name names the same file in plain letters.
    if (chosen.NameFits) FileName = std::move(chosen.Name);
    else if (chosen.ShortNameFits) FileName = std::move(chosen.ShortName);
    else NameNotHeld = true;
    return true;
}

void TFrmChama::FormCreate(void* /*sender*/) {
    // A failed build leaves the filter empty; the dialog then lists no types.
    (void)BuildDialogFilter(profile_, OpenDialog1.Filter);
}

void TFrmChama::FormShow(void* /*sender*/) {
    switch (CaminhoServer()) {
        case Outcome::Failed: {
            EInOutError::MessageBuffer buffer;
            shell::ErrorReport(error_.Message(buffer));
            shell::EndRequest(kExitError);
            return;
        }
        case Outcome::DialogFailed: {
            ByteString text;
            (void)BuildDialogFailedError(OpenDialog1.FailureCode, text);
            shell::ErrorReport(text.CStr());
            shell::EndRequest(kExitError);
            return;
        }
        case Outcome::PathSaved:
            // The reopen notice has said what to do; the path just saved is
            // not read until the next run.
            shell::EndRequest(kExitStarted);
            return;
        case Outcome::NothingChosen: WarnNotStarted(); return;
        case Outcome::NameNotHeld:
            // Nothing was written, so the next run asks again.
            shell::WarningBox(kNameNotHeldWarning);
            shell::EndRequest(kExitNotStarted);
            return;
        case Outcome::PathRead: break;
    }
    switch (TestModule()) {
        case shell::TestEnd::Closed:
            // Closed while the test waited on a server: nothing is started
            // and nothing said, whatever the server answers later.
            shell::EndRequest(kExitNotStarted);
            return;
        case shell::TestEnd::False: WarnNotStarted(); return;
        case shell::TestEnd::True: break;
    }
    // End request first, start second: the loop ends as soon as this handler
    // returns, whatever the start does meanwhile.
    shell::EndRequest(kExitStarted);
    if (!shell::StartProgram(CaminhoExe.CStr())) WarnNotStarted();
}

namespace {

// What the module's file test reads on a thread of its own: a copy, as a
// launcher closed during the wait ends without waiting for that thread. A name
// too long for the system stays too long here, and the test refuses it unseen.
struct ModuleTest {
    char Name[kMaxPath + 1];
    Generation PlatformGeneration;
};

bool ModuleTestAnswer(const void* context) {
    const auto* module = static_cast<const ModuleTest*>(context);
    return FileExists(module->Name, module->PlatformGeneration);
}

}  // namespace

// A server that does not answer can hold the file test for many seconds: the
// test then runs beside the making of the task-bar button, so that the user
// sees the launcher at work at once and the module waits only for the slower
// of the two, and the user may close the launcher meanwhile. A local fixed
// drive answers at once, and the module starts sooner with the windows left
// for afterwards.
shell::TestEnd TFrmChama::TestModule() const {
    if (!MayWaitOnServer(CaminhoExe.CStr()))
        return FileExists(CaminhoExe.CStr(), profile_.PlatformGeneration) ? shell::TestEnd::True
                                                                          : shell::TestEnd::False;
    ModuleTest module{};
    module.PlatformGeneration = profile_.PlatformGeneration;
    std::memcpy(module.Name, CaminhoExe.CStr(), std::min(CaminhoExe.Length(), kMaxPath));
    return shell::ShowSignOfLifeDuring(ModuleTestAnswer, &module, sizeof module);
}

void TFrmChama::WarnNotStarted() {
    ByteString text;
    (void)BuildNotStartedWarning(text);
    shell::WarningBox(text.CStr());
    shell::EndRequest(kExitNotStarted);
}

TFrmChama::Outcome TFrmChama::CaminhoServer() {
    ArquivoCaminho.Clear();
    (void)ArquivoCaminho.Append(profile_.PathFileName);
    EnsurePathFileFolder();

    if (!FileExists(ArquivoCaminho.CStr(), profile_.PlatformGeneration)) {
        ByteString warning;
        (void)BuildFirstRunWarning(profile_, warning);
        shell::WarningBox(warning.CStr());
        if (!OpenDialog1.Execute())
            return OpenDialog1.Failed ? Outcome::DialogFailed : Outcome::NothingChosen;
        if (OpenDialog1.NameNotHeld) return Outcome::NameNotHeld;
        if (OpenDialog1.FileName.Empty()) return Outcome::NothingChosen;
        if ((error_ = GravaCaminhoPathBanco(OpenDialog1.FileName))) return Outcome::Failed;
        shell::Notice(kReopenNotice);
        return Outcome::PathSaved;
    }

    if ((error_ = ReadPathFile(ArquivoCaminho.CStr(), CaminhoExe))) return Outcome::Failed;
    return Outcome::PathRead;
}

EInOutError TFrmChama::GravaCaminhoPathBanco(const ByteString& path) {
    return WritePathFile(ArquivoCaminho.CStr(), path.CStr(), path.Length());
}
