/*
 * Checks the bar of buttons along the top: its table of labels, rectangles and colours, which
 * points count as inside a button, what a click does to the recorder, and in which states a button
 * is framed. A click goes in through click_top_buttons as a point and a set of handlers; its
 * effect is read back from the global current_state or from a list that the handlers write to. The
 * tests share the global top_buttons, and one of them moves buttons, so the fixture copies the
 * table before a test and puts it back after it.
 */
#include "app/buttons.hpp"

#include "live/note_state.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

class ButtonsTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        // The playback test expects this same 1000 back as playback_start_time.
        at(1000);
        saved_ = top_buttons;
    }
    void TearDown() override {
        // Undoes any rectangles a test moved. Without it, later tests in the same process would
        // click at places where the buttons no longer are.
        top_buttons = saved_;
        RecorderFixture::TearDown();
    }

private:
    // The size has to match top_buttons, since the two are assigned to each other whole; adding a
    // button means changing it here too.
    std::array<TopButton, 10> saved_;
};

// Index of the first button containing the point, or -1.
int hit_index(float x, float y) {
    // Stops at the lowest index, so overlapping buttons would show up as one. A click behaves
    // differently and runs each button under the point.
    for (std::size_t i = 0; i < top_buttons.size(); ++i) {
        if (button_contains(top_buttons[i], x, y))
            return static_cast<int>(i);
    }
    return -1;
}

// The top edge and the height are not listed, because each button has y 10 and height 35.
struct Row {
    const char* label;
    float x, w;
    ButtonColor color;
};

TEST_F(ButtonsTest, TheBarIsTheFixedTable) {
    const Row rows[] = {
        {"Odtwórz", 10, 90, {46, 204, 113, 255}},
        {"W pętli", 110, 90, {46, 204, 113, 255}},
        {"Nagraj", 210, 90, {231, 76, 60, 255}},
        {"Nagraj krok", 310, 130, {241, 196, 15, 255}},
        {"Pauza", 450, 80, {52, 152, 219, 255}},
        {"Stop", 540, 80, {149, 165, 166, 255}},
        {"Zapisz", 630, 80, {155, 89, 182, 255}},
        {"Wczytaj", 720, 80, {230, 126, 34, 255}},
        {"Export WAV", 810, 110, {26, 188, 156, 255}},
        {"Ćwiczenia", 930, 110, {142, 68, 173, 255}},
    };
    // Has to stop the test here: the loop indexes top_buttons by row number and would read past
    // its end if the table were shorter.
    ASSERT_EQ(top_buttons.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const TopButton& b = top_buttons[i];
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(b.label, rows[i].label);
        EXPECT_EQ(b.rect.x, rows[i].x);
        EXPECT_EQ(b.rect.y, 10.0f);
        EXPECT_EQ(b.rect.w, rows[i].w);
        EXPECT_EQ(b.rect.h, 35.0f);
        EXPECT_EQ(b.color.r, rows[i].color.r);
        EXPECT_EQ(b.color.g, rows[i].color.g);
        EXPECT_EQ(b.color.b, rows[i].color.b);
        EXPECT_EQ(b.color.a, rows[i].color.a);
        EXPECT_EQ(b.caption, b.label);
    }
    // Labels are UTF-8.
    EXPECT_EQ(top_buttons[0].label, "Odtw\xC3\xB3rz");
    // Written as bytes, so the check does not depend on how this source file is encoded. The
    // escape ends at the "t", which is not a hex digit.
    EXPECT_EQ(top_buttons[1].label, "W p\xC4\x99tli");
}

struct HitCase {
    float x, y;
    int index; // -1: no button
};

