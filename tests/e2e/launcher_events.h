// The inserts of the launchers' events, written out as IT reads them; the
// reading of the log itself is tests/support/event_log.h.
#pragma once

#include <cstdint>
#include <string>

namespace e2e {

inline std::string LauncherInsert(const std::string& deliverable) { return "Inicializador: " + deliverable; }
inline std::string PathFileInsert(const std::string& path) { return "Arquivo de caminho: " + path; }
inline std::string ModuleInsert(const std::string& path) {
    return "Caminho do m\xF3"
           "dulo: " +
           path;
}
inline std::string OperationInsert(bool reading) {
    return reading ? "Opera\xE7\xE3o: leitura" : "Opera\xE7\xE3o: grava\xE7\xE3o";
}
inline std::string CodeInsert(uint32_t code) {
    return "C\xF3"
           "digo do sistema: " +
           std::to_string(code);
}
// A box breaks its lines at a lone CR; the log has CR LF.
inline std::string ShownInsert(const std::string& text) {
    std::string shown = "Mensagem mostrada: ";
    for (size_t i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) shown += '\n';
    }
    return shown;
}

}  // namespace e2e
