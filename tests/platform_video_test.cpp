// The renderer choice: a GPU is a DRM render node.
#include "app/staff_view.hpp"
#include "platform/video.hpp"
#include "tests/test_support.hpp"
#include "ui/draw_list.hpp"

#include <gtest/gtest.h>

TEST(PlatformVideo, AGpuIsARenderNode) {
    const ScratchDir dir;
    const std::string dri = dir.folder("dri");
    EXPECT_FALSE(has_render_node(dri)) << "empty";
    write_bytes(dri + "card0", "");
    EXPECT_FALSE(has_render_node(dri)) << "a display card alone renders nothing by itself";
    write_bytes(dri + "renderD128", "");
    EXPECT_TRUE(has_render_node(dri));
    EXPECT_FALSE(has_render_node(dir.path().string() + "/missing"));
}

// The fonts as the staff's layout counts them: the glyphs it draws, with the ink its table
// gives, and the main font's lines no wider than it reckons.
class PlatformFonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override { TTF_Quit(); }
};

TEST_F(PlatformFonts, MusicFontHasEveryStaffGlyphWithTheInkTheLayoutAssumes) {
    const std::string path = music_font_path();
    ASSERT_FALSE(path.empty()) << "fonts-oflb-euterpe is not installed (scripts/setup.sh)";
    // At 2048 pixels to the em a pixel is one of the font's units. FreeType boxes a curve by its
    // control points, a few units past the ink of the brace's curves.
    const FontPtr font(TTF_OpenFont(path.c_str(), 2048));
    ASSERT_NE(font, nullptr) << TTF_GetError();
    for (char32_t glyph : {GLYPH_G_CLEF, GLYPH_F_CLEF, GLYPH_WHOLE_NOTE, GLYPH_SHARP, GLYPH_FLAT,
                           GLYPH_NATURAL, GLYPH_DOUBLE_SHARP, GLYPH_DOUBLE_FLAT, GLYPH_BRACE}) {
        SCOPED_TRACE(static_cast<unsigned>(glyph));
        ASSERT_NE(TTF_GlyphIsProvided32(font.get(), glyph), 0);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        ASSERT_EQ(TTF_GlyphMetrics32(font.get(), glyph, &minx, &maxx, &miny, &maxy, &advance), 0);
        const GlyphInk ink = *glyph_ink(glyph);
        EXPECT_NEAR(minx, ink.left, 8);
        EXPECT_NEAR(maxx, ink.right, 8);
        EXPECT_NEAR(miny, ink.bottom, 8);
        EXPECT_NEAR(maxy, ink.top, 8);
    }
}

TEST_F(PlatformFonts, MainFontLinesAreNoWiderThanTheLayoutCounts) {
    const FontPtr font = open_program_font(font_search_paths(nullptr), 24);
    ASSERT_NE(font, nullptr);
    for (const char* line : {"Klawiatura komputera: C-1 (strzalki <- -> zmieniają oktawe)",
                             "AKORD: Nieznany akord / Zlozone brzmienie",
                             "NUTY: C#0 A#0 F#1 D#2 C#3 A#3 F#4 D#5 C#6 A#6 F#7 D#8 ",
                             "- Odtwarzanie (pauza): 999:00.000"}) {
        int w = 0;
        int h = 0;
        ASSERT_EQ(TTF_SizeUTF8(font.get(), line, &w, &h), 0);
        EXPECT_LE(static_cast<float>(w), main_font_text_width(line)) << line;
        EXPECT_LE(h, 28) << line;
    }
}

// SDL falls back to a driver that shows nothing when the X server does not answer; only a user
// who named that driver gets it.
TEST(PlatformVideo, DriversThatShowNothingOnlyWhenChosen) {
    struct Case {
        const char* driver;
        const char* chosen;
        bool usable;
    };
    const Case cases[] = {
        {"x11", nullptr, true},
        {"wayland", "x11", true},
        {"offscreen", nullptr, false},
        {"dummy", nullptr, false},
        {"offscreen", "x11", false},
        {"offscreen", "offscreen", true},
        {"dummy", "DUMMY", true},
        {"offscreen", "wayland,offscreen", true},
        {"offscreen", "offscreenx", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_driver_usable(c.driver, c.chosen), c.usable)
            << (c.driver ? c.driver : "(none)") << " / " << (c.chosen ? c.chosen : "(unset)");
    EXPECT_EQ(unusable_video_driver_line("offscreen", ":9"),
              "Nie mozna otworzyc okna: ekran DISPLAY=:9 nie odpowiada, a sterownik \"offscreen\" "
              "niczego nie pokazuje (wybierz go w SDL_VIDEODRIVER, jesli o to chodzi).");
}

// The screens lay texts out with text_width; it must agree with the program font as SDL_ttf
// draws it, Polish letters and dashes included.
TEST(PlatformVideo, TextWidthsAgreeWithTheProgramFont) {
    ASSERT_EQ(TTF_Init(), 0);
    const struct {
        DrawFont font;
        int points;
    } sizes[] = {{DrawFont::Main, 24}, {DrawFont::Button, 14}, {DrawFont::Small, 16}};
    for (const auto& size : sizes) {
        const FontPtr font = open_program_font(font_search_paths(nullptr), size.points);
        ASSERT_NE(font, nullptr) << "the program font must be installed";
        for (const char* text :
             {"Najsłabsze:", "Trafność (słupki), mediana czasu (linia, do 9.9 s)",
              "Klawiatura komputera: C4–B5", "ŻÓŁĆ ąę °7 ø Δ7", "Fis7/Ais 100%"}) {
            int w = 0;
            int h = 0;
            ASSERT_EQ(TTF_SizeUTF8(font.get(), text, &w, &h), 0);
            EXPECT_GE(text_width(text, size.font), static_cast<float>(w)) << text;
            EXPECT_LE(text_width(text, size.font), static_cast<float>(w) + FONT_OVERHANG) << text;
            EXPECT_GE(FONT_HEIGHT[static_cast<int>(size.font)], static_cast<float>(h)) << text;
        }
    }
    TTF_Quit();
}
