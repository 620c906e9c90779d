// What the practice mode's state machine and its screens share: the colours, the layout's
// columns, the settings lines and small text helpers. Internal to practice/; main thread.
#pragma once

#include "practice/practice_mode.hpp"
#include "practice/settings.hpp"
#include "ui/i18n.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace practice_layout {

inline constexpr DrawColor GOLD = PALETTE_GOLD;
inline constexpr DrawColor WHITE = PALETTE_WHITE;
inline constexpr DrawColor SECONDARY = PALETTE_GREY;
inline constexpr DrawColor DIM{130, 130, 130, 255};
inline constexpr DrawColor AXIS{100, 100, 100, 255};

inline constexpr float LEFT = 20;
// Types, roots, inversions, drill, key, progressions, cycle, note names, voice leading, tempo,
// the ways of asking, the fresh start, the session's length and the voicing; each drill shows the
// ones that matter to it, some on the left and the rest on the right.
inline constexpr int SETTINGS_LINES = 14;
inline constexpr int VOICE_LEADING_LINE = 8;
inline constexpr int TEMPO_LINE = 9;
inline constexpr int ASK_LINE = 10;
inline constexpr int RESET_LINE = 11;
inline constexpr int SESSION_LINE = 12;
inline constexpr int VOICING_LINE = 13; // the chord drill's voicing
inline constexpr std::array<int, 9> CHORD_DRILL_LINES = {
    0, 1, 2, 3, 7, ASK_LINE, SESSION_LINE, VOICING_LINE, RESET_LINE};
// Where the chord drill's lines stand: the voicing under the inversions, in the left column.
inline constexpr std::array<int, 9> CHORD_DRILL_SHOWN = {
    0, 1, 2, VOICING_LINE, 3, 7, ASK_LINE, SESSION_LINE, RESET_LINE};
inline constexpr std::array<int, 9> PROGRESSION_DRILL_LINES = {
    3, 4, 5, 6, 7, VOICE_LEADING_LINE, TEMPO_LINE, SESSION_LINE, RESET_LINE};
// How many of a drill's lines stand in the left column.
inline constexpr std::size_t CHORD_DRILL_LEFT_LINES = 4;
inline constexpr std::size_t PROGRESSION_DRILL_LEFT_LINES = 4;
// The tempos Left and Right step through; 0 is none.
inline constexpr std::array<int, 15> TEMPO_CHOICES = {0,   40,  50,  60,  70,  80,  90, 100,
                                                      110, 120, 140, 160, 180, 200, 240};

// The session lengths Left and Right step through (session_goal; the file may hold any other
// from 1 to MAX_SESSION_GOAL).
inline constexpr std::array<int, 14> SESSION_CHOICES = {5,  10, 15,  20,  25,  30,  40,
                                                        50, 75, 100, 150, 200, 500, 1000};

inline std::span<const int> drill_lines(bool progression) {
    if (progression)
        return PROGRESSION_DRILL_LINES;
    return CHORD_DRILL_LINES;
}
inline constexpr float RIGHT = 600;
// The last change's figures, right of the longest target line.
inline constexpr float CHANGE_TEXT_LEFT = 480;
// The last answer's verdict stays readable at least this long beside what follows.
inline constexpr std::int64_t RESULT_SHOWN_MS = 1500;
// How long the target sounds when the learner asks to hear it.
inline constexpr std::int64_t HEAR_TARGET_MS = 1500;
// The history hands over its start state at once; only a disk that does not answer makes the
// drill start without it (it is merged in when it comes).
inline constexpr int HISTORY_START_WAIT_MS = 250;

inline std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "5 odpowiedzi", "1 odpowiedź", "2 odpowiedzi": the count with its plural form.
inline std::string answers_text(int count) {
    char text[64];
    std::snprintf(text, sizeof text, P_("%d odpowiedź", "%d odpowiedzi", count), count);
    return text;
}

inline std::string percent(double share) {
    return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%";
}

// The choices of the roots line: all roots, then each key.
inline std::vector<std::string> root_choices() {
    std::vector<std::string> choices{ALL_ROOTS};
    choices.insert(choices.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    return choices;
}

inline int wrap(int value, int count) {
    return ((value % count) + count) % count;
}

inline bool in_pool(const std::vector<PracticeItem>& pool, const PracticeItem& item) {
    return std::find(pool.begin(), pool.end(), item) != pool.end();
}

} // namespace practice_layout
