/*
 * Checks how the computer keyboard plays notes: first the table from characters to semitone
 * offsets, then what key-down and key-up events do to the globals. The tests call the two handlers
 * directly and read the sounding notes, the held keys and the base note afterwards. A held key
 * must remember its own note, because the base can move between its press and its release. Those
 * globals outlive a test, so the fixture sets them anew before each one that uses it.
 */
#include "app/keyboard.hpp"
#include "live/note_state.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_notes.clear();
        computer_keys_pressed.clear();
        // 60 lies inside the full range, so restoring the range on the next line leaves the base
        // where it is and prints nothing.
        keyboard_base_note = 60;
        set_keyboard_base_range(KEYBOARD_LOWEST_BASE, KEYBOARD_HIGHEST_BASE);
    }
};

} // namespace

TEST(KeyboardMap, EveryKeyPlaysItsOffset) {
    // A character's place in the string is its expected offset: 'z' 0, 'm' 11, 'q' 12, 'u' 23, two
    // octaves in semitones.
    const std::string keys = "zsxdcvgbhnjmq2w3er5t6y7u";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        int offset = -99;
        ASSERT_EQ(get_note_offset_for_key(key_from_char(keys[i]), offset), 0) << keys[i];
        EXPECT_EQ(offset, static_cast<int>(i)) << keys[i];
    }
    // No key has the offset -99, so the last check shows that a refused key leaves the output
    // argument untouched.
    int offset = -99;
    EXPECT_EQ(get_note_offset_for_key(key_from_char('a'), offset), -1);
    EXPECT_EQ(get_note_offset_for_key(KEY_LEFT, offset), -1);
    EXPECT_EQ(offset, -99);
}

TEST_F(KeyboardTest, HeldKeyPlaysOnceAndRepeatsAreIgnored) {
    handle_key_down(key_from_char('z'), false);
    handle_key_down(key_from_char('z'), true);
    // A second press without the repeat flag is ignored too, because the key is already held.
    handle_key_down(key_from_char('z'), false);
    EXPECT_EQ(current_notes, (std::set<int>{60}));
    handle_key_up(key_from_char('z'));
    EXPECT_TRUE(current_notes.empty());

    // A key-up of a key not held does nothing.
    press_note(60, 100);
    // At base 60 this key would play 60, but another source pressed that note, so the release must
    // leave it sounding.
    handle_key_up(key_from_char('z'));
    EXPECT_EQ(current_notes, (std::set<int>{60}));
}

TEST_F(KeyboardTest, OctaveShiftClampsAndReleasesAtTheNewBase) {
    handle_key_down(key_from_char('z'), false);
    handle_key_down(KEY_RIGHT, false);
    EXPECT_EQ(keyboard_base_note, 72);
    handle_key_up(key_from_char('z'));
    // The key releases the note it started, not the one it would play at the new base.
    EXPECT_TRUE(current_notes.empty());

    handle_key_down(KEY_RIGHT, true); // repeats never move the octave
    EXPECT_EQ(keyboard_base_note, 72);
    // From 72 three presses reach 108 (84, 96, 108); the other two stay there.
    for (int i = 0; i < 5; ++i)
        handle_key_down(KEY_RIGHT, false);
    EXPECT_EQ(keyboard_base_note, 108);
    for (int i = 0; i < 12; ++i)
        handle_key_down(KEY_LEFT, false);
    EXPECT_EQ(keyboard_base_note, 0);
}

TEST_F(KeyboardTest, EveryArrowPrintsTheBaseEvenAtTheEnds) {
    struct Case {
        int base;
        Key key;
        bool repeat;
        const char* printed; // empty: nothing
    };
    // The printed octave is base / 12 - 1: 72 gives C5, 48 gives C3 and 0 gives C-1.
    const Case cases[] = {
        {60, KEY_RIGHT, false, "Transpozycja: C5\n"},
        {60, KEY_LEFT, false, "Transpozycja: C3\n"},
        {0, KEY_LEFT, false, "Transpozycja: C-1\n"},
        {108, KEY_RIGHT, false, "Transpozycja: C8\n"},
        {60, KEY_RIGHT, true, ""},
    };
    for (const Case& c : cases) {
        keyboard_base_note = c.base;
        ConsoleCapture console;
        handle_key_down(c.key, c.repeat);
        EXPECT_EQ(console.out(), c.printed) << c.base << " " << static_cast<std::uint32_t>(c.key);
    }
}

TEST_F(KeyboardTest, KeysAbove127AreHeldButSilent) {
    keyboard_base_note = 108;
    current_notes.clear();
    handle_key_down(key_from_char('6'), false); // offset 20 -> 128
    EXPECT_TRUE(current_notes.empty());
    // The key counts as held though it has no note, so its later release finds it and ends nothing
    // else.
    EXPECT_EQ(computer_keys_pressed.count(key_from_char('6')), 1u);
    handle_key_down(key_from_char('m'), false); // offset 11 -> 119
    EXPECT_EQ(current_notes, (std::set<int>{119}));
    handle_key_up(key_from_char('6'));
    EXPECT_EQ(current_notes, (std::set<int>{119}));
    EXPECT_EQ(computer_keys_pressed.count(key_from_char('6')), 0u);
}

TEST_F(KeyboardTest, EscapeReleasesHeldKeysOnly) {
    press_note(50, 100); // from another source: stays
    handle_key_down(key_from_char('z'), false);
    handle_key_down(key_from_char('c'), false);
    EXPECT_EQ(handle_key_down(KEY_ESCAPE, true), KeyResult::ShowMenu);
    EXPECT_EQ(current_notes, (std::set<int>{50}));
    EXPECT_TRUE(computer_keys_pressed.empty());
    handle_key_up(key_from_char('z')); // no longer held: nothing is released
    EXPECT_EQ(current_notes, (std::set<int>{50}));
}

// The practice mode's range (C1..C6 as the base, so both octaves stay on the piano's A0..C8): a
// base outside it moves in with the line, the arrows stop at its ends, and the full range comes
// back after.
TEST_F(KeyboardTest, NarrowedRangeMovesTheBaseInAndStopsTheArrows) {
    keyboard_base_note = 108;
    ConsoleCapture console;
    set_keyboard_base_range(24, 84);
    EXPECT_EQ(keyboard_base_note, 84);
    handle_key_down(KEY_RIGHT, false);
    EXPECT_EQ(keyboard_base_note, 84);
    // Five steps lead from 84 to 24; the sixth moves nothing but still prints C1.
    for (int i = 0; i < 6; ++i)
        handle_key_down(KEY_LEFT, false);
    EXPECT_EQ(keyboard_base_note, 24);
    set_keyboard_base_range(24, 84); // already inside: no line
    set_keyboard_base_range(KEYBOARD_LOWEST_BASE, KEYBOARD_HIGHEST_BASE);
    EXPECT_EQ(keyboard_base_note, 24);
    handle_key_down(KEY_LEFT, false);
    handle_key_down(KEY_LEFT, false);
    EXPECT_EQ(keyboard_base_note, 0);
    // Ten lines: one for the base moved in to 84, one for the stopped right arrow, six for the
    // left arrows and two for the last steps down. The other two range calls add none.
    EXPECT_EQ(console.out(), "Transpozycja: C6\nTranspozycja: C6\nTranspozycja: C5\n"
                             "Transpozycja: C4\nTranspozycja: C3\nTranspozycja: C2\n"
                             "Transpozycja: C1\nTranspozycja: C1\n"
                             "Transpozycja: C0\nTranspozycja: C-1\n");
}
