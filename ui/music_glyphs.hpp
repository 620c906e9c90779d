// The music font's glyphs that the grand staff draws, and their ink: shared by the staff's layout
// and the painter, which draws lines in their place when the font lacks one. Constants only.
#pragma once

#include <optional>

// The music font's glyphs (Unicode's musical symbols, which Euterpe draws).
inline constexpr char32_t GLYPH_G_CLEF = 0x1D11E;
inline constexpr char32_t GLYPH_F_CLEF = 0x1D122;
inline constexpr char32_t GLYPH_WHOLE_NOTE = 0x1D15D;
inline constexpr char32_t GLYPH_SHARP = 0x266F;
inline constexpr char32_t GLYPH_FLAT = 0x266D;
inline constexpr char32_t GLYPH_NATURAL = 0x266E;
inline constexpr char32_t GLYPH_DOUBLE_SHARP = 0x1D12A;
inline constexpr char32_t GLYPH_DOUBLE_FLAT = 0x1D12B;
inline constexpr char32_t GLYPH_BRACE = 0x1D114;

// The ink of a glyph in the font's units (2048 to the em; y up from the baseline).
struct GlyphInk {
    int left, bottom, right, top;
};
std::optional<GlyphInk> glyph_ink(char32_t glyph);
