// Language selection for gettext. glibc ignores LANGUAGE while LC_MESSAGES is the plain "C"
// locale, so the program sets LC_MESSAGES from the environment, falls back to C.UTF-8 (which
// honours LANGUAGE and is always present), and then names the language it resolved in
// LANGUAGE. Only LC_MESSAGES is taken from the environment (the catalogues are bound to UTF-8,
// so the character type need not be): LC_NUMERIC and LC_CTYPE stay "C" as they always were, so
// files, JSON and console lines keep their decimal points and byte handling.
#include "ui/i18n.hpp"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <system_error>

extern "C" int _nl_msg_cat_cntr; // glibc: bumped to drop gettext's cached translations

namespace {

constexpr const char* DOMAIN = "sorvena";

UiLanguage current_language = UiLanguage::Polish;
char decimal_point = '.';
LanguageChoice current_choice = LanguageChoice::Automatic;
// LANGUAGE as the user started the program, read again on every switch back to Automatic.
std::string startup_language_env;
bool startup_language_set = false;

// The language a locale name or a LANGUAGE entry names, or nothing for C, POSIX and others.
bool names_language(std::string_view name, UiLanguage& out) {
    const auto end = name.find_first_of("_.@");
    const std::string_view code = name.substr(0, end);
    if (code == "pl") {
        out = UiLanguage::Polish;
        return true;
    }
    if (code == "en") {
        out = UiLanguage::English;
        return true;
    }
    return false;
}

bool is_set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

void apply(UiLanguage language) {
    current_language = language;
    setenv("LANGUAGE", language == UiLanguage::English ? "en" : "pl", 1);
    ++_nl_msg_cat_cntr;
}

} // namespace

UiLanguage language_from_environment(const char* language, const char* lc_all,
                                     const char* lc_messages, const char* lang) {
    UiLanguage result = UiLanguage::Polish;
    // The locale the C library would use for messages: the first of these that is set.
    const char* locale = is_set(lc_all) ? lc_all : is_set(lc_messages) ? lc_messages : lang;
    if (is_set(language)) {
        std::string_view list(language);
        while (!list.empty()) {
            const auto colon = list.find(':');
            if (names_language(list.substr(0, colon), result))
                return result;
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    if (is_set(locale) && names_language(locale, result))
        return result;
    return UiLanguage::Polish;
}

void init_ui_language(const std::string& locale_dir, LanguageChoice choice) {
    if (const char* env = std::getenv("LANGUAGE")) {
        startup_language_env = env;
        startup_language_set = true;
    }
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (messages == nullptr || std::string_view(messages) == "C" ||
        std::string_view(messages) == "POSIX")
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    decimal_point = locale_decimal_point("");
    bindtextdomain(DOMAIN, locale_dir.c_str());
    // The C library's own messages (strerror in console lines) stay as they always were: its
    // catalogues are looked for where there are none.
    bindtextdomain("libc", locale_dir.c_str());
    bind_textdomain_codeset(DOMAIN, "UTF-8");
    textdomain(DOMAIN);
    set_ui_language(choice);
}

void set_ui_language(LanguageChoice choice) {
    current_choice = choice;
    switch (choice) {
    case LanguageChoice::Polish:
        apply(UiLanguage::Polish);
        return;
    case LanguageChoice::English:
        apply(UiLanguage::English);
        return;
    case LanguageChoice::Automatic:
        break;
    }
    apply(language_from_environment(startup_language_set ? startup_language_env.c_str() : nullptr,
                                    std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                    std::getenv("LANG")));
}

UiLanguage ui_language() {
    return current_language;
}

LanguageChoice ui_language_choice() {
    return current_choice;
}

char locale_decimal_point(const char* name) {
    // A locale object of its own: the process's LC_NUMERIC stays "C" for files and console.
    const locale_t numeric = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (numeric == static_cast<locale_t>(nullptr))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    const char sign = radix != nullptr && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
    freelocale(numeric);
    return sign;
}

std::string format_decimal(double value, int decimals) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    std::string text(buffer.data());
    // LC_NUMERIC is never set, so snprintf always writes a point.
    for (char& c : text)
        if (c == '.')
            c = decimal_point;
    return text;
}

std::string find_locale_dir(const std::string& installed) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // The build tree, then an installation moved elsewhere as a whole (prefix/bin beside
        // prefix/share/locale).
        const auto bin = exe.parent_path();
        for (const auto& folder : {bin / "locale", bin.parent_path() / "share" / "locale"})
            if (std::filesystem::is_regular_file(folder / "en" / "LC_MESSAGES" / "sorvena.mo",
                                                 error))
                return folder.string();
    }
    return installed;
}
