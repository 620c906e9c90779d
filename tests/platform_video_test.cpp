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
