#include "installer/said.h"

#include "base/code_page_1252.h"

namespace {

// The sentences' blanks: %n the path file or c:\zandolir; %q the same; %w
// what of the lock the step ended at; %b the path file's name without its
// folder; %e the system's code and text; %k what a link is; %r why the path
// is refused; %u the usage; %l what the path file is left as; %W what a
// failed rollback left it with, and what to do; %a where the
// old folder went; %L what a failed lock left changed; %A where the old
// folder is, when the lock's undo left it; %B the folder the lock left
// behind; %T where what a user put at the name during the lock's moves went
// (%t that name); %O the path files the lock left in the old folder; %C
// those it carried over, each with its line 1; %M the
// twelve modules' words; %E and %N the words that begin and end
// many lines, stored once.
constexpr char kUsage[] =
    "Uso: GravaCaminho <módulo> <caminho do executável>\r\n"
    "     GravaCaminho /proteger\r\n"
    "     GravaCaminho /verificar [<módulo>...|/todos] [/protegida] [/utf8]\r\n"
    "Grava o arquivo de caminho de um módulo em c:\\zandolir; protege c:\\zandolir (só administradores e o "
    "sistema alteram); ou verifica os arquivos de caminho sem alterar nada.\r\n"
    "<módulo>:%M.\r\n"
    "Exemplo: GravaCaminho Tavrelin \"\\\\servidor\\modulos\\Tavrelin.exe\"\r\n"
    "Saída: 0 feito; 1 argumentos; 2 fora do Windows-1252; 3 arquivo de caminho; 4 proteção; 5 link; 6 a "
    "corrigir; 7 chave do registro.";
constexpr char kSwapped[] =
    "%D A pasta de antes foi movida para %a; dela, só os arquivos de caminho passaram para a nova.%O%C%T";
constexpr char kLeftAsItWas[] = "; o arquivo de caminho não foi alterado.";
constexpr char kLocked[] = "GravaCaminho: protegida %n: administradores e sistema alteram, usuários só leem.";
constexpr char kIsALink[] = "%E: %q%k%N";
constexpr char kPathRefused[] =
    "%E: o caminho dado para %n %r; o arquivo de caminho não foi gravado nem alterado.";

const char* LinkIs(Ending end) {
    return end == Ending::HardLinked ? " é um arquivo com mais de um nome (link físico)"
                                     : " é uma junção, um link simbólico ou um ponto de montagem";
}

// A row for every step; for the endings that say the same whatever the step.
constexpr Step kAnyStep = static_cast<Step>(0xFF);

struct Row {
    Step At;
    Ending End;
    const char* Says;  // UTF-8
    ExitCode Exit;
    Event Logged;
};

// The first row that matches says it.
constexpr Row kRows[] = {
    {Step::Arguments, Ending::Refused, "%u", ExitCode::Refused, Event::Refused},
    {Step::Module, Ending::Refused, "GravaCaminho: módulo desconhecido: %n.\r\n%u", ExitCode::Refused,
     Event::Refused},
    {Step::PathGiven, Ending::Refused, kPathRefused, ExitCode::Refused, Event::Refused},
    {Step::PathGiven, Ending::OutsideCodePage, kPathRefused, ExitCode::OutsideCodePage, Event::Refused},
    {kAnyStep, Ending::Link, kIsALink, ExitCode::Link, Event::Failed},
    {kAnyStep, Ending::HardLinked, kIsALink, ExitCode::Link, Event::Failed},
    // Where a rollback finds what it brings back into c:\zandolir.
    {kAnyStep, Ending::UsersMayWrite,
     "%E: usuários podem alterar a chave HKLM\\%n%N Apague-a ou corrija a "
     "lista dela.",
     ExitCode::UsersMayWrite, Event::Failed},
    // What any user of an unlocked c:\zandolir can put in the way, and what
    // the administrator does about it.
    {kAnyStep, Ending::FolderAtName,
     "%E: %n é uma pasta, não um arquivo%N Remova essa pasta de "
     "c:\\zandolir e execute de novo.",
     ExitCode::PathFile, Event::Failed},
    {kAnyStep, Ending::TooLarge,
     "%E: %n tem mais de 64 KB e não é um arquivo de caminho%N "
     "Apague-o ou mova-o para fora de c:\\zandolir e execute de novo.",
     ExitCode::PathFile, Event::Failed},
    // The lock's names beside the folder, drawn at random: taken only by
    // someone who races it.
    {Step::Lock, Ending::NamesTaken,
     "%E ao proteger %n: os nomes que tentou ao lado da pasta estavam todos tomados (%e).%L Execute de novo.",
     ExitCode::Lock, Event::Failed},
    {kAnyStep, Ending::NamesTaken,
     "%E: os nomes temporários de %n estão todos tomados%N "
     "Apague de c:\\zandolir o que se chama %b.<número>.tmp e execute de novo.",
     ExitCode::PathFile, Event::Failed},
    {kAnyStep, Ending::HeldOpen,
     "%E: %n está aberto por outro programa, que não deixa substituí-lo%N"
     " Feche esse programa e execute de novo.",
     ExitCode::PathFile, Event::Failed},
    {Step::HoldFolder, Ending::Failed, "%E ao abrir a pasta %n (%e)%N", ExitCode::PathFile, Event::Failed},
    {Step::Examine, Ending::Failed, "%E ao examinar %n (%e)%l", ExitCode::PathFile, Event::Failed},
    {Step::Keep, Ending::Failed, "%E ao guardar uma cópia de %n (%e)%l", ExitCode::PathFile, Event::Failed},
    {Step::Write, Ending::Failed, "%E ao gravar %n (%e)%l", ExitCode::PathFile, Event::Failed},
    {Step::Write, Ending::Done, "GravaCaminho: gravado %n", ExitCode::Done, Event::None},
    {Step::ReadKept, Ending::Failed, "%E ao ler a cópia guardada de %n (%e).%W", ExitCode::PathFile,
     Event::Failed},
    {Step::Undo, Ending::Failed, "%E ao desfazer %n (%e).%W", ExitCode::PathFile, Event::Failed},
    {Step::Undo, Ending::Done, "GravaCaminho: desfeito %n", ExitCode::Done, Event::None},
    {Step::Undo, Ending::NothingKept, "GravaCaminho: nada a desfazer em %n", ExitCode::Done, Event::None},
    {Step::Conclude, Ending::Failed, "%E ao apagar as cópias guardadas (%e).", ExitCode::PathFile,
     Event::Failed},
    // The commit says nothing when it is done.
    {Step::Conclude, Ending::Done, "", ExitCode::Done, Event::None},
    {Step::Lock, Ending::Failed, "%E ao proteger %n: %w (%e).%L%T", ExitCode::Lock, Event::Failed},
    // Windows moves no folder while a file in it, or the folder itself, is
    // open without sharing that.
    {Step::Lock, Ending::MoveRefused,
     "%E ao proteger %n: o Windows não deixou mover a pasta (%e); algum programa tem "
     "aberto um arquivo dela ou a própria pasta.%L Feche esse programa e execute de novo.",
     ExitCode::Lock, Event::Failed},
    {Step::Lock, Ending::Done, kLocked, ExitCode::Done, Event::None},
    {Step::Lock, Ending::LeftInPlace, kLocked, ExitCode::Done, Event::None},
    // A swap leaves the old folder aside for the administrator to check and
    // delete, and maybe path files in it: said to the log too, as the MSI's
    // run has no console to print it on.
    {Step::Lock, Ending::Swapped, kSwapped, ExitCode::Done, Event::Warned},
    {Step::UndoLock, Ending::NotTheMade,
     "%E ao desfazer a proteção de %n: %n não é mais a pasta que a proteção fez, e ficou "
     "como estava. Nada foi alterado.%A",
     ExitCode::Lock, Event::Failed},
    {Step::UndoLock, Ending::NotTheOld,
     "%E ao desfazer a proteção de %n: %a não é mais a pasta de antes, e ficou como "
     "estava. Nada foi alterado.%A",
     ExitCode::Lock, Event::Failed},
    {Step::UndoLock, Ending::Failed, "%E ao desfazer a proteção de %n: %w (%e).%L%T", ExitCode::Lock,
     Event::Failed},
    {Step::UndoLock, Ending::Done, "GravaCaminho: desfeita a proteção de %n.", ExitCode::Done, Event::None},
    {Step::UndoLock, Ending::PutBack,
     "GravaCaminho: desfeita a proteção de %n. A pasta de antes voltou ao lugar.%T", ExitCode::Done,
     Event::None},
    {Step::UndoLock, Ending::NothingKept, "GravaCaminho: nada a desfazer na proteção de %n.", ExitCode::Done,
     Event::None},
};

// What a step that has no row for its ending says: nothing, and that it
// failed. No act ends so (tests/unit/said_test.cpp).
constexpr Row kUnsaid = {kAnyStep, Ending::Failed, "", ExitCode::Lock, Event::Failed};

const Row& RowFor(const Result& result) {
    for (const Row& row : kRows)
        if ((row.At == result.At || row.At == kAnyStep) && row.End == result.End) return row;
    return kUnsaid;
}

// The name without its folder: CaminhoTavrelin.txt.
const char16_t* Bare(const char16_t* name) {
    const char16_t* bare = name;
    for (const char16_t* at = name; *at; ++at)
        if (*at == u'\\') bare = at + 1;
    return bare;
}

void Fill(SaidText& line, const char* says, const Result& result, const char16_t* systemText);

// The path files of `modules` (bit i, kPathFileModules[i]'s), each after a space.
void PathFileNames(SaidText& line, uint16_t modules) {
    for (size_t i = 0; i < kModuleCount; ++i)
        if (modules >> i & 1) line.Utf8(" ").Utf8(PathFileBareName(kPathFileModules[i]));
}

// The word that names `part` in a line ("pasta"); null for the entry itself:
// a path file, or a file the lock made.
const char* PartWord(LockStep part, const char16_t* entry) {
    switch (part) {
        case LockStep::Folder: return "pasta";
        case LockStep::PathFile: return nullptr;
        case LockStep::List: return "lista de acesso";
        case LockStep::Above: return "pasta acima";
        case LockStep::Make: return *entry ? nullptr : "pasta nova";
        case LockStep::MoveAside: return "pasta de antes";
        case LockStep::MoveIn: return "pasta nova";
        case LockStep::Record: return "cópias guardadas";
    }
    return nullptr;
}

void FillIn(SaidText& line, char16_t blank, const Result& result, const char16_t* systemText) {
    switch (blank) {
        case u'n': line << result.Name; break;
        case u'q': line << result.Name; break;
        case u'w':
            if (const char* word = PartWord(result.Part, result.Entry)) line.Utf8(word);
            else line << result.Entry;
            break;
        case u'b': line << Bare(result.Name); break;
        case u'e':
            line.Utf8("erro ").Decimal(result.Code);
            if (*systemText) line.Utf8(": ") << systemText;
            break;
        case u'k': line.Utf8(LinkIs(result.End)); break;
        case u'r': line.Utf8(PathRefusal(result.Verdict)); break;
        case u'u': Fill(line, kUsage, result, systemText); break;
        case u'l': line.Utf8(kLeftAsItWas); break;
        // Not "not changed": the file keeps what the install being undone wrote.
        case u'W':
            line.Utf8(
                " O arquivo de caminho ficou com o que a instalação desfeita gravou; grave de novo o caminho "
                "certo desse módulo.");
            break;
        case u'a': line << result.Aside; break;
        case u'B': line << result.LeftBehind; break;
        case u't': line << result.Taken; break;
        case u'L':
            if (result.LeftAside)
                Fill(line, " A pasta de antes ficou em %a; mova-a de volta para %n.", result, u"");
            if (*result.LeftBehind)
                Fill(line, " Ficou a pasta %B, feita pela proteção; apague-a.", result, u"");
            if (!result.LeftAside && !*result.LeftBehind) line.Utf8(" Nada foi alterado.");
            break;
        case u'A':
            if (*result.Aside) Fill(line, " A pasta de antes está em %a.", result, u"");
            break;
        case u'D': Fill(line, kLocked, result, systemText); break;
        case u'T':
            if (*result.Taken)
                Fill(line, " O que um usuário pôs em %n durante a troca foi movido para %t.", result, u"");
            break;
        case u'O':
            if (result.LeftOut) {
                line.Utf8(" Não eram arquivos de caminho comuns, e ficaram na pasta de antes:");
                PathFileNames(line, result.LeftOut);
                line.Utf8(". Grave de novo o caminho desses módulos.");
            }
            break;
        case u'C':
            if (result.Carried) {
                line.Utf8(" Passaram, cada um com a linha 1 que tinha:");
                for (size_t i = 0; i < kModuleCount; ++i)
                    if (result.Carried >> i & 1) {
                        line.Utf8(" ").Utf8(PathFileBareName(kPathFileModules[i])).Utf8(" = ");
                        // As stored, a control character shown as '?'.
                        for (const char* at = result.CarriedLine[i]; *at; ++at) {
                            const char16_t shown[] = {
                                static_cast<unsigned char>(*at) < 0x20 ? u'?' : FromCodePage1252(*at), u'\0'};
                            line << shown;
                        }
                        line.Utf8(";");
                    }
                line.Utf8(" esses caminhos foram escolhidos por usuários, confira-os.");
            }
            break;
        case u'M':
            for (const PathFileModule& module : kPathFileModules) line.Utf8(" ").Utf8(ModuleWord(module));
            break;
        case u'E': line.Utf8("GravaCaminho: ERRO"); break;
        case u'N': line.Utf8("; nada foi alterado."); break;
        default: break;
    }
}

// The sentence `says`, kept in UTF-8 (FixedText::Utf8), with its blanks
// filled in.
void Fill(SaidText& line, const char* says, const Result& result, const char16_t* systemText) {
    for (const char* at = says; *at;) {
        size_t length = 0;
        while (at[length] && !(at[length] == '%' && at[length + 1])) ++length;
        line.Utf8(at, length);
        at += length;
        if (!*at) break;
        FillIn(line, static_cast<char16_t>(at[1]), result, systemText);
        at += 2;
    }
}

// What the event says GravaCaminho did: true of every result that logs it.
const char* Stopped(const Result& result) {
    if (result.End == Ending::Swapped)
        return "protegeu c:\\zandolir e deixou ao lado a pasta de antes, com o que não passou para a nova.";
    if (result.End == Ending::Link || result.End == Ending::HardLinked)
        return "encontrou um link ou um arquivo com mais de um nome onde ia agir, e não agiu.";
    if (result.End == Ending::UsersMayWrite)
        return "encontrou uma chave do registro que usuários podem alterar, e não a usou.";
    switch (result.At) {
        case Step::Arguments:
        case Step::Module: return "recusou a linha de comando que recebeu.";
        case Step::PathGiven: return "recusou o caminho dado.";
        case Step::HoldFolder: return "não conseguiu abrir a pasta c:\\zandolir.";
        case Step::Conclude: return "não conseguiu apagar as cópias guardadas.";
        case Step::Lock:
        case Step::UndoLock: return "não conseguiu proteger c:\\zandolir, ou desfazer essa proteção.";
        default: return "não conseguiu gravar ou restaurar um arquivo de caminho.";
    }
}

}  // namespace

