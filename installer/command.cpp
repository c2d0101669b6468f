#include "installer/command.h"

#include "profiles/profiles.h"

namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Whether the `length` characters at `word` are `ascii`, whatever their case.
bool SameAsciiWord(const char16_t* word, size_t length, const char* ascii) {
    for (size_t i = 0; i < length; ++i, ++ascii) {
        if (!*ascii) return false;
        char16_t x = word[i], y = static_cast<unsigned char>(*ascii);
        if (x >= u'A' && x <= u'Z') x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z') y += u'a' - u'A';
        if (x != y) return false;
    }
    return !*ascii;
}

bool Is(const CommandTail& tail, const char* ascii) {
    return SameAsciiWord(tail.Word, tail.WordLength, ascii);
}

// The profile whose module word is the tail's word.
const PathFileModule* FindModule(const CommandTail& tail) {
    if (!tail.WordLength) return nullptr;
    for (const PathFileModule& profile : kPathFileModules)
        if (Is(tail, ModuleWord(profile))) return &profile;
    return nullptr;
}

// The usage; said with "módulo desconhecido" first when `module` is a word
// given for a module.
Command Usage(const CommandTail& module) {
    Command command;
    command.UnknownModule = module.WordLength != 0;
    for (size_t i = 0; i < module.WordLength && i < kMaxUnknownWord; ++i)
        command.UnknownWord[i] = module.Word[i];
    return command;
}

Command With(Verb action, const PathFileModule* module = nullptr) {
    Command command;
    command.Action = action;
    command.Module = module;
    return command;
}

// /verificar [<módulo>...|/todos] [/protegida] [/utf8], in that order: the modules
// named, or all twelve, are the ones the station must have set.
Command ParseReport(const CommandTail& first) {
    Command command = With(Verb::Report);
    CommandTail next = SplitCommandTail(first.Rest, first.RestLength);
    if (Is(next, "/todos")) {
        command.Required = (1u << kModuleCount) - 1;
        next = SplitCommandTail(next.Rest, next.RestLength);
    } else {
        for (const PathFileModule* module; (module = FindModule(next));
             next = SplitCommandTail(next.Rest, next.RestLength))
            command.Required |= 1u << (module - kPathFileModules);
    }
    command.LockRequired = Is(next, "/protegida");
    if (command.LockRequired) next = SplitCommandTail(next.Rest, next.RestLength);
    command.Utf8 = Is(next, "/utf8");
    if (command.Utf8) next = SplitCommandTail(next.Rest, next.RestLength);
    if (next.WordLength)
        return Usage(command.Required || command.LockRequired || command.Utf8 ? CommandTail{} : next);
    return command;
}

// The lock's keep or its undo, with the install's mark after /proteger, if
// any: one word that is a mark, or the usage.
Command ParseLock(Verb action, const CommandTail& lock) {
    const CommandTail mark = SplitCommandTail(lock.Rest, lock.RestLength);
    if (mark.RestLength || mark.WordLength > kMaxMark) return Usage({});
    Command command = With(action);
    for (size_t i = 0; i < mark.WordLength; ++i) command.Mark[i] = mark.Word[i];
    if (mark.WordLength && !IsMark(command.Mark)) return Usage({});
    return command;
}

Command Parse(const CommandTail& first) {
    if (Is(first, "/verificar")) return ParseReport(first);
    const bool msi = Is(first, "/msi");
    if (!first.RestLength) {
        if (Is(first, "/proteger")) return With(Verb::Lock);
        if (Is(first, "/concluir")) return With(Verb::Conclude);
    }
    if (msi || Is(first, "/desfazer")) {
        const CommandTail second = SplitCommandTail(first.Rest, first.RestLength);
        if (Is(second, "/proteger")) return ParseLock(msi ? Verb::LockKeeping : Verb::UndoLock, second);
        const PathFileModule* module = FindModule(second);
        if (!module) return Usage(second);
        if (msi) {
            Command command = With(Verb::WriteKeeping, module);
            command.Path = ParseInstallerPathArgument(second.Rest, second.RestLength);
            return command;
        }
        if (second.RestLength) return Usage({});
        return With(Verb::Undo, module);
    }
    const PathFileModule* module = FindModule(first);
    // A word of the modes' kind (/proteger x) is no module's.
    if (!module) return Usage(first.WordLength && *first.Word == u'/' ? CommandTail{} : first);
    Command command = With(Verb::Write, module);
    command.Path = ParsePathArgument(first.Rest, first.RestLength);
    return command;
}

}  // namespace

Command ParseCommand(const char16_t* tail, size_t length) {
    const CommandTail first = SplitCommandTail(tail, length);
    Command command = Parse(first);
    // The words whose runs log their failures; the first two stop the
    // install when they fail. The commit's do not: the package ignores its
    // exit code, as nothing can be rolled back any more.
    static constexpr const char* kLoggedWords[] = {"/msi", "/desfazer", "/concluir", "/proteger"};
    for (int i = 0; i < 4; ++i)
        if (Is(first, kLoggedWords[i])) {
            command.Logs = true;
            command.Installing = i < 2;
        }
    return command;
}

bool IsMark(const char16_t* mark) {
    size_t length = 0;
    for (; mark[length]; ++length) {
        const char16_t c = mark[length];
        if (length == kMaxMark ||
            !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'-'))
            return false;
    }
    return length != 0;
}

CommandTail SplitCommandTail(const char16_t* text, size_t length) {
    size_t at = 0;
    while (at < length && Blank(text[at])) ++at;
    const size_t wordStart = at;
    while (at < length && !Blank(text[at])) ++at;
    const size_t wordEnd = at;
    while (at < length && Blank(text[at])) ++at;
    return {text + wordStart, wordEnd - wordStart, text + at, length - at};
}
