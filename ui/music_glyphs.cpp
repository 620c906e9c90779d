/*
 * Looks up a glyph's ink box in a fixed table, in font units; a code point outside the table gives
 * nullopt.
 */
#include "ui/music_glyphs.hpp"

std::optional<GlyphInk> glyph_ink(char32_t glyph) {
    // Measured on Euterpe 1.1 (fonts-oflb-euterpe).
    switch (glyph) {
    // Negative bottom: the ink reaches 749 units below the baseline, so it is 2169 + 749 = 2918
    // units tall, more than one em.
    case GLYPH_G_CLEF:
        return GlyphInk{184, -749, 1164, 2169};
    case GLYPH_F_CLEF:
        return GlyphInk{144, 313, 1434, 1625};
    case GLYPH_WHOLE_NOTE:
        return GlyphInk{201, 0, 875, 444};
    case GLYPH_SHARP:
        return GlyphInk{200, -380, 580, 824};
    case GLYPH_FLAT:
        return GlyphInk{200, -40, 580, 993};
    case GLYPH_NATURAL:
        return GlyphInk{200, -371, 580, 815};
    case GLYPH_DOUBLE_SHARP:
        return GlyphInk{200, 0, 644, 444};
    case GLYPH_DOUBLE_FLAT:
        return GlyphInk{200, -40, 900, 993};
    case GLYPH_BRACE:
        return GlyphInk{140, -54, 462, 1692};
    default:
        return std::nullopt;
    }
}
