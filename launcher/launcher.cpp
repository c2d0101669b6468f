#include "launcher/launcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mensagens.h"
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

// One event for the Application log: its inserts, each a label and its
// value, the launcher's name and its path file first.
class TFrmChama::Event {
public:
    explicit Event(const Profile& profile) {
        // The profile's, as ArquivoCaminho is not set yet for a failure
        // before the decision.
        Add(kEventLauncher, profile.Deliverable).Add(kEventPathFile, profile.PathFileName);
    }

    Event& Add(const char* label, const char* value) {
        // Short of memory, an insert goes as far as it got.
        if (count_ < kMaxInserts) (void)(inserts_[count_].Append(label) && inserts_[count_].Append(value));
        ++count_;
        return *this;
    }
    Event& AddCode(uint32_t code) {
        if (count_ < kMaxInserts)
            (void)(inserts_[count_].Append(kEventSystemCode) && inserts_[count_].AppendDecimal(code));
        ++count_;
        return *this;
    }
    void Log(shell::EventType type, uint32_t id) const {
        const char* texts[kMaxInserts];
        size_t count = count_ < kMaxInserts ? count_ : kMaxInserts;
        for (size_t i = 0; i < count; ++i) texts[i] = inserts_[i].CStr();
        shell::LogEvent(type, id, texts, count);
    }

private:
    static constexpr size_t kMaxInserts = 5;
    ByteString inserts_[kMaxInserts];
    size_t count_ = 0;
};

// Each failure the user meets is logged first, then shown: the event is
// there for IT even when the box is never answered.
void TFrmChama::FormShow(void* /*sender*/) {
    switch (Outcome outcome = CaminhoServer()) {
        case Outcome::ReadFailed:
        case Outcome::WriteFailed: {
            EInOutError::MessageBuffer buffer;
            const char* message = error_.Message(buffer);
            const bool reading = outcome == Outcome::ReadFailed;
            Event(profile_)
                .Add(kEventOperation, reading ? kEventReading : kEventWriting)
                .AddCode(error_.ErrorCode)
                .Add(kEventShown, message)
                .Log(shell::EventType::Error, reading ? EVENTO_CAMINHO_NAO_LIDO : EVENTO_CAMINHO_NAO_GRAVADO);
            shell::ErrorReport(message);
            shell::EndRequest(kExitError);
            return;
        }
        case Outcome::DialogFailed: {
            ByteString text;
            (void)BuildDialogFailedError(OpenDialog1.FailureCode, text);
            Event(profile_)
                .AddCode(OpenDialog1.FailureCode)
                .Add(kEventShown, text.CStr())
                .Log(shell::EventType::Error, EVENTO_JANELA_FALHOU);
            shell::ErrorReport(text.CStr());
            shell::EndRequest(kExitError);
            return;
        }
        case Outcome::PathSaved:
            // The reopen notice has said what to do; the path just saved is
            // not read until the next run.
            shell::EndRequest(kExitStarted);
            return;
        case Outcome::NothingChosen: {
            Event event(profile_);
            WarnNotStarted(event, shell::EventType::Warning, EVENTO_NADA_ESCOLHIDO);
            return;
        }
        case Outcome::NameNotHeld:
            // Nothing was written, so the next run asks again.
            Event(profile_)
                .Add(kEventShown, kNameNotHeldWarning)
                .Log(shell::EventType::Warning, EVENTO_NOME_NAO_ACEITO);
            shell::WarningBox(kNameNotHeldWarning);
            shell::EndRequest(kExitNotStarted);
            return;
        case Outcome::PathRead: break;
    }
    switch (TestModule()) {
        case ModuleTestEnd::Closed:
            // Closed while the test waited on a server: nothing is started
            // and nothing said, whatever the server answers later.
            shell::EndRequest(kExitNotStarted);
            return;
        case ModuleTestEnd::AnotherStartWaits: GiveWayToTheWaitingStart(); return;
        case ModuleTestEnd::False: {
            Event event(profile_);
            event.Add(kEventModule, CaminhoExe.CStr()).AddCode(moduleTestFailure_);
            WarnNotStarted(event, shell::EventType::Warning, EVENTO_MODULO_NAO_ENCONTRADO);
            return;
        }
        case ModuleTestEnd::True: break;
    }
    // End request first, start second: the loop ends as soon as this handler
    // returns, whatever the start does meanwhile.
    shell::EndRequest(kExitStarted);
    uint32_t startFailure = 0;
    if (!shell::StartProgram(CaminhoExe.CStr(), &startFailure)) {
        Event event(profile_);
        event.Add(kEventModule, CaminhoExe.CStr()).AddCode(startFailure);
        WarnNotStarted(event, shell::EventType::Error, EVENTO_INICIO_FALHOU);
    }
}