Said Say(const Result& result, const char16_t* systemText) {
    const Row& row = RowFor(result);
    Said said;
    said.Exit = row.Exit;
    said.Logged = row.Logged;
    said.Stopped = Stopped(result);
    said.LineCount = 1;
    Fill(said.Lines[0], row.Says, result, systemText);
    return said;
}

void MakeEventInserts(const char16_t* arguments, const Said& said, bool installing, EventInserts& inserts) {
    // A warning stops nothing, whoever ran it.
    installing = installing && said.Logged != Event::Warned;
    inserts.Sentence.Utf8(installing ? "A instalação foi interrompida: o " : "O ")
        .Utf8("GravaCaminho ")
        .Utf8(said.Stopped);
    while (*arguments == u' ' || *arguments == u'\t') ++arguments;
    inserts.Command.Utf8("Programa: GravaCaminho.exe ") << arguments;
    inserts.Message.Utf8("Mensagem: ") << said.Lines[0].Get();
    inserts.ExitCode.Utf8("Código de saída: ");
    inserts.ExitCode.Decimal(static_cast<uint32_t>(said.Exit));
}

// ---- The report's lines ------------------------------------------------------

// The words of /verificar's report. The field words are ASCII on purpose: a
// script compares them whatever its console's code page. docs/installer.md
// gives each field and word.
namespace report_words {

// Each list is its enum's words in order (installer/report.h), one after
// the other: no pointers to relocate, no padding to a longest word.
inline constexpr char kSeparator = ';';
inline constexpr char kNone[] = "-";

// The line's verdict: nothing to do, or something for an administrator.
inline constexpr char kVerdict[] = "ok\0corrigir";
// PathFileState
inline constexpr char kFile[] = "ausente\0definido\0erro\0recusado\0link\0mais-de-um-nome";
// ModuleState
inline constexpr char kModule[] = "-\0presente\0ausente\0sem-resposta\0nao-testado";
// FolderState
inline constexpr char kFolder[] = "ausente\0protegida\0aberta\0link\0erro";

// Word `n` of a list.
const char* Nth(const char* list, int n) {
    for (; n; --n)
        while (*list++) continue;
    return list;
}

// The reasons that are not the system's text for a code, in UTF-8
// (FixedText::Utf8).
inline constexpr char kFoundNoFile[] = "é uma pasta, ou tem data fora de 1980 a 2107";
inline constexpr char kNoAnswer[] = "o servidor não respondeu a tempo";
inline constexpr char kNoConsoleUser[] = "ninguém conectado ao console";
// A folder of the lock's owner and list with path files that are not the
// lock's: the next /proteger makes it anew.
inline constexpr char kNotGiven[] = "arquivos de caminho fora da proteção (execute GravaCaminho /proteger):";

}  // namespace report_words

