// The window's language: texts through GNU gettext (text domain "sorvena"), the language picked
// from the environment or the user's choice, and numbers written as that language writes them.
// The program's Polish texts are the message ids, so with no catalogue the window is Polish.
// Console lines, file names and file contents never go through these. Main thread only (the
// language is switched through the process environment).
#pragma once

#include <libintl.h>

#include <string>
#include <string_view>

// A window text in the current language.
#define _(text) gettext(text)
// A text kept in a table and translated where it is shown with _().
#define N_(text) text
// A text with a number: singular, plural and the count; Polish has three forms.
#define P_(singular, plural, n) ngettext(singular, plural, n)

enum class UiLanguage { Polish, English };

// The user's choice in the menu: the environment's language, or one chosen.
enum class LanguageChoice { Automatic, Polish, English };

// The language the environment asks for: the first of LANGUAGE's list, LC_ALL, LC_MESSAGES and
// LANG that names Polish or English ("en_GB.UTF-8", "pl"); Polish when none does (unset, C,
// POSIX or a language without a catalogue), as the program has always been.
UiLanguage language_from_environment(const char* language, const char* lc_all,
                                     const char* lc_messages, const char* lang);

// Binds the text domain to `locale_dir` (the folder holding <lang>/LC_MESSAGES/sorvena.mo) and
// switches to `choice` (Automatic reads the process environment as above).
void init_ui_language(const std::string& locale_dir, LanguageChoice choice);

// Switches the window's texts at once: the next _() answers in the new language.
void set_ui_language(LanguageChoice choice);

UiLanguage ui_language();
LanguageChoice ui_language_choice();

// The decimal sign the locale named `name` writes ("pl_PL.UTF-8": ','), "" for the environment's
// (LC_ALL, LC_NUMERIC, LANG); a point for C, POSIX and a locale the machine does not have.
char locale_decimal_point(const char* name);

// `value` with `decimals` digits after the decimal sign the environment's locale writes, read
// once by init_ui_language: "2,4" under pl_PL.UTF-8, and "2.4" with no locale, as the window
// has always written it.
std::string format_decimal(double value, int decimals);

// The catalogue folder: "locale" beside the running binary (the build tree) or share/locale
// beside its bin folder (an installation under any prefix) when it holds the catalogues,
// otherwise `installed` (the locale folder of the prefix the program was built for).
std::string find_locale_dir(const std::string& installed);
