#include "installer/path_argument.h"

namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Code page 1252's letters from 0x80 to 0x9F; 0 where it has none there.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

bool ToCodePage1252(char16_t character, char& byte) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        byte = static_cast<char>(character);
        return true;
    }
    for (unsigned i = 0; i < 32; ++i) {
        if (kHighControls[i] == character) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

char16_t FromCodePage1252(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80 || value >= 0xA0 || !kHighControls[value - 0x80]) return value;
    return kHighControls[value - 0x80];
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

namespace {

// A value refused for its length before it is read.
PathArgument TooLong() {
    PathArgument refused;
    refused.Verdict = PathVerdict::TooLong;
    return refused;
}

bool Separator(char16_t c) { return c == u'\\' || c == u'/'; }

// Whether the path is in the system's device namespace (\\.\, which reaches
// every device, every pipe and GLOBALROOT) rather than a file's: opening it
// connects to whatever listens there, as whoever opens it. The \\?\ and
// \??\ prefixes are refused already for their '?'.
bool NamesDevice(const char16_t* text, size_t length) {
    return length >= 3 && Separator(text[0]) && Separator(text[1]) && text[2] == u'.' &&
           (length == 3 || Separator(text[3]));
}

// Drops the blanks at both ends of text.
void TrimBlanks(const char16_t*& text, size_t& length) {
    while (length && Blank(*text)) {
        ++text;
        --length;
    }
    while (length && Blank(text[length - 1])) --length;
}

}  // namespace

PathArgument ParsePathArgument(const char16_t* text, size_t length) {
    PathArgument result;
    TrimBlanks(text, length);
    const bool opens = length && text[0] == u'"';
    const bool closes = length >= 2 && text[length - 1] == u'"';
    if (opens != closes || (opens && length == 1)) {
        result.Verdict = PathVerdict::UnbalancedQuotes;
        return result;
    }
    if (opens) {
        ++text;
        length -= 2;
        TrimBlanks(text, length);
    }

    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u'"') {
            // A lone quote inside a path that was not quoted is one without its pair.
            result.Verdict = opens ? PathVerdict::EmbeddedQuotes : PathVerdict::UnbalancedQuotes;
            return result;
        }
    }
    if (!length) {
        result.Verdict = PathVerdict::Blank;
        return result;
    }
    if (length > kLongestStartablePath) {
        result.Verdict = PathVerdict::TooLong;
        return result;
    }
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            result.Verdict = PathVerdict::ControlCharacter;
            return result;
        }
        if (c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|') {
            result.Verdict = PathVerdict::ForbiddenCharacter;
            return result;
        }
        if (!ToCodePage1252(c, result.Bytes[i])) {
            result.Verdict = PathVerdict::NotInCodePage;
            return result;
        }
    }
    if (NamesDevice(text, length)) {
        result.Verdict = PathVerdict::Device;
        return result;
    }
    result.Bytes[length] = '\0';
    result.Length = length;
    result.Verdict = PathVerdict::Accepted;
    return result;
}

PathArgument ParseInstallerPathArgument(const char16_t* text, size_t length) {
    TrimBlanks(text, length);
    if (length > kLongestPropertyValue + 2) return TooLong();
    // Run by hand without the package's quotes, it reads the path as typed.
    if (length >= 2 && text[0] == u'"' && text[length - 1] == u'"') {
        ++text;
        length -= 2;
    }
    return ParsePathArgument(text, length);
}

PathArgument ParsePropertyValue(const char16_t* value, size_t length) {
    if (length > kLongestPropertyValue) return TooLong();
    // The argument as the package formats it: the value between its quotes.
    char16_t argument[kLongestPropertyValue + 2];
    argument[0] = u'"';
    for (size_t i = 0; i < length; ++i) argument[i + 1] = value[i];
    argument[length + 1] = u'"';
    return ParseInstallerPathArgument(argument, length + 2);
}

const char* PathRefusal(PathVerdict verdict) {
    switch (verdict) {
        case PathVerdict::Accepted: return "";
        case PathVerdict::Blank: return "está em branco";
        case PathVerdict::UnbalancedQuotes: return "tem aspas sem par";
        case PathVerdict::EmbeddedQuotes:
            return "tem aspas no meio (dê um caminho só, entre um par de aspas)";
        case PathVerdict::ControlCharacter:
            return "tem um caractere de controle (tabulação, fim de linha ou outro)";
        case PathVerdict::ForbiddenCharacter:
            return "tem um caractere que nome de arquivo não aceita (* ? < > |)";
        case PathVerdict::NotInCodePage: return "tem caracteres que o código de página 1252 não representa";
        case PathVerdict::TooLong: return "passa de 259 caracteres: um inicializador não consegue iniciá-lo";
        case PathVerdict::Device: return "nomeia um dispositivo ou um pipe, não um arquivo";
    }
    return "";
}
