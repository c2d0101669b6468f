#include "installer/verificar.h"

#include "base/byte_string.h"
#include "installer/verificar_words.h"
#include "launcher/path_file.h"

namespace words = verificar_words;

namespace {

constexpr char kSeparatorText[] = {words::kSeparator, '\0'};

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
        Put(line, c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == words::kSeparator ? u'?' : c);
    }
}

}  // namespace

void JudgeLine(const char* bytes, size_t length, ModuleReport& report) {
    const size_t shown = length < kLongestShownLine ? length : kLongestShownLine;
    for (size_t i = 0; i < shown; ++i) report.Line[i] = FromCodePage1252(bytes[i]);
    report.Line[shown] = u'\0';
    report.LineLength = shown;
    report.Verdict =
        length > kLongestShownLine ? PathVerdict::TooLong : ParsePathArgument(report.Line, shown).Verdict;
    report.File = report.Verdict == PathVerdict::Accepted ? PathFileState::Set : PathFileState::Refused;
}

Caller CallerOf(const void* sid) {
    // Revision, count of sub-authorities, the authority in six bytes (big
    // endian), then the sub-authorities, four bytes each (little endian).
    const auto* bytes = static_cast<const unsigned char*>(sid);
    for (int i = 2; i < 7; ++i)
        if (bytes[i]) return Caller::Service;
    const unsigned authority = bytes[7];
    const unsigned first = bytes[1] ? bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24 : 0;
    return (authority == 5 && first == 21) || (authority == 12 && first == 1) ? Caller::Person
                                                                              : Caller::Service;
}

Tester PlanModuleTest(const TestAccount& account, ModuleReport& report) {
    if (report.File != PathFileState::Set) return Tester::Nobody;
    if (account.Is == Caller::Person) return Tester::Caller;
    if (!account.ConsoleCode) return Tester::ConsoleUser;
    // Never as the computer: a share would see its account, not the user's,
    // and a server the user named would be logged on to by it.
    report.Module = ModuleState::Untested;
    report.ErrorCode = account.ConsoleCode;
    return Tester::Nobody;
}

bool NeedsAdministrator(const ModuleReport& report) {
    switch (report.File) {
        case PathFileState::Absent: return false;
        case PathFileState::Set: return report.Module != ModuleState::Present;
        case PathFileState::Unreadable:
        case PathFileState::Refused:
        case PathFileState::Link:
        case PathFileState::HardLinked: return true;
    }
    return true;
}

bool NeedsAdministrator(const FolderReport& folder, bool lockRequired) {
    // A folder that could not be looked at is never compliant, lock or not.
    if (folder.State == FolderState::Link || folder.State == FolderState::Unknown) return true;
    return lockRequired && folder.State != FolderState::Locked;
}

int VerifyExitCode(const ModuleReport* reports, size_t count, const FolderReport& folder, bool lockRequired) {
    bool needed = NeedsAdministrator(folder, lockRequired);
    for (size_t i = 0; i < count; ++i) needed = needed || NeedsAdministrator(reports[i]);
    return needed ? kExitNeedsAdministrator : 0;
}

namespace {

size_t LengthOf(const char16_t* text) {
    size_t length = 0;
    while (text && text[length]) ++length;
    return length;
}

// The reason field: the system's text for a code, or the owner.
void AppendReason(SaidText& line, const char16_t* text) {
    if (!LengthOf(text)) Bytes(line, words::kNone);
    else AppendField(line, text, LengthOf(text));
}

SaidText& Field(SaidText& line, const char* word) { return Bytes(Bytes(line, word), kSeparatorText); }

}  // namespace

// <módulo>;<veredito>;<arquivo de caminho>;<estado do arquivo>;<estado do
// módulo>;<código>;<motivo>;<caminho>: the path last, whole, so that a
// separator in it does not shift the fields before it.
void FormatModuleLine(const ModuleReport& report, const char16_t* systemText, SaidText& line) {
    Field(line, report.Of->Deliverable + sizeof "Launch" - 1);
    Field(line, words::kVerdict[NeedsAdministrator(report)]);
    Field(line, report.Of->PathFileName);
    Field(line, words::kFile[static_cast<int>(report.File)]);
    Field(line, words::kModule[static_cast<int>(report.Module)]);
    Bytes(line.Decimal(report.ErrorCode), kSeparatorText);
    // Its own texts hold neither the separator nor a control character.
    if (report.File == PathFileState::Refused) line.Utf8(PathRefusal(report.Verdict));
    else if (report.Module == ModuleState::NoAnswer) line.Utf8(words::kNoAnswer);
    else if (report.Module == ModuleState::Missing && !report.ErrorCode) line.Utf8(words::kFoundNoFile);
    else if (report.Module == ModuleState::Untested && report.ErrorCode == kNoConsoleUserCode)
        line.Utf8(words::kNoConsoleUser);
    else AppendReason(line, report.ErrorCode ? systemText : nullptr);
    Bytes(line, kSeparatorText);
    const bool hasLine = report.File == PathFileState::Set || report.File == PathFileState::Refused;
    if (!hasLine || !report.LineLength) {
        Bytes(line, words::kNone);
        return;
    }
    // The control characters go; the separator is no danger in the last field.
    for (size_t i = 0; i < report.LineLength; ++i) {
        if (report.Line[i] == words::kSeparator) Put(line, report.Line[i]);
        else AppendField(line, &report.Line[i], 1);
    }
}

// <pasta>;<veredito>;<estado>;<código>;<motivo>;<dono>
void FormatFolderLine(const FolderReport& folder, bool lockRequired, const char16_t* systemText,
                      SaidText& line) {
    Field(line, kPathFileFolder);
    Field(line, words::kVerdict[NeedsAdministrator(folder, lockRequired)]);
    Field(line, words::kFolder[static_cast<int>(folder.State)]);
    Bytes(line.Decimal(folder.ErrorCode), kSeparatorText);
    AppendReason(line, folder.ErrorCode ? systemText : nullptr);
    Bytes(line, kSeparatorText);
    AppendReason(line, folder.Owner);
}
