// What the practice mode drills, kept in practice.json: reading it (a missing or wrong value takes
// its default) and writing it atomically. Main thread only.
#pragma once

#include "practice/chords.hpp"

#include <string>
#include <vector>

inline constexpr const char* ALL_ROOTS = "wszystkie";

struct PracticeSettings {
    std::vector<std::string> types{"", "m"}; // suffixes of PRACTICE_CHORD_TYPES, in table order
    std::string roots = ALL_ROOTS;           // ALL_ROOTS or one of PRACTICE_KEY_NAMES
    bool inversions = false;
    // Kept for the progression drills: "akordy" or "progresje", a key name, the progressions,
    // and "miedzynarodowe" or "polskie" note names.
    std::string drill = "akordy";
    std::string key = "C-dur";
    std::vector<std::string> progressions;
    std::string note_names = "miedzynarodowe";
    friend bool operator==(const PracticeSettings&, const PracticeSettings&) = default;
};

// $HOME/.config/sorvena/practice.json (the folder is created), or ./sorvena_practice.json
// without HOME.
std::string default_practice_settings_path();

// The settings in `path`. No file: the defaults, quietly. A file that is not a JSON object: one
// console line and the defaults. Each key missing, of the wrong type or of an unknown value
// takes its default.
PracticeSettings load_practice_settings(const std::string& path);
// Writes the settings atomically; false, with a console line, when it could not.
bool save_practice_settings(const std::string& path, const PracticeSettings& settings);

// The root pitch classes the settings drill (all 12, or the key's natural scale).
std::vector<int> practice_roots(const PracticeSettings& settings);
// The items the settings drill.
std::vector<PracticeItem> practice_pool(const PracticeSettings& settings);