// Without its windows the launcher can show nothing of its own; the boxes
// still show, owned by nothing.
void TFrmChama::WindowsFailed(uint32_t code) {
    Event(profile_)
        .AddCode(code)
        .Add(kEventShown, kWindowsFailedError)
        .Log(shell::EventType::Error, EVENTO_JANELAS_NAO_CRIADAS);
    shell::ErrorReport(kWindowsFailedError);
}

namespace {

// What the module's file test reads on a thread of its own: a copy, as a
// launcher closed during the wait ends without waiting for that thread. A name
// too long for the system stays too long here, and the test refuses it unseen.
struct ModuleTest {
    char Name[kMaxPath + 1];
    Generation PlatformGeneration;
};

bool ModuleTestAnswer(const void* context, uint32_t& failure) {
    const auto* module = static_cast<const ModuleTest*>(context);
    return FileExists(module->Name, module->PlatformGeneration, &failure);
}

}  // namespace

// A server that does not answer can hold the file test for many seconds: the
// test then runs beside the making of the task-bar button, so that the user
// sees the launcher at work at once and the module waits only for the slower
// of the two, and the user may close the launcher meanwhile. A local fixed
// drive answers at once, and the module starts sooner with the windows left
// for afterwards. The test's code is taken where it runs: the system keeps
// one per thread.
//
// One such wait per launcher and session: a user who starts the launcher
// again while it waits would otherwise get one more wait, and then one more
// warning, or one more module, per start.
TFrmChama::ModuleTestEnd TFrmChama::TestModule() const {
    if (!MayWaitOnServer(CaminhoExe.CStr()))
        return FileExists(CaminhoExe.CStr(), profile_.PlatformGeneration, &moduleTestFailure_)
                   ? ModuleTestEnd::True
                   : ModuleTestEnd::False;
    shell::ServerWait wait(profile_.Deliverable);
    if (wait.HeldByAnother()) return ModuleTestEnd::AnotherStartWaits;
    ModuleTest module{};
    module.PlatformGeneration = profile_.PlatformGeneration;
    std::memcpy(module.Name, CaminhoExe.CStr(), std::min(CaminhoExe.Length(), kMaxPath));
    switch (shell::ShowSignOfLifeDuring(ModuleTestAnswer, &module, sizeof module, moduleTestFailure_)) {
        case shell::TestEnd::True: return ModuleTestEnd::True;
        case shell::TestEnd::False: return ModuleTestEnd::False;
        case shell::TestEnd::Closed: break;
    }
    return ModuleTestEnd::Closed;
}

// Started minimised, the launcher decides once the user restores it; but while
// another start of it waits on its server, this one would only come to the
// same wait: it gives way at once instead of waiting in the task bar.
void TFrmChama::FormStartMinimised(void* /*sender*/) {
    if (shell::AnotherStartWaits(profile_.Deliverable)) GiveWayToTheWaitingStart();
}

// The user, impatient, started the launcher again: the start that waits
// already comes to the front, and this one ends showing nothing, writing
// nothing and logging nothing.
void TFrmChama::GiveWayToTheWaitingStart() {
    shell::BringForwardTheWaitOf(profile_.Deliverable);
    shell::EndUnseen(kExitNotStarted);
}

void TFrmChama::WarnNotStarted(Event& event, shell::EventType type, uint32_t id) {
    ByteString text;
    (void)BuildNotStartedWarning(text);
    event.Add(kEventShown, text.CStr()).Log(type, id);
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
        if ((error_ = GravaCaminhoPathBanco(OpenDialog1.FileName))) return Outcome::WriteFailed;
        Event(profile_)
            .Add(kEventModule, OpenDialog1.FileName.CStr())
            .Add(kEventShown, kReopenNotice)
            .Log(shell::EventType::Information, EVENTO_CAMINHO_GRAVADO);
        shell::Notice(kReopenNotice);
        return Outcome::PathSaved;
    }

    if ((error_ = ReadPathFile(ArquivoCaminho.CStr(), CaminhoExe))) return Outcome::ReadFailed;
    return Outcome::PathRead;
}

EInOutError TFrmChama::GravaCaminhoPathBanco(const ByteString& path) {
    return WritePathFile(ArquivoCaminho.CStr(), path.CStr(), path.Length());
}
