// The settings screen's keys as a table: where the cursor goes and what each key changes.
#include "practice/settings_screen.hpp"

#include <gtest/gtest.h>

namespace {

// Builds settings that differ from the defaults only by what change sets, so an expected value
// also checks that the key left the other fields alone. The parameter is a plain function pointer,
// which accepts a lambda only if it captures nothing.
PracticeSettings with(void (*change)(PracticeSettings&)) {
    PracticeSettings settings;
    change(settings);
    return settings;
}

TEST(PracticeSettingsScreen, EachKeyMovesTheCursorOrChangesItsLine) {
    const PracticeSettings chords; // the chord drill: lines 0 1 2 3 7 10 12 11
    const PracticeSettings progressions = with([](PracticeSettings& s) { s.drill = "progresje"; });
    // One key press: the state before it and the state it must leave. The rows are filled by
    // position, so the order of these fields is part of the table.
    struct Case {
        const char* what;
        PracticeSettings before;
        // The first number is the line, the second the place on the type line and the fourth the
        // place among the ways of asking. The third stays 0 throughout the table.
        SettingsCursor cursor;
        Key key;
        SettingsCursor cursor_after;
        // Empty when the key changes no setting. An unchanged copy of the settings would not do,
        // because an optional holding a value differs from std::nullopt.
        std::optional<PracticeSettings> after;
    };
    const Case cases[] = {
        {"down from the first line", chords, {0, 0, 0, 0}, Key::Down, {1, 0, 0, 0}, std::nullopt},
        {"up from the first line wraps to the fresh start",
         chords,
         {0, 0, 0, 0},
         Key::Up,
         {11, 0, 0, 0},
         std::nullopt},
        {"down from the drill skips the progression lines",
         chords,
         {3, 0, 0, 0},
         Key::Down,
         {7, 0, 0, 0},
         std::nullopt},
        {"the progression drill starts its lines at the drill",
         progressions,
         {0, 0, 0, 0},
         Key::Down,
         {4, 0, 0, 0},
         std::nullopt},
        {"right on the type line moves its cursor only",
         chords,
         {0, 0, 0, 0},
         Key::Right,
         {0, 1, 0, 0},
         std::nullopt},
        {"left on the type line wraps to the last type",
         chords,
         {0, 0, 0, 0},
         Key::Left,
         {0, static_cast<int>(PRACTICE_CHORD_TYPES.size()) - 1, 0, 0},
         std::nullopt},
        {"return leaves out a chosen type",
         chords,
         {0, 1, 0, 0},
         Key::Return,
         {0, 1, 0, 0},
         with([](PracticeSettings& s) { s.types = {""}; })},
        {"return takes in a type left out, in table order",
         chords,
         {0, 6, 0, 0},
         Key::Return,
         {0, 6, 0, 0},
         with([](PracticeSettings& s) {
             // Type 6 is "7". It joins the default "" and "m" at the end because the table has it
             // after them.
             s.types = {"", "m", "7"};
         })},
        {"the last type stays",
         with([](PracticeSettings& s) { s.types = {"m"}; }),
         {0, 1, 0, 0},
         Key::Return,
         {0, 1, 0, 0},
         std::nullopt},
        {"right on the roots takes the first key",
         chords,
         {1, 0, 0, 0},
         Key::Right,
         {1, 0, 0, 0},
         with([](PracticeSettings& s) { s.roots = "C-dur"; })},
        {"inversions toggle",
         chords,
         {2, 0, 0, 0},
         Key::Return,
         {2, 0, 0, 0},
         with([](PracticeSettings& s) { s.inversions = true; })},
        {"the drill turns to progressions",
         chords,
         {3, 0, 0, 0},
         Key::Right,
         {3, 0, 0, 0},
         with([](PracticeSettings& s) { s.drill = "progresje"; })},
        {"voice leading toggles in the progression drill",
         progressions,
         {8, 0, 0, 0},
         Key::Return,
         {8, 0, 0, 0},
         with([](PracticeSettings& s) {
             // The drill has to be set again here, since with() starts from the defaults and the
             // result would otherwise be compared with the chord drill.
             s.drill = "progresje";
             s.voice_leading = true;
         })},
        {"the tempo steps to the first choice",
         progressions,
         {9, 0, 0, 0},
         Key::Right,
         {9, 0, 0, 0},
         with([](PracticeSettings& s) {
             s.drill = "progresje";
             // The default tempo is 0, which means no tempo, and one step right from it gives 40.
             s.tempo = 40;
         })},
        {"a line the drill does not show is taken as its first",
         chords,
         {8, 0, 0, 0},
         Key::Return,
         {0, 0, 0, 0},
         with([](PracticeSettings& s) { s.types = {"m"}; })},
        {"return on the way of asking adds the notes",
         chords,
         {10, 0, 0, 1},
         Key::Return,
         {10, 0, 0, 1},
         with([](PracticeSettings& s) {
             // Place 1 among the ways is "nuty". It is added beside the default "nazwa", not put
             // in its stead.
             s.ask = {"nazwa", "nuty"};
         })},
        {"the fresh start is the mode's",
         chords,
         {11, 0, 0, 0},
         Key::Return,
         {11, 0, 0, 0},
         std::nullopt},
        {"right on the way of asking reaches the ways by ear",
         chords,
         {10, 0, 0, 2},
         Key::Right,
         {10, 0, 0, 3},
         std::nullopt},
        {"return on the quality way adds it in table order",
         with([](PracticeSettings& s) { s.ask = {"sluch_kadencja"}; }),
         {10, 0, 0, 4},
         Key::Return,
         {10, 0, 0, 4},
         with([](PracticeSettings& s) {
             // The quality way is added second but stands first, because the list follows the
             // table (place 4 before place 5) and not the order of the key presses.
             s.ask = {"sluch_jakosc", "sluch_kadencja"};
         })},
        {"left from the name wraps to the cadence",
         chords,
         {10, 0, 0, 0},
         Key::Left,
         {10, 0, 0, 5},
         std::nullopt},
        {"down from the ways of asking reaches the session",
         chords,
         {10, 0, 0, 0},
         Key::Down,
         {12, 0, 0, 0},
         std::nullopt},
        {"down from the tempo reaches the session",
         progressions,
         {9, 0, 0, 0},
         Key::Down,
         {12, 0, 0, 0},
         std::nullopt},
        {"down from the session reaches the voicing",
         chords,
         {12, 0, 0, 0},
         Key::Down,
         {13, 0, 0, 0},
         std::nullopt},
        {"down from the voicing reaches the fresh start",
         chords,
         {13, 0, 0, 0},
         Key::Down,
         {11, 0, 0, 0},
         std::nullopt},
        {"right on the session steps to the next length",
         chords,
         {12, 0, 0, 0},
         Key::Right,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) { s.session_goal = 25; })},
        {"left on the session steps back",
         chords,
         {12, 0, 0, 0},
         Key::Left,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) { s.session_goal = 15; })},
        {"return on the session is right",
         progressions,
         {12, 0, 0, 0},
         Key::Return,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) {
             s.drill = "progresje";
             // Return steps forward as Right does, from the default 20 to 25. The rows below start
             // from values at or beyond the ends, or between two lengths: 33 goes left to 30, 1000
             // goes right round to 5, and 1 goes left round to 1000.
             s.session_goal = 25;
         })},
        {"a length between two steps to the nearer one either way",
         with([](PracticeSettings& s) { s.session_goal = 33; }),
         {12, 0, 0, 0},
         Key::Left,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) { s.session_goal = 30; })},
        {"past the longest session round to the shortest",
         with([](PracticeSettings& s) { s.session_goal = 1000; }),
         {12, 0, 0, 0},
         Key::Right,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) { s.session_goal = 5; })},
        {"below the shortest round to the longest",
         with([](PracticeSettings& s) { s.session_goal = 1; }),
         {12, 0, 0, 0},
         Key::Left,
         {12, 0, 0, 0},
         with([](PracticeSettings& s) { s.session_goal = 1000; })},
    };
    // The rows do not depend on one another, and EXPECT lets the loop go on after a failure, so
    // one run shows every row that is wrong.
    for (const Case& c : cases) {
        // settings_key moves the cursor in place, so it gets a copy and the row stays as written.
        SettingsCursor cursor = c.cursor;
        // The new settings come back as the result while the cursor is changed through the
        // argument. This call therefore has to stand before the check of the cursor.
        EXPECT_EQ(settings_key(c.before, cursor, c.key), c.after) << c.what;
        EXPECT_EQ(cursor, c.cursor_after) << c.what;
    }
}

} // namespace
