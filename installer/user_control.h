// What the installer's check says when Windows restricted the public
// properties of this run: in a managed installation that runs elevated for a
// user who is not an administrator, Windows passes to the server side only
// the restricted public properties, and the package lists none of its own
// among them (scripts/validate_msi.py refuses one that does), so such a user's
// CAMINHO_ properties and PROTEGER_CAMINHOS never reach the writes or the
// lock. Free of Win32, so that the native tests reach it.
#pragma once

// How the line begins, whatever follows: one copy in the shipped DLL.
inline constexpr char16_t kRestrictedPropertiesLead[] =
    u"Inicializadores Zandolir: esta execução não recebeu deste usuário nenhuma propriedade de caminho "
    u"(CAMINHO_...) nem PROTEGER_CAMINHOS: o Windows só as passa quando quem instala é um administrador. ";

// The rest of the line for the msiexec log, or null when there is nothing to
// say: the properties were not restricted. `restricted` is
// RestrictedUserControl set; `pathGiven`, any CAMINHO_ property the run still
// holds; `lockAsked`, PROTEGER_CAMINHOS="1". What a restricted run still
// holds came from the package or a transform of it, never from the user's
// command line.
const char16_t* RestrictedPropertiesNote(bool restricted, bool pathGiven, bool lockAsked);
