#include "launcher/texts.h"

namespace {

// One line of a box: leading spaces, then its parts (a null part is skipped).
struct BoxLine {
    unsigned char LeadingSpaces;
    const char* Parts[3];
};

template <size_t N>
bool BuildBox(const BoxLine (&lines)[N], ByteString& text) {
    text.Clear();
    for (size_t i = 0; i < N; ++i) {
        if (i > 0 && !text.Append('\r')) return false;
        if (!text.AppendRepeated(' ', lines[i].LeadingSpaces)) return false;
        for (const char* part : lines[i].Parts) {
            if (part && !text.Append(part)) return false;
        }
    }
    return true;
}

constexpr char kAttention[] = "Aten\xE7\xE3o!!! ";

}  // namespace

bool BuildFirstRunWarning(const Profile& profile, ByteString& text) {
    const BoxLine lines[] = {
        {29, {kAttention}},
        {10, {"Arquivo ", profile.WarningFileName, " n\xE3o encontrado"}},
        {2, {"o arquivo ser\xE1 criado automaticamente, mas ser\xE1 necessario informar"}},
        {16, {"o caminho do Execut\xE1vel ", profile.WarningProgramName}},
    };
    return BuildBox(lines, text);
}

bool BuildNotStartedWarning(ByteString& text) {
    static constexpr BoxLine kLines[] = {
        {30, {kAttention}},
        {18, {"O sistema n\xE3o pode ser iniciado."}},
        {5, {"Caminho ou nome do Execut\xE1vel invalido ou n\xE3o encontrado,"}},
        {0, {"Verifique se o servidor est\xE1 ligado ou se o seu micro est\xE1 na rede!!!"}},
    };
    return BuildBox(kLines, text);
}

bool BuildDialogFilter(const Profile& profile, ByteString& filter) {
    filter.Clear();
    return filter.Append("Executavel ") && filter.Append(profile.FilterLabel) &&
           filter.Append("  (*.exe)|*.exe|Executaveis|*.exe");
}

bool BuildDialogFailedError(uint32_t code, ByteString& text) {
    text.Clear();
    return text.Append("N\xE3o foi poss\xEDvel usar a janela de escolha do arquivo: erro ") &&
           text.AppendDecimal(code);
}
