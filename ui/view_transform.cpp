// The layout-to-window mapping.
#include "ui/view_transform.hpp"

#include <algorithm>
#include <cmath>

ViewTransform fit_layout(int width, int height) {
    // An empty window gets the identity transform, so the scale stays above zero and to_layout can
    // divide by it.
    if (width <= 0 || height <= 0)
        return {};
    // The tighter side decides: 2340 x 1000 gives min(2, 2.083) = 2, leaving 40 spare rows and
    // offset_y 20.
    const float scale = std::min(static_cast<float>(width) / LAYOUT_WIDTH,
                                 static_cast<float>(height) / LAYOUT_HEIGHT);
    ViewTransform view;
    view.scale = scale;
    // The 0.001 keeps float error just below a whole number from costing a pixel when floored.
    view.offset_x = static_cast<int>(std::floor((width - LAYOUT_WIDTH * scale) / 2.0f + 0.001f));
    view.offset_y = static_cast<int>(std::floor((height - LAYOUT_HEIGHT * scale) / 2.0f + 0.001f));
    return view;
}

ViewPoint to_screen(const ViewTransform& view, float x, float y) {
    return {static_cast<float>(view.offset_x) + x * view.scale,
            static_cast<float>(view.offset_y) + y * view.scale};
}

ViewPoint to_layout(const ViewTransform& view, float x, float y) {
    return {(x - static_cast<float>(view.offset_x)) / view.scale,
            (y - static_cast<float>(view.offset_y)) / view.scale};
}

PixelRect to_screen_rect(const ViewTransform& view, float x, float y, float w, float h) {
    const ViewPoint a = to_screen(view, x, y);
    // Rounds the far edge, not the width: at scale 1.5 with no offset, x 1 to 2 becomes 2 to 3,
    // and its neighbour starts at 3.
    const ViewPoint b = to_screen(view, x + w, y + h);
    const int left = static_cast<int>(std::lround(a.x));
    const int top = static_cast<int>(std::lround(a.y));
    return {left, top, static_cast<int>(std::lround(b.x)) - left,
            static_cast<int>(std::lround(b.y)) - top};
}

int line_width(const ViewTransform& view) {
    // Below scale 0.5 rounding gives 0, which would make the line vanish.
    return std::max(1, static_cast<int>(std::lround(view.scale)));
}

int scaled_points(int points, float scale) {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(points) * scale)));
}
