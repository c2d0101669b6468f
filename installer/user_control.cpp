#include "installer/user_control.h"

const char16_t* RestrictedPropertiesNote(bool restricted, bool pathGiven, bool lockAsked) {
    if (!restricted) return nullptr;
    // Nothing of either reached the run, so no write and no lock runs: said,
    // so that no reader of the log takes it for a run that did what the user
    // asked.
    if (!pathGiven && !lockAsked)
        return u"Esta execução não grava arquivo de caminho nem protege c:\\zandolir.";
    return u"As que ela tem vêm do próprio pacote ou de uma transformação dele.";
}
