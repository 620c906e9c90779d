// The renderer choice: a GPU is a DRM render node.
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
