/*
 * Turns the language choice into a JSON object with one key and back again. Writing and parsing
 * both take their words from value_of, so the spelling on disk is defined once. Reading passes the
 * file's text to parse_language_file, and whatever cannot be matched becomes Automatic instead of
 * an error.
 */
#include "menu/language_file.hpp"

#include "files/safe_write.hpp"
#include "files/settings_file.hpp"
#include "files/user_dirs.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>

namespace {

const char* value_of(LanguageChoice choice) {
    switch (choice) {
    case LanguageChoice::Polish:
        return "polski";
    case LanguageChoice::English:
        return "angielski";
    case LanguageChoice::Automatic:
        break;
    }
    return "automatycznie";
}

} // namespace

std::string default_language_path() {
    return user_config_file("jezyk.json", "sorvena_jezyk.json");
}

LanguageChoice parse_language_file(const std::string& text) {
    // With exceptions switched off, malformed text yields a discarded value, which the is_object
    // test below rejects.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("jezyk") || !json["jezyk"].is_string())
        return LanguageChoice::Automatic;
    const std::string value = json["jezyk"].get<std::string>();
    for (const auto choice : {LanguageChoice::Polish, LanguageChoice::English})
        if (value == value_of(choice))
            return choice;
    // The word for Automatic is not compared: it arrives here just as an unknown word does.
    return LanguageChoice::Automatic;
}

LanguageChoice read_language_file(const std::string& path) {
    const SettingsFileText read = read_settings_file(path);
    if (read.status != SettingsFileStatus::Read)
        return LanguageChoice::Automatic;
    return parse_language_file(read.text);
}

bool write_language_file(const std::string& path, LanguageChoice choice) {
    const std::string text = nlohmann::json{{"jezyk", value_of(choice)}}.dump(4) + "\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return write_file_replacing(path, std::span<const std::uint8_t>(bytes, text.size()));
}
