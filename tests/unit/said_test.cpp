// What GravaCaminho says of each way a run ends: the line (the system's text
// for a code is the shell's, given here), the exit code and the Application
// log's event. The Windows tests run the real program for the same lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/said.h"

namespace {

// The expected lines below spell this path out in full instead of building it from the constant,
// so changing it means changing each of those lines too. It stands for the first module's path
// file, which is why the report test can use the same module at index 0.
constexpr char16_t kFile[] = u"c:\\zandolir\\CaminhoTavrelin.txt";
constexpr char16_t kFolder[] = u"c:\\zandolir";

// Builds the Result a run would hand to Say, setting only the step, the ending, the code and the
// name. Other fields keep what Result starts with, so a case that needs more of them sets them
// afterwards. Leaving the code out gives 0, as in the cases that end without a system error.
Result Of(Step step, Ending end, const char16_t* name, uint32_t code = 0) {
    Result result;
    result.At = step;
    result.End = end;
    result.Code = code;
    // The count takes in the terminating zero, so Name reads as a finished string. The copy checks
    // no bounds: a name passed here has to fit in Result::Name.
    std::char_traits<char16_t>::copy(result.Name, name, std::char_traits<char16_t>::length(name) + 1);
    return result;
}

// Builds results of the lock and of its undo, whose Name is the folder whatever the part. The part
// chooses what the error line blames: LockStep::List gives "lista de acesso", while
// LockStep::PathFile with an entry gives that entry's own name, as in "CaminhoTavrelin.txt (erro
// 5)". An empty entry still gets copied, as a lone terminating zero.
Result OfEntry(Step step, Ending end, uint32_t code, LockStep part, const char16_t* entry = u"") {
    Result result = Of(step, end, kFolder, code);
    result.Part = part;
    std::char_traits<char16_t>::copy(result.Entry, entry, std::char_traits<char16_t>::length(entry) + 1);
    return result;
}

// Builds the result of a path turned down before anything is written. One verdict has an ending of
// its own: NotInCodePage becomes OutsideCodePage and exits with 2, while EmbeddedQuotes stays
// Refused and exits with 1.
Result Refused(PathVerdict verdict) {
    Result result =
        Of(Step::PathGiven, verdict == PathVerdict::NotInCodePage ? Ending::OutsideCodePage : Ending::Refused,
           kFile);
    // The verdict travels beside the ending because Refused alone doesn't say why; the reason in
    // the line, such as the quotes in the middle, comes from here.
    result.Verdict = verdict;
    return result;
}

// Expected whole after wrong arguments, and after the "módulo desconhecido" line for an unknown
// module. It has no line break after its last sentence. The modules stand in the order of the bits
// in LeftOut and Carried: Tavrelin is 0, Obrusk 1, Hemvisto 5 and Wexmandil 11.
constexpr char16_t kUsage[] =
    u"Uso: GravaCaminho <módulo> <caminho do executável>\r\n"
    u"     GravaCaminho /proteger\r\n"
    u"     GravaCaminho /verificar [<módulo>...|/todos] [/protegida] [/utf8]\r\n"
    u"Grava o arquivo de caminho de um módulo em c:\\zandolir; protege c:\\zandolir (só administradores e o "
    u"sistema alteram); ou verifica os arquivos de caminho sem alterar nada.\r\n"
    u"<módulo>: Tavrelin Obrusk Feridane Quillomar Sarnovel Hemvisto Dravelo Ymberlan Pellanor Grunvadel "
    u"Istrova Wexmandil.\r\n"
    u"Exemplo: GravaCaminho Tavrelin \"\\\\servidor\\modulos\\Tavrelin.exe\"\r\n"
    u"Saída: 0 feito; 1 argumentos; 2 fora do Windows-1252; 3 arquivo de caminho; 4 proteção; 5 link; 6 a "
    u"corrigir; 7 chave do registro.";

// One row of the table: a result and the system's text go in, and the line, exit code, event and
// event sentence are expected out. Fields are filled by position, so a new one belongs at the end,
// with a default, or every row has to change.
struct Case {
    // Shown only when a check fails, to tell which row it was.
    const char* Name;
    Result Ended;
    // Stands in for the shell's text for the code. When it is empty the line gives the number
    // alone, "(erro 31)"; otherwise the text follows it, "(erro 5: Acesso negado)".
    const char16_t* SystemText;
    // A string object and not a pointer, since the row for an unknown module joins its own line to
    // kUsage.
    std::u16string Line;
    // Written as the number the caller of the program sees, so a renumbered ExitCode fails here
    // even if its names stay the same.
    int ExitCode;
    Event Logged;
    // What the event says GravaCaminho did, for a result that logs one.
    const char16_t* Stopped = nullptr;
};

// Runs each row through Say and, where an event is logged, through MakeEventInserts twice: once as
// part of an install and once as a command run by hand.
TEST(Said, EachEndingHasItsLineExitCodeAndEvent) {
    // A code in the result isn't always said. The link rows carry 1920 and the rows for another
    // folder found carry 1168, and their lines show no number, because the ending itself explains
    // what happened. LeftInPlace and Done of the lock share one line, so locking twice reads the
    // same as locking once.
    const Case cases[] = {
        {"wrong arguments", Of(Step::Arguments, Ending::Refused, u""), u"", kUsage, 1, Event::Refused,
         u"recusou a linha de comando que recebeu."},
        {"an unknown module", Of(Step::Module, Ending::Refused, u"Tavrelni"), u"",
         std::u16string(u"GravaCaminho: módulo desconhecido: Tavrelni.\r\n") + kUsage, 1, Event::Refused,
         u"recusou a linha de comando que recebeu."},
        {"a path refused", Refused(PathVerdict::EmbeddedQuotes), u"",
         u"GravaCaminho: ERRO: o caminho dado para c:\\zandolir\\CaminhoTavrelin.txt tem aspas no meio (dê "
         u"um caminho só, entre um par de aspas); o arquivo de caminho não foi gravado nem alterado.",
         1, Event::Refused, u"recusou o caminho dado."},
        {"a character outside the code page", Refused(PathVerdict::NotInCodePage), u"",
         u"GravaCaminho: ERRO: o caminho dado para c:\\zandolir\\CaminhoTavrelin.txt tem caracteres que o "
         u"Windows-1252 não representa; o arquivo de caminho não foi gravado nem alterado.",
         2, Event::Refused, u"recusou o caminho dado."},
        {"written", Of(Step::Write, Ending::Done, kFile), u"",
         u"GravaCaminho: gravado c:\\zandolir\\CaminhoTavrelin.txt", 0, Event::None},
        {"the write failed, with the system's text", Of(Step::Write, Ending::Failed, kFile, 5),
         u"Acesso negado",
         u"GravaCaminho: ERRO ao gravar c:\\zandolir\\CaminhoTavrelin.txt (erro 5: Acesso negado); o arquivo "
         u"de "
         u"caminho não foi alterado.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"a code the system has no text for", Of(Step::Examine, Ending::Failed, kFile, 4294967295u), u"",
         u"GravaCaminho: ERRO ao examinar c:\\zandolir\\CaminhoTavrelin.txt (erro 4294967295); o arquivo de "
         u"caminho não foi alterado.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"the folder not held", Of(Step::HoldFolder, Ending::Failed, kFolder, 2), u"x",
         u"GravaCaminho: ERRO ao abrir a pasta c:\\zandolir (erro 2: x); nada foi alterado.", 3,
         Event::Failed, u"não conseguiu abrir a pasta c:\\zandolir."},
        {"the keep failed", Of(Step::Keep, Ending::Failed, kFile, 31), u"",
         u"GravaCaminho: ERRO ao guardar uma cópia de c:\\zandolir\\CaminhoTavrelin.txt (erro 31); o arquivo "
         u"de "
         u"caminho não foi alterado.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"the kept copy unread", Of(Step::ReadKept, Ending::Failed, kFile, 13), u"",
         u"GravaCaminho: ERRO ao ler a cópia guardada de c:\\zandolir\\CaminhoTavrelin.txt (erro 13). O "
         u"arquivo de caminho ficou com o que a instalação desfeita gravou; grave de novo o caminho certo "
         u"desse módulo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"the folder a link", Of(Step::HoldFolder, Ending::Link, kFolder, 1920), u"",
         u"GravaCaminho: ERRO: c:\\zandolir é uma junção, um link simbólico ou um ponto de montagem; nada "
         u"foi "
         u"alterado.",
         5, Event::Failed, u"encontrou um link ou um arquivo com mais de um nome onde ia agir, e não agiu."},
        {"the path file of two names", Of(Step::Examine, Ending::HardLinked, kFile), u"",
         u"GravaCaminho: ERRO: c:\\zandolir\\CaminhoTavrelin.txt é um arquivo com mais de um nome (link "
         u"físico); "
         u"nada foi alterado.",
         5, Event::Failed, u"encontrou um link ou um arquivo com mais de um nome onde ia agir, e não agiu."},
        {"a folder at the name", Of(Step::Write, Ending::FolderAtName, kFile), u"",
         u"GravaCaminho: ERRO: c:\\zandolir\\CaminhoTavrelin.txt é uma pasta, não um arquivo; nada foi "
         u"alterado. "
         u"Remova essa pasta de c:\\zandolir e execute de novo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"too large to keep", Of(Step::Keep, Ending::TooLarge, kFile), u"",
         u"GravaCaminho: ERRO: c:\\zandolir\\CaminhoTavrelin.txt tem mais de 64 KB e não é um arquivo de "
         u"caminho; "
         u"nada foi alterado. Apague-o ou mova-o para fora de c:\\zandolir e execute de novo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"the temporary names taken", Of(Step::Undo, Ending::NamesTaken, kFile), u"",
         u"GravaCaminho: ERRO: os nomes temporários de c:\\zandolir\\CaminhoTavrelin.txt estão todos "
         u"tomados; "
         u"nada foi alterado. Apague de c:\\zandolir o que se chama CaminhoTavrelin.txt.<número>.tmp e "
         u"execute de novo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"held open by another program", Of(Step::Write, Ending::HeldOpen, kFile), u"",
         u"GravaCaminho: ERRO: c:\\zandolir\\CaminhoTavrelin.txt está aberto por outro programa, que não "
         u"deixa substituí-lo; nada foi alterado. Feche esse programa e execute de novo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"undone", Of(Step::Undo, Ending::Done, kFile), u"",
         u"GravaCaminho: desfeito c:\\zandolir\\CaminhoTavrelin.txt", 0, Event::None},
        {"nothing to undo", Of(Step::Undo, Ending::NothingKept, kFile), u"",
         u"GravaCaminho: nada a desfazer em c:\\zandolir\\CaminhoTavrelin.txt", 0, Event::None},
        {"the undo failed", Of(Step::Undo, Ending::Failed, kFile, 32), u"",
         u"GravaCaminho: ERRO ao desfazer c:\\zandolir\\CaminhoTavrelin.txt (erro 32). O arquivo de caminho "
         u"ficou com o que a instalação desfeita gravou; grave de novo o caminho certo desse módulo.",
         3, Event::Failed, u"não conseguiu gravar ou restaurar um arquivo de caminho."},
        {"a key users may write, where the run keeps what it trusts",
         Of(Step::Keep, Ending::UsersMayWrite, u"Software\\Zandolir\\Inicializadores Zandolir\\Desfazer"),
         u"",
         u"GravaCaminho: ERRO: usuários podem alterar a chave "
         u"HKLM\\Software\\Zandolir\\Inicializadores Zandolir\\Desfazer; nada foi alterado. Apague-a ou "
         u"corrija a lista dela.",
         7, Event::Failed, u"encontrou uma chave do registro que usuários podem alterar, e não a usou."},
        {"concluded, in silence", Of(Step::Conclude, Ending::Done, u""), u"", u"", 0, Event::None},
        {"the commit failed", Of(Step::Conclude, Ending::Failed, u"", 5), u"",
         u"GravaCaminho: ERRO ao apagar as cópias guardadas (erro 5).", 3, Event::Failed,
         u"não conseguiu apagar as cópias guardadas."},
        {"locked", OfEntry(Step::Lock, Ending::Done, 0, LockStep::Folder), u"",
         u"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usuários só leem.", 0,
         Event::None},
        {"found locked by the last lock", OfEntry(Step::Lock, Ending::LeftInPlace, 0, LockStep::Folder), u"",
         u"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usuários só leem.", 0,
         Event::None},
        {"the lock failed at its list", OfEntry(Step::Lock, Ending::Failed, 87, LockStep::List), u"",
         u"GravaCaminho: ERRO ao proteger c:\\zandolir: lista de acesso (erro 87). Nada foi alterado.", 4,
         Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock failed at a path file",
         OfEntry(Step::Lock, Ending::Failed, 5, LockStep::PathFile, u"CaminhoTavrelin.txt"), u"",
         u"GravaCaminho: ERRO ao proteger c:\\zandolir: CaminhoTavrelin.txt (erro 5). Nada foi alterado.", 4,
         Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock swapped in its folder",
         [] {
             // Rows that need more than OfEntry sets build their Result in a lambda called on the
             // spot, which keeps the row a single initializer. With LeftOut and Carried untouched,
             // the line ends after saying that only the path files passed to the new folder.
             // Swapped succeeds with exit code 0 and still logs a warning, since the old folder
             // stays on the disk.
             Result result = OfEntry(Step::Lock, Ending::Swapped, 0, LockStep::Folder);
             std::char_traits<char16_t>::copy(result.Aside, u"c:\\zandolir-antes-da-protecao-20261217-230000",
                                              47);
             return result;
         }(),
         u"",
         u"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usuários só leem. A "
         u"pasta "
         u"de antes foi movida para c:\\zandolir-antes-da-protecao-20261217-230000; dela, só os arquivos de "
         u"caminho passaram para a nova.",
         0, Event::Warned,
         u"protegeu c:\\zandolir e deixou ao lado a pasta de antes, com o que não passou para a nova."},
        {"the lock swapped in its folder, leaving out what it could not carry over",
         [] {
             // The same ending as the row before, now with both masks set, which adds two more
             // parts to the line: the files left in the old folder first, then the files carried
             // over with the path each one had.
             Result result = OfEntry(Step::Lock, Ending::Swapped, 0, LockStep::Folder);
             std::char_traits<char16_t>::copy(result.Aside, u"c:\\zandolir-antes-da-protecao-20261217-230000",
                                              47);
             // The mask is 3, so the line lists two files in module order, parted by a space:
             // "CaminhoTavrelin.txt CaminhoObrusk.txt".
             result.LeftOut = 1u << 0 | 1u << 1;  // Tavrelin's and Obrusk's
             // Hemvisto's and Wexmandil's carried over; a tab and a 1252 byte shown as the file has them.
             result.Carried = 1u << 5 | 1u << 11;
             // CarriedLine is indexed by the same module number as the bit in Carried. The literal
             // is split after \xf3 because a hex escape takes as many hex digits as follow, and
             // the "d" of "dulos" is one. The byte F3 is "ó" in Windows-1252, and the line is
             // expected to show "módulos".
             std::strcpy(result.CarriedLine[5],
                         "\\\\servidor\\m\xf3"
                         "dulos\\Hemvisto.exe");
             // The tab is expected as a question mark, "C:\W?x.exe", so it can't shift the text of
             // a line that is also put in the log.
             std::strcpy(result.CarriedLine[11], "C:\\W\tx.exe");
             return result;
         }(),
         u"",
         u"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usuários só leem. A "
         u"pasta de antes foi movida para c:\\zandolir-antes-da-protecao-20261217-230000; dela, só os "
         u"arquivos de caminho passaram para a nova. Não eram arquivos de caminho comuns, e ficaram na pasta "
         u"de antes: CaminhoTavrelin.txt CaminhoObrusk.txt. Grave de novo o caminho desses módulos. "
         u"Passaram, cada um com a linha 1 que tinha: CaminhoHemvisto.txt = "
         u"\\\\servidor\\módulos\\Hemvisto.exe; CaminhoWexmandil.txt = C:\\W?x.exe; esses caminhos "
         u"foram escolhidos por usuários, confira-os.",
         0, Event::Warned,
         u"protegeu c:\\zandolir e deixou ao lado a pasta de antes, com o que não passou para a nova."},
        {"every name beside the folder taken",
         OfEntry(Step::Lock, Ending::NamesTaken, 80, LockStep::MoveAside), u"O arquivo existe",
         u"GravaCaminho: ERRO ao proteger c:\\zandolir: os nomes que tentou ao lado da pasta estavam todos "
         u"tomados (erro 80: O arquivo existe). Nada foi alterado. Execute de novo.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the move refused, nothing left", OfEntry(Step::Lock, Ending::MoveRefused, 5, LockStep::MoveAside),
         u"x",
         u"GravaCaminho: ERRO ao proteger c:\\zandolir: o Windows não deixou mover a pasta (erro 5: x); "
         u"algum "
         u"programa tem aberto um arquivo dela ou a própria pasta. Nada foi alterado. Feche esse programa e "
         u"execute de novo.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"a failure that left the old folder aside and a made one behind",
         [] {
             // A failure that couldn't tidy up after itself. The line drops its usual "Nada foi
             // alterado", which would be false here, and says instead which folder to move back
             // and which to delete.
             Result result = OfEntry(Step::Lock, Ending::Failed, 5, LockStep::MoveIn);
             std::char_traits<char16_t>::copy(result.Aside, u"c:\\velha", 10);
             std::char_traits<char16_t>::copy(result.LeftBehind, u"c:\\nova", 9);
             // Tells that the old folder is still aside after the failure, so the line asks for
             // c:\velha to be moved back to c:\zandolir.
             result.LeftAside = true;
             return result;
         }(),
         u"",
         u"GravaCaminho: ERRO ao proteger c:\\zandolir: pasta nova (erro 5). A pasta de antes ficou em "
         u"c:\\velha; mova-a de volta para c:\\zandolir. Ficou a pasta c:\\nova, feita pela proteção; "
         u"apague-a.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock meets the folder a link", OfEntry(Step::Lock, Ending::Link, 1920, LockStep::Folder), u"",
         u"GravaCaminho: ERRO: c:\\zandolir é uma junção, um link simbólico ou um ponto de montagem; nada "
         u"foi alterado.",
         5, Event::Failed, u"encontrou um link ou um arquivo com mais de um nome onde ia agir, e não agiu."},
        {"the lock's undo finds another folder at the name",
         OfEntry(Step::UndoLock, Ending::NotTheMade, 1168, LockStep::Folder), u"",
         u"GravaCaminho: ERRO ao desfazer a proteção de c:\\zandolir: c:\\zandolir não é mais a pasta que a "
         u"proteção fez, e ficou como estava. Nada foi alterado.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock's undo finds another folder aside",
         [] {
             // Aside is said twice in this line: as the folder that is no longer the old one, and
             // again at the end as where the old folder is. LeftAside isn't set, and the line
             // keeps "Nada foi alterado".
             Result result = OfEntry(Step::UndoLock, Ending::NotTheOld, 1168, LockStep::MoveAside);
             std::char_traits<char16_t>::copy(result.Aside, u"c:\\velha", 10);
             return result;
         }(),
         u"",
         u"GravaCaminho: ERRO ao desfazer a proteção de c:\\zandolir: c:\\velha não é mais a pasta de antes, "
         u"e "
         u"ficou como estava. Nada foi alterado. A pasta de antes está em c:\\velha.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock's undo at a key users may write",
         Of(Step::UndoLock, Ending::UsersMayWrite, u"Software\\Zandolir"), u"",
         u"GravaCaminho: ERRO: usuários podem alterar a chave HKLM\\Software\\Zandolir; nada foi alterado. "
         u"Apague-a ou corrija a lista dela.",
         7, Event::Failed, u"encontrou uma chave do registro que usuários podem alterar, e não a usou."},
        {"the lock's undo failed", OfEntry(Step::UndoLock, Ending::Failed, 5, LockStep::Record), u"",
         u"GravaCaminho: ERRO ao desfazer a proteção de c:\\zandolir: cópias guardadas (erro 5). Nada foi "
         u"alterado.",
         4, Event::Failed, u"não conseguiu proteger c:\\zandolir, ou desfazer essa proteção."},
        {"the lock swapped in, past what a user put at the name between its moves",
         [] {
             // Taken is where something put at the folder's name during the swap was moved to. It
             // adds one closing sentence to the line and changes neither the exit code nor the
             // event, which stay as in the other swapped rows.
             Result result = OfEntry(Step::Lock, Ending::Swapped, 0, LockStep::Folder);
             std::char_traits<char16_t>::copy(result.Aside, u"c:\\velha", 10);
             std::char_traits<char16_t>::copy(result.Taken, u"c:\\zandolir-de-usuario-0000002a-0", 35);
             return result;
         }(),
         u"",
         u"GravaCaminho: protegida c:\\zandolir: administradores e sistema alteram, usuários só leem. A "
         u"pasta de antes foi movida para c:\\velha; dela, só os arquivos de caminho passaram para a nova. O "
         u"que um usuário pôs em c:\\zandolir durante a troca foi movido para "
         u"c:\\zandolir-de-usuario-0000002a-0.",
         0, Event::Warned,
         u"protegeu c:\\zandolir e deixou ao lado a pasta de antes, com o que não passou para a nova."},
        {"the old folder put back, past what a user put at the name",
         [] {
             // The undo adds the same closing sentence for Taken as the lock does. Unlike the swap
             // it logs nothing, because the old folder is back in its place and no longer beside
             // the new one.
             Result result = OfEntry(Step::UndoLock, Ending::PutBack, 0, LockStep::Folder);
             std::char_traits<char16_t>::copy(result.Taken, u"c:\\zandolir-de-usuario-0000002a-1", 35);
             return result;
         }(),
         u"",
         u"GravaCaminho: desfeita a proteção de c:\\zandolir. A pasta de antes voltou ao lugar. O que um "
         u"usuário pôs em c:\\zandolir durante a troca foi movido para c:\\zandolir-de-usuario-0000002a-1.",
         0, Event::None},
        {"the old folder put back", OfEntry(Step::UndoLock, Ending::PutBack, 0, LockStep::Folder), u"",
         u"GravaCaminho: desfeita a proteção de c:\\zandolir. A pasta de antes voltou ao lugar.", 0,
         Event::None},
        {"the lock undone", OfEntry(Step::UndoLock, Ending::Done, 0, LockStep::Folder), u"",
         u"GravaCaminho: desfeita a proteção de c:\\zandolir.", 0, Event::None},
        {"no lock to undo", OfEntry(Step::UndoLock, Ending::NothingKept, 0, LockStep::Folder), u"",
         u"GravaCaminho: nada a desfazer na proteção de c:\\zandolir.", 0, Event::None},
    };
    for (const Case& c : cases) {
        // All rows fail at the same few checks, so without the name a failure wouldn't tell which
        // row it came from.
        SCOPED_TRACE(c.Name);
        // This form of Say takes the system's text ready made. The one that asks for it by code is
        // tested further down.
        const Said said = Say(c.Ended, c.SystemText);
        EXPECT_EQ(std::u16string(said.Lines[0].Get()), c.Line);
        EXPECT_EQ(static_cast<int>(said.Exit), c.ExitCode);
        // Compared as numbers so that a failure prints readable values.
        EXPECT_EQ(static_cast<int>(said.Logged), static_cast<int>(c.Logged));
        // Checks the table itself before Say's result is used further: a row that logs an event
        // must give its sentence, and a row that logs none must not. An ASSERT ends the test here,
        // since a row that breaks this would otherwise skip the checks below without a word.
        ASSERT_EQ(c.Logged != Event::None, c.Stopped != nullptr) << "a sentence for each event";
        if (c.Stopped) {
            // Two separate objects, so that the second call can't hide what the first one wrote.
            EventInserts installing, byHand;
            MakeEventInserts(u"", said, true, installing);
            MakeEventInserts(u"", said, false, byHand);
            // A warning stops no install.
            EXPECT_EQ(std::u16string(installing.Sentence.Get()),
                      (c.Logged == Event::Warned ? u"O GravaCaminho "
                                                 : u"A instalação foi interrompida: o GravaCaminho ") +
                          std::u16string(c.Stopped));
            // Run by hand there is no install to stop, so refusals, failures and warnings all open
            // the same way, with a capital "O".
            EXPECT_EQ(std::u16string(byHand.Sentence.Get()), u"O GravaCaminho " + std::u16string(c.Stopped));
        }
    }
}

// A file name is said as it is, never read for blanks to fill in.
TEST(Said, ANameIsNeverReadForBlanks) {
    // %e and %n would be read as blanks to fill if the name were ever used as a format, with no
    // argument there to fill them. The name must pass only as a value put into the line.
    const Said said = Say(Of(Step::Write, Ending::Done, u"c:\\zandolir\\%e%n.txt"), u"");
    EXPECT_EQ(std::u16string(said.Lines[0].Get()), u"GravaCaminho: gravado c:\\zandolir\\%e%n.txt");
}

// A line longer than the room is cut, never overrun.
TEST(Said, ALongLineIsCutToItsRoom) {
    Result result = Of(Step::Write, Ending::Failed, kFile, 5);
    // The line has to come out longer than its room for this test to mean anything. If
    // kSaidCapacity grows past this, the length has to grow with it.
    const std::u16string text(3000, u'x');
    const Said said = Say(result, text.c_str());
    // One place of the capacity is kept for the terminating zero, so the longest line has
    // kSaidCapacity - 1 characters.
    EXPECT_EQ(said.Lines[0].Length(), kSaidCapacity - 1);
    // Cutting the line leaves the exit code as it would be for a short one.
    EXPECT_EQ(said.Exit, ExitCode::PathFile);
}

// The event's inserts: its sentence, by what the log gets; the command as
// given, blanks before it dropped; the line; the exit code.
TEST(Said, TheEventCarriesItsSentenceTheCommandTheLineAndTheExitCode) {
    const Said said = Say(Of(Step::Write, Ending::Failed, kFile, 5), u"Acesso negado");
    EventInserts inserts;
    // The space and the tab at the front go, and the rest of the command stays as given, its
    // quotes included.
    MakeEventInserts(u" \t/msi Tavrelin \"C:\\x.exe\"", said, true, inserts);
    EXPECT_EQ(
        std::u16string(inserts.Sentence.Get()),
        u"A instalação foi interrompida: o GravaCaminho não conseguiu gravar ou restaurar um arquivo de "
        u"caminho.");
    EventInserts refused;
    // A second run with a different event, Refused instead of Failed, shows that the sentence
    // follows the result and not the command, which is an install's in both.
    MakeEventInserts(u"/msi Tavrelin \"\"", Say(Refused(PathVerdict::Blank), u""), true, refused);
    EXPECT_EQ(std::u16string(refused.Sentence.Get()),
              u"A instalação foi interrompida: o GravaCaminho recusou o caminho dado.");
    EXPECT_EQ(std::u16string(inserts.Command.Get()),
              u"Programa: GravaCaminho.exe /msi Tavrelin \"C:\\x.exe\"");
    // The message is the very line said on the console, with a label before it, so the log and the
    // console can't tell different stories.
    EXPECT_EQ(std::u16string(inserts.Message.Get()), u"Mensagem: " + std::u16string(said.Lines[0].Get()));
    EXPECT_EQ(std::u16string(inserts.ExitCode.Get()), u"Código de saída: 3");
}

// Every mode is said by one Say: a Result in one line on the standard error,
// with the system's text only for a failure; the report in a line a module
// and the folder's, on the standard output, with its own exit code.
TEST(Said, EveryModeIsSaidFromItsOutcome) {
    // Static so that the lambda below can reach it without a capture.
    static std::vector<uint32_t> asked;
    // A static outlives one run of the test, so codes left from an earlier run in the same process
    // would break the checks below.
    asked.clear();
    // Stands in for the shell's lookup and notes each code it is asked for. The text is written in
    // the caller's room and the pointer returned points into it, so it lasts only as long as that
    // room.
    const SystemTextOf systemText = [](uint32_t code, SystemTextRoom& room) -> const char16_t* {
        asked.push_back(code);
        // 14 is the 13 characters of "Acesso negado" and the terminating zero.
        std::char_traits<char16_t>::copy(room.Text, u"Acesso negado", 14);
        return room.Text;
    };
    Outcome written;
    written.Ended = Of(Step::Write, Ending::Done, kFile);
    const Said line = Say(written, systemText);
    EXPECT_EQ(line.LineCount, 1u);
    EXPECT_FALSE(line.ToOutput);
    EXPECT_EQ(std::u16string(line.Lines[0].Get()),
              u"GravaCaminho: gravado c:\\zandolir\\CaminhoTavrelin.txt");
    EXPECT_TRUE(asked.empty()) << "a system's text for a run that did not fail";
    Outcome failed;
    failed.Ended = Of(Step::Write, Ending::Failed, kFile, 5);
    EXPECT_EQ(
        std::u16string(Say(failed, systemText).Lines[0].Get()),
        u"GravaCaminho: ERRO ao gravar c:\\zandolir\\CaminhoTavrelin.txt (erro 5: Acesso negado); o arquivo "
        u"de caminho não foi alterado.");
    // Exactly one entry: the lookup ran once for the failed run, and still not at all for the
    // written one before it.
    EXPECT_EQ(asked, std::vector<uint32_t>{5});

    Outcome report;
    // Makes Say read Found instead of Ended, which is left as it starts.
    report.IsReport = true;
    // Only the first Count modules are said, so two modules and the folder make the three lines
    // expected below.
    report.Found.Count = 2;
    report.Found.Modules[0].Of = &kPathFileModules[0];
    report.Found.Modules[1].Of = &kPathFileModules[1];
    // An unreadable file with its code makes the second module's line need the system's text,
    // while the first has no error to explain.
    report.Found.Modules[1].File = PathFileState::Unreadable;
    report.Found.Modules[1].ErrorCode = 5;
    report.Found.Folder.State = FolderState::Open;
    const Said said = Say(report, systemText);
    ASSERT_EQ(said.LineCount, 3u);
    EXPECT_TRUE(said.ToOutput);
    EXPECT_EQ(said.Exit, ExitCode::NeedsAdministrator);
    // A report logs nothing, even with a file it couldn't read.
    EXPECT_EQ(said.Logged, Event::None);
    for (size_t i = 0; i < 2; ++i) {
        SaidText expected;
        // The expected line comes from FormatModuleLine itself, so this checks that Say keeps the
        // modules in order and gives each one the right system's text. It doesn't check the
        // wording of the line.
        FormatModuleLine(report.Found.Modules[i], i ? u"Acesso negado" : u"", expected);
        EXPECT_EQ(std::u16string(said.Lines[i].Get()), std::u16string(expected.Get()));
    }
    // Only the start is compared: 24 characters, the length of "c:\zandolir;ok;aberta;0;". What
    // follows in the line is left unchecked.
    EXPECT_EQ(std::u16string(said.Lines[2].Get()).substr(0, 24), u"c:\\zandolir;ok;aberta;0;");
    // The folder found is the same open one. Requiring the lock is what turns its verdict from
    // "ok" to "corrigir", six characters longer, hence 30 instead of 24.
    report.LockRequired = true;
    EXPECT_EQ(std::u16string(Say(report, systemText).Lines[2].Get()).substr(0, 30),
              u"c:\\zandolir;corrigir;aberta;0;");
}

}  // namespace
