// The practice settings file.
#include "practice/settings.hpp"

#include "files/safe_write.hpp"
#include "files/settings_file.hpp"
#include "files/user_dirs.hpp"
#include "ui/notices.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

std::string string_of(const nlohmann::json& config, const char* key, const std::string& fallback,
                      const std::vector<std::string>& allowed) {
    const auto it = config.find(key);
    if (it == config.end() || !it->is_string())
        return fallback;
    const std::string value = it->get<std::string>();
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : fallback;
}

} // namespace

const std::vector<std::string> PRACTICE_LEARNER_KEYS = [] {
    std::vector<std::string> names;
    for (KeyMode mode : {KeyMode::Dur, KeyMode::Moll})
        for (const MusicalKey& key : circle_of_fifths(mode))
            names.push_back(key_name(key));
    return names;
}();

std::string default_practice_settings_path() {
    return user_config_file("practice.json", "./sorvena_practice.json");
}

namespace {

// A file that could not be read is copied aside before the first change of a setting writes the
// defaults over it; the console and the window say where.
void keep_unreadable_practice_file(const std::string& path) {
    std::string reason;
    const std::string copy = keep_unreadable_settings(path, std::time(nullptr), reason);
    if (copy.empty()) {
        std::cerr << "[Cwiczenia] Nie udalo sie zachowac kopii nieczytelnego pliku " << path << ": "
                  << reason << std::endl;
        return;
    }
    std::cerr << "[Cwiczenia] " << kept_settings_line(path, copy) << std::endl;
    post_notice(NoticeKind::Failure, kept_settings_notice(path, copy));
}

// The file's JSON object, or nothing: a missing file quietly, one over the size limit or not a
// JSON object with a console line, and kept aside.
std::optional<nlohmann::json> read_practice_file(const std::string& path) {
    const SettingsFileText file = read_settings_file(path);
    if (file.status == SettingsFileStatus::TooLarge) {
        std::cerr << "[Cwiczenia] Plik practice.json jest wiekszy niz 1 MB, pomijam go. Uzywam "
                     "ustawien domyslnych."
                  << std::endl;
        keep_unreadable_practice_file(path);
        return std::nullopt;
    }
    if (file.status != SettingsFileStatus::Read)
        return std::nullopt;
    try {
        // One value from the start, as the stream read it before the size limit.
        std::istringstream in(file.text);
        nlohmann::json config;
        in >> config;
        if (!config.is_object())
            throw std::runtime_error("to nie jest obiekt JSON");
        return config;
    } catch (const std::exception& e) {
        std::cerr << "[Cwiczenia] Uszkodzony plik practice.json: " << e.what()
                  << ". Uzywam ustawien domyslnych." << std::endl;
    }
    keep_unreadable_practice_file(path);
    return std::nullopt;
}

} // namespace

PracticeSettings load_practice_settings(const std::string& path) {
    PracticeSettings settings;
    const std::optional<nlohmann::json> file = read_practice_file(path);
    if (!file)
        return settings;
    const nlohmann::json& config = *file;

    if (const auto it = config.find("types"); it != config.end() && it->is_array()) {
        // Kept in table order, each once; a list with no known type keeps the default.
        std::vector<std::string> types;
        for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
            if (std::find(it->begin(), it->end(), nlohmann::json(type.suffix)) != it->end())
                types.emplace_back(type.suffix);
        if (!types.empty())
            settings.types = types;
    }
    std::vector<std::string> root_choices{ALL_ROOTS};
    root_choices.insert(root_choices.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    settings.roots = string_of(config, "roots", settings.roots, root_choices);
    if (const auto it = config.find("inversions"); it != config.end() && it->is_boolean())
        settings.inversions = it->get<bool>();
    settings.drill = string_of(config, "drill", settings.drill, {CHORD_DRILL, PROGRESSION_DRILL});
    settings.key = string_of(config, "key", settings.key, PRACTICE_LEARNER_KEYS);
    if (const auto it = config.find("progressions"); it != config.end() && it->is_array())
        for (const Progression& progression : PROGRESSIONS)
            if (std::find(it->begin(), it->end(), nlohmann::json(progression.name)) != it->end())
                settings.progressions.emplace_back(progression.name);
    if (const auto it = config.find("cycle"); it != config.end() && it->is_boolean())
        settings.cycle = it->get<bool>();
    settings.note_names =
        string_of(config, "note_names", settings.note_names, {INTERNATIONAL_NAMES, POLISH_NAMES});
    return settings;
}

bool save_practice_settings(const std::string& path, const PracticeSettings& settings) {
    nlohmann::json config;
    config["types"] = settings.types;
    config["roots"] = settings.roots;
    config["inversions"] = settings.inversions;
    config["drill"] = settings.drill;
    config["key"] = settings.key;
    config["progressions"] = settings.progressions;
    config["cycle"] = settings.cycle;
    config["note_names"] = settings.note_names;
    std::string text;
    try {
        // Strict: a string that is not UTF-8 fails here instead of writing a broken file.
        text = config.dump(4, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
    } catch (const std::exception& e) {
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac ustawien: " << e.what() << std::endl;
        return false;
    }
    std::string reason;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!write_file_replacing(path, bytes, &reason)) {
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac pliku " << path << ": " << reason
                  << std::endl;
        return false;
    }
    return true;
}

std::vector<int> practice_roots(const PracticeSettings& settings) {
    if (const auto roots = key_root_pitch_classes(settings.roots))
        return *roots;
    std::vector<int> all(12);
    for (int pc = 0; pc < 12; ++pc)
        all[pc] = pc;
    return all;
}

std::vector<PracticeItem> practice_pool(const PracticeSettings& settings) {
    return practice_pool(settings.types, practice_roots(settings), settings.inversions);
}

NoteNaming practice_naming(const PracticeSettings& settings) {
    return settings.note_names == POLISH_NAMES ? NoteNaming::Polish : NoteNaming::International;
}

MusicalKey practice_key(const PracticeSettings& settings) {
    const auto key = parse_key(settings.key);
    return key && std::find(PRACTICE_LEARNER_KEYS.begin(), PRACTICE_LEARNER_KEYS.end(),
                            settings.key) != PRACTICE_LEARNER_KEYS.end()
               ? *key
               : MusicalKey{};
}

std::vector<const Progression*> practice_progressions(const PracticeSettings& settings) {
    std::vector<const Progression*> all = progressions_for(practice_key(settings).mode);
    std::vector<const Progression*> chosen;
    for (const Progression* progression : all)
        if (std::find(settings.progressions.begin(), settings.progressions.end(),
                      progression->name) != settings.progressions.end())
            chosen.push_back(progression);
    return chosen.empty() ? all : chosen;
}
