// What the installer's check logs when Windows restricted the public
// properties of a run to the restricted ones, for every state it reads.
// tests/win32/verifica_caminhos_test.cpp calls the real check.
#include <gtest/gtest.h>

#include <string>

#include "installer/user_control.h"

namespace {

constexpr char16_t kNothingTaken[] =
    u"Inicializadores Zandolir: esta execução não recebeu deste usuário nenhuma propriedade de caminho "
    u"(CAMINHO_...) nem PROTEGER_CAMINHOS: o Windows só as passa quando quem instala é um administrador. "
    u"Esta execução não grava arquivo de caminho nem protege c:\\zandolir.";
constexpr char16_t kFromThePackage[] =
    u"Inicializadores Zandolir: esta execução não recebeu deste usuário nenhuma propriedade de caminho "
    u"(CAMINHO_...) nem PROTEGER_CAMINHOS: o Windows só as passa quando quem instala é um administrador. "
    u"As que ela tem vêm do próprio pacote ou de uma transformação dele.";

struct Case {
    bool Restricted, PathGiven, LockAsked;
    const char16_t* Said;  // null: nothing logged
};

constexpr Case kCases[] = {
    // An administrator's run, or one whose properties Windows left alone:
    // nothing to say, whatever it was given.
    {false, false, false, nullptr},
    {false, true, false, nullptr},
    {false, false, true, nullptr},
    {false, true, true, nullptr},
    // Restricted with nothing left: no write and no lock run.
    {true, false, false, kNothingTaken},
    // Restricted, yet the run holds some: they are the package's own.
    {true, true, false, kFromThePackage},
    {true, false, true, kFromThePackage},
    {true, true, true, kFromThePackage},
};

TEST(UserControl, TheCheckSaysWhatARestrictedRunTookAndNothingOtherwise) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "restricted " << c.Restricted << ", path " << c.PathGiven
                                        << ", lock " << c.LockAsked);
        const char16_t* said = RestrictedPropertiesNote(c.Restricted, c.PathGiven, c.LockAsked);
        if (!c.Said) {
            EXPECT_EQ(said, nullptr);
            continue;
        }
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(kRestrictedPropertiesLead + std::u16string(said), std::u16string(c.Said));
    }
}

}  // namespace
