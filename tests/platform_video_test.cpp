// The renderer choice: a GPU is a DRM render node.
#include "app/draw_list.hpp"
#include "platform/video.hpp"
#include "tests/test_support.hpp"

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
