// The texts byte for byte. Each expected text is written out here on purpose,
// apart from launcher/texts.*, as the independent check of those bytes; the
// other tests take the texts from launcher/texts.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/texts.h"
#include "profiles/profiles.h"

namespace {

std::string Spaces(size_t count) { return std::string(count, ' '); }

std::string Built(bool (*build)(ByteString&)) {
    ByteString text;
    EXPECT_TRUE(build(text));
    return std::string(text.CStr(), text.Length());
}

TEST(Texts, NotStartedWarningIsByteExact) {
    const std::string expected =
        Spaces(30) + "Aten\xE7\xE3o!!! \r" + Spaces(18) + "O sistema n\xE3o pode ser iniciado.\r" +
        Spaces(5) + "Caminho ou nome do Execut\xE1vel invalido ou n\xE3o encontrado,\r" +
        "Verifique se o servidor est\xE1 ligado ou se o seu micro est\xE1 na rede!!!";
    std::string text = Built(BuildNotStartedWarning);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.size(), 225u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(Texts, FirstRunWarningCarriesTheProfilesOwnNames) {
    const Profile& istrova = ProfileOf(ProfileId::LaunchIstrova);
    ByteString built;
    ASSERT_TRUE(BuildFirstRunWarning(istrova, built));
    const std::string text(built.CStr(), built.Length());
    const std::string expected =
        Spaces(29) + "Aten\xE7\xE3o!!! \r" + Spaces(10) + "Arquivo CaminhoIstrovva.txt n\xE3o encontrado\r" +
        Spaces(2) + "o arquivo ser\xE1 criado automaticamente, mas ser\xE1 necessario informar\r" +
        Spaces(16) + "o caminho do Execut\xE1vel Istrovva.exe";
    EXPECT_EQ(text, expected);
}

TEST(Texts, FirstRunWarningIs185BytesPlusTheTwoNamesInEveryProfile) {
    for (const Profile& profile : kProfiles) {
        ByteString text;
        ASSERT_TRUE(BuildFirstRunWarning(profile, text));
        EXPECT_EQ(text.Length(),
                  185 + std::strlen(profile.WarningFileName) + std::strlen(profile.WarningProgramName))
            << profile.Deliverable;
    }
}

TEST(Texts, ReopenNoticeIsOneLineOf76Bytes) {
    const std::string notice = kReopenNotice;
    EXPECT_EQ(notice,
              "\xC9 necess\xE1rio abrir o sistema novamente  para que as altera\xE7\xF5"
              "es tenham efeito");
    EXPECT_EQ(notice.size(), 76u);
}

TEST(Texts, DialogFailedErrorEndsWithTheSystemsCode) {
    ByteString text;
    ASSERT_TRUE(BuildDialogFailedError(12291, text));
    EXPECT_STREQ(text.CStr(), "N\xE3o foi poss\xEDvel usar a janela de escolha do arquivo: erro 12291");
    ASSERT_TRUE(BuildDialogFailedError(4294967295u, text));
    EXPECT_STREQ(text.CStr(), "N\xE3o foi poss\xEDvel usar a janela de escolha do arquivo: erro 4294967295");
}

TEST(Texts, DialogFilterHasTwoEntriesWithTheProfilesLabel) {
    ByteString filter;
    ASSERT_TRUE(BuildDialogFilter(ProfileOf(ProfileId::LaunchWexmandil), filter));
    EXPECT_STREQ(filter.CStr(), "Executavel Wexmandil  (*.exe)|*.exe|Executaveis|*.exe");
}

}  // namespace
