// The colour-blind-safe palette: its colours simulated as deuteranopes and protanopes see them
// (Machado, Oliveira and Fernandes 2009, severity 1.0, on linear sRGB) must stay far apart where
// they carry a meaning, and the screens built in it carry marks as well as colours.
#include "app/main_view.hpp"
#include "practice/practice_mode.hpp"
#include "tests/test_support.hpp"
#include "ui/notices.hpp"
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// The identity matrix, so normal vision goes through the same calculation as the two simulations.
constexpr Matrix NORMAL{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each row here and in the next matrix adds up to 1 within rounding, so greys and white come out
// unchanged.
constexpr Matrix DEUTERANOPIA{{{0.367322, 0.860646, -0.227968},
                               {0.280085, 0.672501, 0.047413},
                               {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix PROTANOPIA{{{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};

// Undoes the sRGB curve, because the matrices work on linear light. Byte 10 is 0.039 and takes the
// straight part near black, giving about 0.003; from byte 11 (0.043) the power curve applies.
double linear(std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIE L*a*b* (D65) of the colour as seen through the simulation matrix.
std::array<double, 3> seen_lab(DrawColor colour, const Matrix& vision) {
    const double in[3] = {linear(colour.r), linear(colour.g), linear(colour.b)};
    double rgb[3];
    // The negative coefficients can push a channel out of range: pure blue gives a red of about
    // -0.228 to a deuteranope, which is clamped to 0.
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(vision[i][0] * in[0] + vision[i][1] * in[1] + vision[i][2] * in[2], 0.0,
                            1.0);
    // X and Z are divided by the D65 white point, so white gives about 1 for x, y and z, hence L*
    // near 100 and a* and b* near 0.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    // A cube root, with a straight line near black. f(0) is 16/116, which makes the L* of black
    // exactly 0.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE76 colour difference as seen with `vision`.
double delta_e(DrawColor a, DrawColor b, const Matrix& vision) {
    // Alpha plays no part: the colours are compared as if opaque.
    const auto la = seen_lab(a, vision);
    const auto lb = seen_lab(b, vision);
    return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

// The fills of unlit keys, which are not read from the palette: if add_piano draws others, the
// pairs below must follow.
constexpr DrawColor WHITE_KEY{245, 245, 245, 255};
constexpr DrawColor BLACK_KEY{15, 15, 15, 255};

// Sets the active palette for one test and puts the standard one back.
struct ScopedPalette {
    // The destructor also runs when a failed ASSERT leaves the test early, so later tests still
    // start with the standard palette. It does not remember the previous palette, so nested uses
    // would not restore the outer one.
    explicit ScopedPalette(PaletteKind kind) { set_active_palette(kind); }
    ~ScopedPalette() { set_active_palette(PaletteKind::Standard); }
};

TEST(Palette, TheSimulationFindsTheStandardPalettesRedGreenConfusion) {
    // A check of the simulation itself: green and red are far apart to normal vision and close
    // to a deuteranope's or protanope's.
    const ScreenPalette& standard = STANDARD_PALETTE;
    EXPECT_GT(delta_e(standard.right, standard.wrong, NORMAL), 100.0);
    EXPECT_LT(delta_e(standard.right, standard.wrong, DEUTERANOPIA), 30.0);
    EXPECT_LT(delta_e(standard.right, standard.wrong, PROTANOPIA), 35.0);
    EXPECT_LT(delta_e(standard.right, standard.failure, DEUTERANOPIA), 30.0);
}

TEST(Palette, EveryMeaningfulPairStaysApartWhateverTheColourVision) {
    const ScreenPalette& safe = COLOUR_SAFE_PALETTE;
    struct Case {
        const char* pair;
        DrawColor a, b;
    };
    const Case cases[] = {
        {"lit and unlit white key", safe.white_key_lit, WHITE_KEY},
        {"lit and unlit black key", safe.black_key_lit, BLACK_KEY},
        {"lit and hinted white key", safe.white_key_lit, safe.white_key_hint},
        {"lit and hinted black key", safe.black_key_lit, safe.black_key_hint},
        {"hinted and unlit white key", safe.white_key_hint, WHITE_KEY},
        {"hinted and unlit black key", safe.black_key_hint, BLACK_KEY},
        {"right and wrong", safe.right, safe.wrong},
        {"success and failure", safe.right, safe.failure},
        {"right on the background", safe.right, PALETTE_BACKGROUND},
        {"wrong on the background", safe.wrong, PALETTE_BACKGROUND},
    };
    // 40 is several times the difference one notices side by side (about 2 to 5).
    for (const Case& c : cases)
        for (const auto& [vision, name] :
             {std::pair{NORMAL, "normal"}, std::pair{DEUTERANOPIA, "deuteranopia"},
              std::pair{PROTANOPIA, "protanopia"}})
            EXPECT_GT(delta_e(c.a, c.b, vision), 40.0) << c.pair << ", " << name;
}

std::vector<DrawCommand> fills_of(const DrawList& list, DrawColor colour) {
    std::vector<DrawCommand> found;
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::FillRect && c.color == colour)
            found.push_back(c);
    return found;
}

TEST(Palette, LitKeysCarryAMarkInTheSafePaletteOnly) {
    // One white and one black key of each sort: 60 and 64 are white, 61 and 66 black.
    const std::set<int> lit{60, 61};
    const std::set<int> hint{64, 66};
    DrawList standard;
    add_piano(standard, lit, hint);
    EXPECT_EQ(standard.size(), 2u * 48u) << "a fill and a frame per key, nothing more";
    EXPECT_EQ(fills_of(standard, STANDARD_PALETTE.white_key_lit).size(), 1u);

    // Declared only after the first piano is drawn, which needs the standard palette; it stays in
    // force to the end of the test.
    const ScopedPalette palette(PaletteKind::ColourSafe);
    DrawList safe;
    add_piano(safe, lit, hint);
    const ScreenPalette& colours = COLOUR_SAFE_PALETTE;
    const auto white_lit = fills_of(safe, colours.white_key_lit);
    const auto black_lit = fills_of(safe, colours.black_key_lit);
    ASSERT_EQ(white_lit.size(), 1u);
    ASSERT_EQ(black_lit.size(), 1u);
    EXPECT_EQ(fills_of(safe, colours.white_key_hint).size(), 1u);
    EXPECT_EQ(fills_of(safe, colours.black_key_hint).size(), 1u);
    // One mark per lit key, inside it, none on the hinted keys.
    ASSERT_EQ(safe.size(), standard.size() + 2);
    for (const DrawCommand& key : {white_lit[0], black_lit[0]}) {
        int marks = 0;
        for (const DrawCommand& c : safe) {
            // For a filled rectangle x2 and y2 are the width and height. Even black keys are wider
            // than 14 pixels, so this leaves only marks.
            if (c.kind != DrawCommand::Kind::FillRect || c.x2 > 14.0f)
                continue;
            // Strict comparisons: a mark that touches the key's edge does not count.
            if (c.x > key.x && c.x + c.x2 < key.x + key.x2 && c.y > key.y &&
                c.y + c.y2 < key.y + key.y2)
                ++marks;
        }
        EXPECT_EQ(marks, 1) << "the key at " << key.x;
    }
}

TEST(Palette, RightAndWrongAreMarkedAsWellAsColoured) {
    ScratchDir dir;
    // The mode reads its time from here through the lambda, so adding SETTLE_MS below moves its
    // clock without any waiting.
    std::int64_t now = 0;
    PracticeMode mode((dir.path() / "practice.json").string(),
                      (dir.path() / "progress.db").string(), [&now] { return now; }, 7);
    const ScopedPalette palette(PaletteKind::ColourSafe);
    auto console = std::make_unique<ConsoleCapture>();
    mode.enter({});
    const std::set<int> right = practice_hint_notes(*mode.target(), 48);
    // The right chord with its highest note moved up a semitone, for example 60 64 67 to 60 64 68.
    // The number of notes stays the same, and the new note cannot already be in the set.
    std::set<int> wrong = right;
    wrong.erase(*wrong.rbegin());
    wrong.insert(*right.rbegin() + 1);
    // Returns a pointer into `list`, so the list must outlive it, or null when no text lies
    // exactly at y.
    const auto line_at = [](const DrawList& list, float y) -> const DrawCommand* {
        for (const DrawCommand& c : list)
            if (c.kind == DrawCommand::Kind::Text && c.y == y)
                return &c;
        return nullptr;
    };
    // Worked out before any key goes down, so it describes the chord that `wrong` was made from,
    // whatever target() returns later.
    const std::string mistake = describe_mistake(
        check_answer(*mode.target(), wrong), *mode.target(), NoteSpelling{}, MistakeText::Screen);
    for (int note : wrong)
        mode.noteOn(note);
    now += SETTLE_MS; // judged once the chord has settled
    mode.tick();
    const DrawList wrong_frame = mode.render(48);
    // The wrong chord is let go first; otherwise its moved note would still sound under the right
    // one and spoil the answer.
    for (int note : wrong)
        mode.noteOff(note);
    for (int note : right)
        mode.noteOn(note);
    // The second chord has to settle as well, counted from its own key presses.
    now += SETTLE_MS;
    mode.tick();
    const DrawList right_frame = mode.render(48); // keys still down: the answer is shown
    console.reset();

    const DrawCommand* wrong_line = line_at(wrong_frame, 112);
    ASSERT_NE(wrong_line, nullptr);
    EXPECT_EQ(wrong_line->text, "× " + mistake);
    EXPECT_EQ(wrong_line->color, COLOUR_SAFE_PALETTE.wrong);
    const DrawCommand* right_line = line_at(right_frame, 112);
    ASSERT_NE(right_line, nullptr);
    // Finding the text at position 0 means the line starts with it; what follows is left open.
    EXPECT_EQ(right_line->text.rfind("√ DOBRZE! ", 0), 0u) << right_line->text;
    EXPECT_EQ(right_line->color, COLOUR_SAFE_PALETTE.right);

    // Posted without a mark: the × expected below is added when the notice is drawn, as the safe
    // palette is still active.
    post_notice(NoticeKind::Failure, "Nie udalo sie");
    DrawList notice;
    add_notice(notice, 1);
    ASSERT_EQ(notice.size(), 2u);
    EXPECT_EQ(notice[1].text, "× Nie udalo sie");
    EXPECT_EQ(notice[1].color, COLOUR_SAFE_PALETTE.failure);
}

} // namespace
