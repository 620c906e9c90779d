// The window's language: choosing it from the environment, the catalogues built from po/,
// plural forms, numbers, and the choice kept in jezyk.json.
#include "app/buttons.hpp"
#include "app/main_view.hpp"
#include "menu/language_file.hpp"
#include "recorder/recorder.hpp"
#include "ui/i18n.hpp"

#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The four variables in the order the function takes them; a null pointer stands for one that is
// not set.
struct EnvironmentCase {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    UiLanguage expected;
};

TEST(UiLanguageTest, EnvironmentPicksTheFirstLanguageWithACatalogue) {
    // LANGUAGE is a list tried from the left, and entries without a catalogue are passed over.
    // After it the first locale set among LC_ALL, LC_MESSAGES and LANG decides alone: POSIX in
    // LC_ALL gives Polish although LANG is English. The language code must match whole, so "en_GB"
    // and "en@quot" are English but "english" is not.
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, UiLanguage::Polish},
        {nullptr, nullptr, nullptr, "C", UiLanguage::Polish},
        {nullptr, "POSIX", nullptr, "en_US.UTF-8", UiLanguage::Polish}, // LC_ALL wins over LANG
        {nullptr, nullptr, nullptr, "C.UTF-8", UiLanguage::Polish},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", UiLanguage::English},
        {nullptr, nullptr, "en_US.UTF-8", "pl_PL.UTF-8", UiLanguage::English},
        {nullptr, "pl_PL.UTF-8", "en_US.UTF-8", "en_US.UTF-8", UiLanguage::Polish},
        {"en", nullptr, nullptr, nullptr, UiLanguage::English},
        {"de:en", nullptr, nullptr, "pl_PL.UTF-8", UiLanguage::English},
        {"de:fr", nullptr, nullptr, "en_US", UiLanguage::English}, // none listed: the locale
        {"pl:en", nullptr, nullptr, "en_US", UiLanguage::Polish},
        {"", "", "", "en@quot", UiLanguage::English},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", UiLanguage::Polish},
        {nullptr, nullptr, nullptr, "english", UiLanguage::Polish},
    };
    // Unset variables are printed as "-", since a null char pointer must not be streamed.
    for (const EnvironmentCase& c : cases)
        EXPECT_EQ(language_from_environment(c.language, c.lc_all, c.lc_messages, c.lang),
                  c.expected)
            << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
}

// The language is state shared by the whole process. Each test starts in English with the build's
// own catalogues, and Polish is put back afterwards so that the choice does not leak into tests
// that run later.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { init_ui_language(SORVENA_BUILD_LOCALEDIR, LanguageChoice::English); }
    void TearDown() override { set_ui_language(LanguageChoice::Polish); }
};

TEST_F(CatalogueTest, SwitchingChangesTheNextTextAtOnce) {
    EXPECT_STREQ(_("Odtwórz"), "Play");
    EXPECT_STREQ(_("6. Wyjście z programu"), "6. Quit");
    set_ui_language(LanguageChoice::Polish);
    // The Polish texts are themselves the lookup keys, so in Polish the text comes back as it was
    // given.
    EXPECT_STREQ(_("Odtwórz"), "Odtwórz");
    EXPECT_EQ(ui_language(), UiLanguage::Polish);
    set_ui_language(LanguageChoice::English);
    EXPECT_STREQ(_("Odtwórz"), "Play");
    EXPECT_EQ(ui_language_choice(), LanguageChoice::English);
    // The C library's messages, which console lines quote, are not translated either way.
    for (const auto choice : {LanguageChoice::Polish, LanguageChoice::English}) {
        set_ui_language(choice);
        EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
    }
    // A text the catalogue lacks (a device's name) is shown as it is.
    EXPECT_STREQ(_("0: Midi Through Port-0"), "0: Midi Through Port-0");
}

TEST_F(CatalogueTest, PluralFormsFollowEachLanguage) {
    struct Case {
        unsigned long n;
        const char* polish;
        const char* english;
    };
    // Polish uses one form for 1 alone: 22 and 101 are plural though 101 ends in 1. The Polish
    // forms for 2 to 4 and for 5 and up are spelled alike for this word, so the table separates
    // just the singular from the rest.
    const Case cases[] = {
        {0, "%d odpowiedzi", "%d answers"},  {1, "%d odpowiedź", "%d answer"},
        {2, "%d odpowiedzi", "%d answers"},  {4, "%d odpowiedzi", "%d answers"},
        {5, "%d odpowiedzi", "%d answers"},  {12, "%d odpowiedzi", "%d answers"},
        {22, "%d odpowiedzi", "%d answers"}, {101, "%d odpowiedzi", "%d answers"},
    };
    for (const Case& c : cases) {
        set_ui_language(LanguageChoice::Polish);
        // P_ chooses the form by the count but does not fill it in, which is why the expected
        // texts still hold %d.
        EXPECT_STREQ(P_("%d odpowiedź", "%d odpowiedzi", c.n), c.polish) << c.n;
        set_ui_language(LanguageChoice::English);
        EXPECT_STREQ(P_("%d odpowiedź", "%d odpowiedzi", c.n), c.english) << c.n;
    }
}

