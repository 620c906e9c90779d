// The layout fitted into a window of any size: the scaled places of buttons, keys and texts, and
// clicks mapped back onto what is drawn there.
#include "app/buttons.hpp"
#include "app/main_view.hpp"
#include "ui/draw_list.hpp"
#include "ui/view_transform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowView, TheLayoutFitsTheWindowWithBarsWhereTheShapeDiffers) {
    struct Case {
        int width, height;
        ViewTransform view;
    };
    // The scale is the smaller of width / 1170 and height / 480, and what is left over is halved
    // into the two bars: 3000 x 960 gives scale 2, a layout 2340 wide and 330 at each side. A
    // width of 0 gives scale 1, since a scale of 0 could not be undone when a click is mapped
    // back.
    const Case cases[] = {
        {1170, 480, {1.0f, 0, 0}},    {1755, 720, {1.5f, 0, 0}},  {2340, 960, {2.0f, 0, 0}},
        {2340, 1200, {2.0f, 0, 120}}, // taller: bars above and below
        {3000, 960, {2.0f, 330, 0}},  // wider: bars at the sides
        {585, 240, {0.5f, 0, 0}},     {1170, 600, {1.0f, 0, 60}}, {0, 480, {1.0f, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_layout(c.width, c.height), c.view) << c.width << " x " << c.height;
}

// The first draw command of `kind` whose rectangle starts at (x, y) or whose text is `text`.
const DrawCommand* find(const DrawList& list, DrawCommand::Kind kind, float x, float y) {
    // The floats are compared exactly, so callers pass the unscaled layout position as it was
    // given to the list. The first match in drawing order is returned.
    for (const DrawCommand& command : list)
        if (command.kind == kind && command.x == x && command.y == y)
            return &command;
    return nullptr;
}

TEST(WindowView, ButtonsKeysAndTextsScaleTogether) {
    // The list is filled once in layout units and knows nothing of the window. Scaling happens
    // only when a command is turned into pixels, so one list serves all three views.
    DrawList list;
    add_top_buttons(list, 0);
    add_piano(list, {60});
    add_main_lines(list, {"AKORD: C", "NUTY: C E G", "Klawiatura", "Status"});
    struct Case {
        const char* what;
        DrawCommand::Kind kind;
        float x, y;
        // Halves round up: at 1.5 the first black key starts at 79.5, drawn at 80, and ends at
        // 115.5, drawn at 116, which leaves it 36 wide. Only the position matters for a text, so
        // its width and height are 0.
        PixelRect at1, at15, at2; // at scales 1, 1.5 and 2
    };
    const Case cases[] = {
        {"the button Odtwórz",
         DrawCommand::Kind::FillRect,
         10,
         10,
         {10, 10, 90, 35},
         {15, 15, 135, 53},
         {20, 20, 180, 70}},
        {"the button Ćwiczenia",
         DrawCommand::Kind::FillRect,
         930,
         10,
         {930, 10, 110, 35},
         {1395, 15, 165, 53},
         {1860, 20, 220, 70}},
        {"the first white key",
         DrawCommand::Kind::FillRect,
         26,
         230,
         {26, 230, 38, 220},
         {39, 345, 57, 330},
         {52, 460, 76, 440}},
        {"C4, lit",
         DrawCommand::Kind::FillRect,
         26 + 40 * 7,
         230,
         {306, 230, 38, 220},
         {459, 345, 57, 330},
         {612, 460, 76, 440}},
        {"the first black key",
         DrawCommand::Kind::FillRect,
         53,
         230,
         {53, 230, 24, 130},
         {80, 345, 36, 195},
         {106, 460, 48, 260}},
        {"the chord line",
         DrawCommand::Kind::Text,
         20,
         65,
         {20, 65, 0, 0},
         {30, 98, 0, 0},
         {40, 130, 0, 0}},
    };
    const ViewTransform views[] = {fit_layout(1170, 480), fit_layout(1755, 720),
                                   fit_layout(2340, 960)};
    for (const Case& c : cases) {
        const DrawCommand* command = find(list, c.kind, c.x, c.y);
        // Stops the test here, as the pointer is dereferenced just below.
        ASSERT_NE(command, nullptr) << c.what;
        const PixelRect expected[] = {c.at1, c.at15, c.at2};
        // For these commands x2 and y2 hold a width and a height, not a second corner.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(to_screen_rect(views[i], command->x, command->y, command->x2, command->y2),
                      expected[i])
                << c.what << " at scale " << views[i].scale;
    }
    // 306 is 26 + 40 * 7, the key of note 60. The table above has already asserted that this
    // command exists, so the result can be used without a check.
    EXPECT_EQ(find(list, DrawCommand::Kind::FillRect, 306, 230)->color, PALETTE_GREEN);
}