namespace {

constexpr char kSeparatorText[] = {report_words::kSeparator, '\0'};

void Put(SaidText& line, char16_t character) {
    const char16_t one[] = {character, u'\0'};
    line << one;
}

// ASCII or code page 1252 text: a profile's names, the field words.
SaidText& Bytes(SaidText& line, const char* text) {
    while (*text) Put(line, FromCodePage1252(*text++));
    return line;
}

// A field's own text: the separator and the control characters, which would
// cut a script's fields, become '?'.
void AppendField(SaidText& line, const char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        Put(line,
            c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == report_words::kSeparator ? u'?' : c);
    }
}

size_t LengthOf(const char16_t* text) {
    size_t length = 0;
    while (text && text[length]) ++length;
    return length;
}

// The reason field: the system's text for a code, or the owner.
void AppendReason(SaidText& line, const char16_t* text) {
    if (!LengthOf(text)) Bytes(line, report_words::kNone);
    else AppendField(line, text, LengthOf(text));
}

SaidText& Field(SaidText& line, const char* word) { return Bytes(Bytes(line, word), kSeparatorText); }

}  // namespace

// <módulo>;<veredito>;<arquivo de caminho>;<estado do arquivo>;<estado do
// módulo>;<código>;<motivo>;<caminho>: the path last, whole, so that a
// separator in it does not shift the fields before it.
void FormatModuleLine(const ModuleReport& report, const char16_t* systemText, SaidText& line) {
    Field(line, ModuleWord(*report.Of));
    Field(line, report_words::Nth(report_words::kVerdict, NeedsAdministrator(report)));
    Field(line, report.Of->PathFileName);
    Field(line, report_words::Nth(report_words::kFile, static_cast<int>(report.File)));
    Field(line, report_words::Nth(report_words::kModule, static_cast<int>(report.Module)));
    Bytes(line.Decimal(report.ErrorCode), kSeparatorText);
    // Its own texts hold neither the separator nor a control character.
    if (report.File == PathFileState::Refused) line.Utf8(PathRefusal(report.Verdict));
    else if (report.Module == ModuleState::NoAnswer) line.Utf8(report_words::kNoAnswer);
    else if (report.Module == ModuleState::Missing && !report.ErrorCode)
        line.Utf8(report_words::kFoundNoFile);
    else if (report.Module == ModuleState::Untested && report.ErrorCode == kNoConsoleUserCode)
        line.Utf8(report_words::kNoConsoleUser);
    else AppendReason(line, report.ErrorCode ? systemText : nullptr);
    Bytes(line, kSeparatorText);
    const bool hasLine = report.File == PathFileState::Set || report.File == PathFileState::Refused;
    if (!hasLine || !report.LineLength) {
        Bytes(line, report_words::kNone);
        return;
    }
    // The control characters go; the separator is no danger in the last field.
    for (size_t i = 0; i < report.LineLength; ++i) {
        if (report.Line[i] == report_words::kSeparator) Put(line, report.Line[i]);
        else AppendField(line, &report.Line[i], 1);
    }
}

