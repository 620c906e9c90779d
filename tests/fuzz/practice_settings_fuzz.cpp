// The practice settings loader on any file: it never crashes, what it keeps is within what the
// drill can run, and it saves as a file that loads back to the same settings with no problem.
#include "practice/settings.hpp"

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

fs::path folder;
std::ostringstream discarded; // the loader's console lines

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
    // In memory where the machine has it: every save syncs, and a disk's sync is the run's
    // whole cost.
    char in_memory[] = "/dev/shm/sorvena-fuzz-practice-XXXXXX";
    char on_disk[] = "/tmp/sorvena-fuzz-practice-XXXXXX";
    const char* dir = mkdtemp(in_memory);
    if (dir == nullptr)
        dir = mkdtemp(on_disk);
    if (dir == nullptr)
        std::abort();
    folder = dir;
    std::cout.rdbuf(discarded.rdbuf());
    std::cerr.rdbuf(discarded.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (folder / "practice.json").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
    discarded.str({});
    return 0;
}