TEST(WindowView, ClicksAtTheScaledButtonsReachTheirButtons) {
    struct Case {
        int width, height; // the window
    };
    // The last two windows differ in shape from the layout: 2000 x 1200 has bars above and below,
    // 3000 x 900 has them at the sides. Their scales, about 1.71 and 1.875, also make the rounding
    // uneven.
    for (const Case window :
         {Case{1170, 480}, Case{1755, 720}, Case{2340, 960}, Case{2000, 1200}, Case{3000, 900}}) {
        const ViewTransform view = fit_layout(window.width, window.height);
        // Begun again for each window, and declared outside the handlers because they hold it by
        // reference.
        std::vector<std::string> clicked;
        ButtonHandlers handlers;
        handlers.save = [&] { clicked.push_back("Zapisz"); };
        handlers.load = [&] { clicked.push_back("Wczytaj"); };
        handlers.export_wav = [&] { clicked.push_back("Export WAV"); };
        handlers.practice = [&] { clicked.push_back(PRACTICE_BUTTON); };
        for (const TopButton& button : top_buttons) {
            const ButtonRect& r = button.rect;
            // The middle and the corners just inside, where the scaled button is drawn.
            const PixelRect drawn = to_screen_rect(view, r.x, r.y, r.w, r.h);
            // Half a pixel in is the centre of a corner pixel. At scale 1.5 a button from 10 to 45
            // is drawn from 15 to 68, and its lower corner point, 67.5, maps back to exactly 45,
            // so the edge itself has to count as inside.
            const float points[][2] = {
                {drawn.x + drawn.w / 2.0f, drawn.y + drawn.h / 2.0f},
                {drawn.x + 0.5f, drawn.y + 0.5f},
                {drawn.x + drawn.w - 0.5f, drawn.y + drawn.h - 0.5f},
            };
            for (const auto& p : points) {
                const ViewPoint at = to_layout(view, p[0], p[1]);
                // Counted over all the buttons, so that a point claimed by a neighbour as well is
                // caught.
                int hits = 0;
                for (const TopButton& other : top_buttons)
                    hits += button_contains(other, at.x, at.y) ? 1 : 0;
                EXPECT_TRUE(button_contains(button, at.x, at.y))
                    << button.label << " in " << window.width << " x " << window.height;
                EXPECT_EQ(hits, 1) << button.label;
            }
        }
        // The file buttons run their actions through the same mapping.
        for (const char* label : {"Zapisz", "Wczytaj", "Export WAV", PRACTICE_BUTTON}) {
            for (const TopButton& button : top_buttons) {
                if (button.label != label)
                    continue;
                const ViewPoint middle =
                    to_screen(view, button.rect.x + button.rect.w / 2, button.rect.y + 17);
                const ViewPoint at = to_layout(view, middle.x, middle.y);
                click_top_buttons(at.x, at.y, handlers);
            }
        }
        EXPECT_EQ(clicked,
                  (std::vector<std::string>{"Zapisz", "Wczytaj", "Export WAV", PRACTICE_BUTTON}))
            << window.width << " x " << window.height;
        // A click in a bar lands on nothing.
        if (view.offset_x > 0) {
            // Halfway into the left bar, and 30 pixels down so that only x keeps it off the
            // buttons. At 3000 x 900 it maps to about -107, left of the layout's edge at 0.
            const ViewPoint at = to_layout(view, view.offset_x / 2.0f, view.offset_y + 30.0f);
            EXPECT_LT(at.x, 0.0f);
        }
    }
}

TEST(WindowView, KeysKeepEqualGapsAndNeverOverlapAtAnyScale) {
    DrawList list;
    add_piano(list, {});
    for (const int width : {1170, 1300, 1603, 1755, 2048, 2340, 3840}) {
        // The height is far more than any of these widths needs, so the width alone sets the
        // scale; most of the scales are not round numbers.
        const ViewTransform view = fit_layout(width, 4000);
        std::vector<PixelRect> white;
        // A height of 220 picks out the white keys, as the black ones are 130 high.
        for (const DrawCommand& command : list)
            if (command.kind == DrawCommand::Kind::FillRect && command.y2 == 220.0f)
                white.push_back(to_screen_rect(view, command.x, command.y, command.x2, command.y2));
        // Also guards the indexing of the first two keys below.
        ASSERT_EQ(white.size(), 28u);
        const int gap = white[1].x - (white[0].x + white[0].w);
        for (std::size_t i = 1; i < white.size(); ++i) {
            // The layout leaves 2 between keys, 40 from one to the next less 38 of key. At width
            // 1603 that is about 2.74 pixels, so rounded edges give gaps of 2 or 3; hence a
            // difference of one is allowed, but never a gap of 0.
            const int this_gap = white[i].x - (white[i - 1].x + white[i - 1].w);
            EXPECT_GE(this_gap, 1) << "keys touch at width " << width;
            EXPECT_LE(std::abs(this_gap - gap), 1) << "uneven gap at width " << width;
            EXPECT_LE(std::abs(white[i].w - white[0].w), 1) << "uneven key at width " << width;
        }
    }
}

TEST(WindowView, FontsAndLinesFollowTheScale) {
    struct Case {
        int points;
        float scale;
        int scaled;
    };
    // Sizes come out as whole points: 14 at 0.1 is 1.4 and gives 1.
    for (const Case c : {Case{24, 1.0f, 24}, Case{14, 1.0f, 14}, Case{16, 1.0f, 16},
                         Case{24, 1.5f, 36}, Case{14, 1.5f, 21}, Case{16, 1.5f, 24},
                         Case{24, 2.0f, 48}, Case{14, 2.0f, 28}, Case{14, 0.1f, 1}})
        EXPECT_EQ(scaled_points(c.points, c.scale), c.scaled) << c.points << " at " << c.scale;
    EXPECT_EQ(line_width(fit_layout(1170, 480)), 1);
    // At half scale a line still gets a full pixel, or it would vanish. At 1.5 it goes up to 2.
    EXPECT_EQ(line_width(fit_layout(585, 240)), 1);
    EXPECT_EQ(line_width(fit_layout(1755, 720)), 2);
    EXPECT_EQ(line_width(fit_layout(2340, 960)), 2);
    EXPECT_EQ(line_width(fit_layout(3510, 1440)), 3);
}

} // namespace