// <pasta>;<veredito>;<estado>;<código>;<motivo>;<dono>
void FormatFolderLine(const FolderReport& folder, bool lockRequired, const char16_t* systemText,
                      SaidText& line) {
    Field(line, kPathFileFolder);
    Field(line, report_words::Nth(report_words::kVerdict, NeedsAdministrator(folder, lockRequired)));
    Field(line, report_words::Nth(report_words::kFolder, static_cast<int>(folder.State)));
    Bytes(line.Decimal(folder.ErrorCode), kSeparatorText);
    if (folder.NotGiven) {
        line.Utf8(report_words::kNotGiven);
        PathFileNames(line, folder.NotGiven);
    } else {
        AppendReason(line, folder.ErrorCode ? systemText : nullptr);
    }
    Bytes(line, kSeparatorText);
    AppendReason(line, folder.Owner);
}

ExitCode ReportExitCode(const ModuleReport* reports, size_t count, const FolderReport& folder,
                        bool lockRequired) {
    bool needed = NeedsAdministrator(folder, lockRequired);
    for (size_t i = 0; i < count; ++i) needed = needed || NeedsAdministrator(reports[i]);
    return needed ? ExitCode::NeedsAdministrator : ExitCode::Done;
}

// ---- Every mode --------------------------------------------------------------

Said Say(const Outcome& outcome, SystemTextOf systemText) {
    SystemTextRoom room;
    const Result& result = outcome.Ended;
    if (!outcome.IsReport)
        return Say(result, result.End == Ending::Failed ? systemText(result.Code, room) : u"");
    const Report& report = outcome.Found;
    Said said;
    said.ToOutput = true;
    for (size_t i = 0; i < report.Count; ++i)
        FormatModuleLine(report.Modules[i], systemText(report.Modules[i].ErrorCode, room),
                         said.Lines[said.LineCount++]);
    FormatFolderLine(report.Folder, outcome.LockRequired, systemText(report.Folder.ErrorCode, room),
                     said.Lines[said.LineCount++]);
    said.Exit = ReportExitCode(report.Modules, report.Count, report.Folder, outcome.LockRequired);
    return said;
}