TEST_F(ButtonsTest, HitTestIncludesEdges) {
    // Both edges belong to the button. The first spans x 10 to 100 and y 10 to 45, so (100, 45)
    // hits it and 100.1 misses; 105 falls in the gap before the second, which begins at 110.
    const HitCase cases[] = {
        {100, 45, 0},     {10, 10, 0},    {9.9f, 20, -1},  {105, 20, -1}, {110, 10, 1},
        {100.1f, 20, -1}, {50, 9.9f, -1}, {50, 45.1f, -1}, {920, 45, 8},  {920.1f, 20, -1},
        {440, 27, 3},     {445, 27, -1},  {0, 0, -1},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(hit_index(c.x, c.y), c.index) << c.x << ", " << c.y;
}

TEST_F(ButtonsTest, ClickAtTheCornerStartsPlaybackAndBetweenButtonsDoesNothing) {
    // x = 105 lies between the first button's right edge at 100 and the second's left edge at 110,
    // so the state stays IDLE.
    click_top_buttons(105, 45, {});
    EXPECT_EQ(current_state, IDLE);
    click_top_buttons(100, 45, {});
    EXPECT_EQ(current_state, PLAYING);
    EXPECT_EQ(playback_start_time, 1000u);
}

struct LabelCase {
    const char* label;
    int state_after;
};

TEST_F(ButtonsTest, RecorderButtonsRunTheirActionFromIdle) {
    // Listed in the order of the first six buttons, because the loop uses one index for both
    // tables; the label check stops the test if the orders part.
    const LabelCase cases[] = {
        {"Odtwórz", PLAYING},  {"W pętli", PLAYING_LOOP},
        {"Nagraj", RECORDING}, {"Nagraj krok", STEP_RECORDING},
        {"Pauza", IDLE},       {"Stop", IDLE},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The click before has left its own state behind, and each action is to be tried from
        // IDLE.
        current_state = IDLE;
        const ButtonRect& r = top_buttons[i].rect;
        ASSERT_EQ(top_buttons[i].label, cases[i].label);
        // The middle of the button, for the first one 10 + 90 / 2 = 55 across and 10 + 35 / 2 =
        // 27.5 down.
        click_top_buttons(r.x + r.w / 2, r.y + r.h / 2, {});
        EXPECT_EQ(current_state, cases[i].state_after) << cases[i].label;
    }
}

TEST_F(ButtonsTest, FileButtonsCallTheirHandlers) {
    std::vector<std::string> calls;
    // The handlers are given by position: save, load, export, practice.
    const ButtonHandlers handlers{
        [&] { calls.push_back("save"); }, [&] { calls.push_back("load"); },
        [&] { calls.push_back("export"); }, [&] { calls.push_back("practice"); }};
    // The four x values are button centres: 630 + 40, 720 + 40, 810 + 55 and 930 + 55.
    click_top_buttons(670, 27, handlers);
    click_top_buttons(760, 27, handlers);
    click_top_buttons(865, 27, handlers);
    click_top_buttons(985, 27, handlers);
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "load", "export", "practice"}));

    // Handlers not wired yet do nothing.
    current_state = RECORDING;
    // Starting from RECORDING rather than IDLE makes a stray stop visible as a change of state.
    for (float x : {670.0f, 760.0f, 865.0f, 985.0f})
        click_top_buttons(x, 27, {});
    EXPECT_EQ(current_state, RECORDING);
}

TEST_F(ButtonsTest, EveryHitRunsInTableOrderAndActionsFollowTheLabel) {
    // Move "Stop" over "Zapisz" and "Wczytaj": one click runs all three, in table order.
    top_buttons[5].rect = {600, 10, 200, 35};
    top_buttons[6].rect = {600, 10, 200, 35};
    top_buttons[7].rect = {600, 10, 200, 35};
    current_state = PLAYING;
    std::vector<std::string> calls;
    // Notes the state at the moment it is called. "save 0" therefore shows that "Stop", which is
    // earlier in the table, had already put the recorder in IDLE.
    const ButtonHandlers handlers{[&] { calls.push_back("save " + std::to_string(current_state)); },
                                  [&] { calls.push_back("load"); },
                                  {},
                                  {}};
    // The moved buttons cover x 600 to 800, and the next one begins at 810, so exactly three lie
    // under this point.
    click_top_buttons(700, 20, handlers);
    EXPECT_EQ(calls, (std::vector<std::string>{"save 0", "load"}));
    EXPECT_EQ(current_state, IDLE);
}

struct FrameCase {
    const char* label;
    std::vector<int> framed_in;
};

TEST_F(ButtonsTest, FrameFollowsLabelAndState) {
    const FrameCase cases[] = {
        {"Odtwórz", {PLAYING}},
        {"W pętli", {PLAYING_LOOP}},
        {"Nagraj", {RECORDING, RECORDING_PAUSED}},
        {"Nagraj krok", {STEP_RECORDING}},
        {"Pauza", {PLAYBACK_PAUSED, RECORDING_PAUSED}},
        {"Stop", {}},
        {"Zapisz", {}},
        {"Wczytaj", {}},
        {"Export WAV", {}},
        {"Ćwiczenia", {}},
    };
    for (const FrameCase& c : cases) {
        // Anywhere on the bar: the label alone decides.
        const TopButton button{c.label, {0, 0, 1, 1}, {0, 0, 0, 255}, c.label};
        // Steps through the states as consecutive numbers; a state numbered after RECORDING_PAUSED
        // would go unchecked. RECORDING_PAUSED itself frames two buttons, "Nagraj" and "Pauza".
        for (int state = IDLE; state <= RECORDING_PAUSED; ++state) {
            const bool expected =
                std::find(c.framed_in.begin(), c.framed_in.end(), state) != c.framed_in.end();
            EXPECT_EQ(button_framed(button, state), expected) << c.label << " in " << state;
            // The open practice mode frames its own button only.
            EXPECT_EQ(button_framed(button, state, true),
                      expected || std::string(c.label) == PRACTICE_BUTTON)
                << c.label;
        }
    }
}

} // namespace
