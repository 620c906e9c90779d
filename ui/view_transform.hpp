// Where the fixed 1170 x 480 layout of the screens lands in a window of any size: one scale and
// one offset, the same for drawing and for mapping clicks back. Pure; any thread.
#pragma once

inline constexpr int LAYOUT_WIDTH = 1170;
inline constexpr int LAYOUT_HEIGHT = 480;

struct ViewPoint {
    float x, y;
    friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct PixelRect {
    int x, y, w, h;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct ViewTransform {
    float scale = 1.0f;
    int offset_x = 0; // whole pixels, so scale 1 in any window draws on the layout's own pixels
    int offset_y = 0;
    friend bool operator==(const ViewTransform&, const ViewTransform&) = default;
};

// The largest scale at which the layout fits in `width` x `height` output pixels, centred: bars
// at the sides (or above and below) where the window's shape differs from the layout's.
ViewTransform fit_layout(int width, int height);

ViewPoint to_screen(const ViewTransform& view, float x, float y);
// The inverse of to_screen: a click at output pixel (x, y) in layout coordinates. Points in the
// bars land outside 0..1170 x 0..480.
ViewPoint to_layout(const ViewTransform& view, float x, float y);

// A layout rectangle on the screen with each edge rounded to a whole pixel, so rectangles that
// touch in the layout touch on the screen and equal gaps stay equal.
PixelRect to_screen_rect(const ViewTransform& view, float x, float y, float w, float h);

// The width of a one-pixel layout line at this scale, in whole pixels (at least 1).
int line_width(const ViewTransform& view);

// A font of `points` drawn at the scale, so text is rendered at its final size instead of
// stretched (at least 1 point).
int scaled_points(int points, float scale);
