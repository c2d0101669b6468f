// The texts the user meets, in code page 1252. Box lines are separated by a
// lone CR and keep their leading spaces.
#pragma once

#include <cstdint>

#include "base/byte_string.h"
#include "launcher/profile.h"

// False only when memory ran out.
bool BuildFirstRunWarning(const Profile& profile, ByteString& text);
bool BuildNotStartedWarning(ByteString& text);
bool BuildDialogFilter(const Profile& profile, ByteString& filter);
// The error reported when the open-file dialog cannot run, with the system's
// code for it.
bool BuildDialogFailedError(uint32_t code, ByteString& text);

// Reported when the launcher cannot make its windows and a box is due.
inline constexpr char kWindowsFailedError[] = "Falha ao criar a janela.";

inline constexpr char kReopenNotice[] =
    "\xC9 necess\xE1rio abrir o sistema novamente  para que as altera\xE7\xF5"
    "es tenham efeito";

// Shown instead of storing a chosen file whose name the ANSI code page cannot
// hold (and which has no short name that it can).
inline constexpr char kNameNotHeldWarning[] =
    "O nome do arquivo escolhido cont\xE9m caracteres que este sistema n\xE3o aceita.\r"
    "Escolha um arquivo cujo nome use apenas letras comuns.";

// The labels of the inserts of the events in the Application log
// (launcher/mensagens.mc). Each insert is a label and its value, so that the
// inserts read well by themselves where the log's viewer has no message for
// the event.
inline constexpr char kEventLauncher[] = "Inicializador: ";
inline constexpr char kEventPathFile[] = "Arquivo de caminho: ";
inline constexpr char kEventModule[] =
    "Caminho do m\xF3"
    "dulo: ";
inline constexpr char kEventOperation[] = "Opera\xE7\xE3o: ";
inline constexpr char kEventReading[] = "leitura";
inline constexpr char kEventWriting[] = "grava\xE7\xE3o";
inline constexpr char kEventSystemCode[] =
    "C\xF3"
    "digo do sistema: ";
inline constexpr char kEventShown[] = "Mensagem mostrada: ";
