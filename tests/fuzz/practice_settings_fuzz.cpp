// The practice settings loader on any file: it never crashes, what it keeps is within what the
// drill can run, and it saves as a file that loads back to the same settings with no problem.
#include "practice/settings.hpp"

#include "tests/fuzz/settings_fuzz_folder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& folder = settings_fuzz_folder();

bool within(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void check(const PracticeSettings& s) {
    bool ok = !s.types.empty() && !s.ask.empty() && s.session_goal >= 1 &&
              s.session_goal <= MAX_SESSION_GOAL &&
              (s.tempo == 0 || (s.tempo >= MIN_PRACTICE_TEMPO && s.tempo <= MAX_PRACTICE_TEMPO)) &&
              within(PRACTICE_LEARNER_KEYS, s.key) &&
              (s.roots == ALL_ROOTS || within(PRACTICE_KEY_NAMES, s.roots)) &&
              (s.drill == CHORD_DRILL || s.drill == PROGRESSION_DRILL) &&
              (s.note_names == INTERNATIONAL_NAMES || s.note_names == POLISH_NAMES);
    for (const std::string& type : s.types)
        ok = ok && practice_type_index(type) >= 0;
    for (const std::string& way : s.ask)
        ok = ok && practice_ask_index(way) >= 0;
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_settings_fuzz_folder("practice");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = write_settings_fuzz_input("practice.json", data, size);
    std::vector<std::string> problems;
    const PracticeSettings loaded = load_practice_settings(path, &problems);
    check(loaded);
    // An unreadable file is copied aside before it is written over; the copies would pile up.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "practice.json")
            fs::remove(entry.path());
    if (!save_practice_settings(path, loaded))
        std::abort();
    problems.clear();
    if (load_practice_settings(path, &problems) != loaded || !problems.empty())
        std::abort();
    settings_fuzz_console().str({});
    return 0;
}
