// VerificaCaminhos.dll: the MSI's check of its CAMINHO_ properties, run
// before the installation changes anything (an immediate custom action, as
// the user who installs). A value that GravaCaminho would refuse stops the
// whole installation here, so that no path file is written for any module:
// the message names each refused property and why, in the log and, when the
// installation is not silent, in a box.
//
// The package lists its properties in PropriedadesDeCaminho, separated by
// semicolons, so that their names come from one place (scripts/package_msi.py).
#include <windows.h>
// clang-format off: the installer headers need windows.h first.
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include "installer/fixed_text.h"
#include "installer/path_argument.h"

namespace {

class Text : public FixedText<Text, 8192> {};

// Longer than any path a launcher can start, so that a longer value is still
// seen as too long and not cut to fit.
constexpr DWORD kValueCapacity = 1024;

// The message to the log, and to a box when the installation shows one.
void Report(MSIHANDLE install, const wchar_t* text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    // The text goes in as a field, not as the template, so that brackets in
    // a value are not read as the installer's own fields.
    MsiRecordSetStringW(record, 0, L"[1]");
    MsiRecordSetStringW(record, 1, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR),
                      record);
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall VerificarCaminhos(MSIHANDLE install) {
    wchar_t names[2048];
    DWORD size = sizeof names / sizeof names[0];
    if (MsiGetPropertyW(install, L"PropriedadesDeCaminho", names, &size) != ERROR_SUCCESS || !size)
        return ERROR_INSTALL_FAILURE;  // a package built wrong: nothing to check against

    Text refusals;
    for (wchar_t* name = names; *name;) {
        wchar_t* end = name;
        while (*end && *end != L';') ++end;
        const bool last = !*end;
        *end = L'\0';
        wchar_t value[kValueCapacity];
        DWORD length = kValueCapacity;
        UINT got = MsiGetPropertyW(install, name, value, &length);
        if (got == ERROR_SUCCESS || got == ERROR_MORE_DATA) {
            // A value longer than the buffer is far over what a launcher can
            // start; an empty property is no property: it writes nothing.
            PathVerdict verdict =
                got == ERROR_MORE_DATA ? PathVerdict::TooLong
                : length ? ParsePathArgument(reinterpret_cast<const char16_t*>(value), length).Verdict
                         : PathVerdict::Accepted;
            if (verdict != PathVerdict::Accepted) {
                if (!refusals.Empty()) refusals << L"\r\n";
                refusals << L"A propriedade " << name << L" foi recusada: o caminho " << PathRefusal(verdict)
                         << L".";
            }
        }
        if (last) break;
        name = end + 1;
    }
    if (refusals.Empty()) return ERROR_SUCCESS;
    Text message;
    message << L"Inicializadores Zandolir: instalação cancelada antes de alterar qualquer arquivo.\r\n"
            << refusals.Get();
    Report(install, message.Get());
    return ERROR_INSTALL_FAILURE;
}
