// The words of GravaCaminho /verificar's report, in one place. The field
// words are ASCII on purpose: a script compares them whatever its console's
// code page. docs/installer.md gives each field and word.
#pragma once

namespace verificar_words {

// Each list is in its enum's order (installer/verificar.h), without pointers
// to relocate.
using Word = char[16];

inline constexpr char kSeparator = ';';
inline constexpr char kNone[] = "-";

// The line's verdict: nothing to do, or something for an administrator.
inline constexpr Word kVerdict[] = {"ok", "corrigir"};
// PathFileState
inline constexpr Word kFile[] = {"ausente", "definido", "erro", "recusado", "link", "mais-de-um-nome"};
// ModuleState
inline constexpr Word kModule[] = {"-", "presente", "ausente", "sem-resposta", "nao-testado"};
// FolderState
inline constexpr Word kFolder[] = {"ausente", "protegida", "aberta", "link", "erro"};

// The reasons that are not the system's text for a code, in UTF-8
// (FixedText::Utf8).
inline constexpr char kFoundNoFile[] = "é uma pasta, ou tem data anterior a 1980";
inline constexpr char kNoAnswer[] = "o servidor não respondeu a tempo";
inline constexpr char kNoConsoleUser[] = "ninguém conectado ao console";

}  // namespace verificar_words