TEST_F(CatalogueTest, NumbersUseTheLocalesDecimalSign) {
    // With no locale the window writes the point it always has, whatever the language.
    set_ui_language(LanguageChoice::Polish);
    EXPECT_EQ(format_decimal(2.44, 1), "2.4");
    EXPECT_EQ(format_decimal(-0.05, 2), "-0.05");
    // A locale that does not exist falls back to the point, just as the plain C locale does.
    for (const char* none : {"C", "POSIX", "xx_XX.UTF-8"})
        EXPECT_EQ(locale_decimal_point(none), '.') << none;
    EXPECT_EQ(locale_decimal_point("C.UTF-8"), '.');
    // Where the machine has them, each locale's own sign.
    for (const auto& [name, sign] : {std::pair{"pl_PL.UTF-8", ','}, std::pair{"de_DE.UTF-8", ','},
                                     std::pair{"en_GB.UTF-8", '.'}}) {
        // newlocale returns null when the machine lacks the locale, and that case is skipped
        // instead of failed. The probe shows only that the locale exists, so it is freed at once.
        const locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
        if (probe == static_cast<locale_t>(nullptr))
            continue;
        freelocale(probe);
        EXPECT_EQ(locale_decimal_point(name), sign) << name;
    }
    // What files and console lines print is untouched by the window's locale.
    char text[16];
    // snprintf takes its decimal sign from the process's locale, so a comma here would mean that
    // the locale had been changed globally.
    std::snprintf(text, sizeof text, "%.1f", 2.44);
    EXPECT_STREQ(text, "2.4");
}

TEST(LanguageFileTest, ChoiceRoundTripsAndBadFilesMeanAutomatic) {
    const auto folder = std::filesystem::temp_directory_path() / "sorvena_i18n_test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "jezyk.json").string();
    for (const auto choice :
         {LanguageChoice::English, LanguageChoice::Polish, LanguageChoice::Automatic}) {
        // Each choice is written over the previous one, so the file must be replaced, not added
        // to. Automatic comes last, after real languages, so reading it back cannot be an old
        // value left in place.
        ASSERT_TRUE(write_language_file(path, choice));
        EXPECT_EQ(read_language_file(path), choice);
    }
    EXPECT_EQ(parse_language_file(R"({"jezyk": "angielski"})"), LanguageChoice::English);
    // Broken JSON, a wrong top-level type, a value that is not text, an unknown language and a
    // wrong key all end in the same fallback, with no error reported to the caller.
    for (const char* bad : {"", "{", "[]", R"({"jezyk": 1})", R"({"jezyk": "klingonski"})",
                            R"({"language": "polski"})"})
        EXPECT_EQ(parse_language_file(bad), LanguageChoice::Automatic) << bad;
    EXPECT_EQ(read_language_file((folder / "none.json").string()), LanguageChoice::Automatic);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The main screen's captions in each language fit their buttons, and its lines the window.
TEST_F(CatalogueTest, MainScreenTextsFitInBothLanguages) {
    for (const LanguageChoice language : {LanguageChoice::Polish, LanguageChoice::English}) {
        set_ui_language(language);
        // The caption is looked up under the current language at the time of the check, so each
        // pass measures its own translation, with 8 more for the space beside the text.
        for (const TopButton& button : top_buttons)
            EXPECT_LE(text_width(_(button.caption.c_str()), DrawFont::Button) + 8, button.rect.w)
                << _(button.caption.c_str());
        // Long values are chosen on purpose: 3599999 ms is 59:59.999, the last moment before a
        // full hour. The text begins 20 from the left, and the sum must stay within 1150.
        for (const std::string& line :
             {keyboard_line(96), format_status_line({"-", N_("Odtwarzanie (pauza)"), 3599999})})
            EXPECT_LE(20 + text_width(line, DrawFont::Main), 1150) << line;
    }
    set_ui_language(LanguageChoice::English);
    // N_ only marks the text for the catalogue; format_status_line does the translating when it
    // builds the line, and 1500 ms becomes 00:01.500.
    EXPECT_EQ(format_status_line({"+", N_("Dlugosc nagrania"), 1500}),
              "+ Recording length: 00:01.500");
}

} // namespace
