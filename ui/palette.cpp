// The active palette.
#include "ui/palette.hpp"

namespace {
PaletteKind active_kind = PaletteKind::Standard; // main thread only
}

const ScreenPalette& screen_palette(PaletteKind kind) {
    // Any kind but ColourSafe gets the standard palette.
    return kind == PaletteKind::ColourSafe ? COLOUR_SAFE_PALETTE : STANDARD_PALETTE;
}

PaletteKind active_palette_kind() {
    return active_kind;
}

const ScreenPalette& active_palette() {
    return screen_palette(active_kind);
}

void set_active_palette(PaletteKind kind) {
    // Affects later active_palette() calls; a reference taken earlier still points at the previous
    // palette.
    active_kind = kind;
}
