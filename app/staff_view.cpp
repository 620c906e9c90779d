// The grand staff as a draw list.
#include "app/staff_view.hpp"

#include "practice/chords.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace {

// Lays out a grand staff as draw commands, from the spelling of held notes to the place of each
// head, ledger line and accidental. write_notes gives each note a letter and alteration;
// add_grand_staff draws the brace, lines and clefs, splits the notes between the staves and has
// add_chord place each half. Heights are staff positions until position_y turns them into layout
// coordinates, and font measures are scaled by unit(). Nothing is kept between calls: the caller's
// draw list collects the result. layout_box measures such a list without drawing it.
constexpr DrawColor STAFF_LINE{150, 150, 150, 255};
constexpr DrawColor STAFF_SIGN{225, 225, 225, 255}; // brace, clefs, key signature
constexpr DrawColor NOTE = PALETTE_WHITE;

constexpr float UNITS_PER_EM = 2048.0f;
// Fixes the scale of the music: music_em picks the size at which these 398 units equal
// STAFF_SPACE, so glyphs and drawn lines agree.
constexpr float FONT_STAFF_SPACE = 398.0f; // units between the lines of the font's staff
constexpr float FONT_LINE_CENTRE = 23.0f;  // the staff's bottom line above the baseline
constexpr float FONT_HEAD_CENTRE = 222.0f; // a head's and an accidental's middle
constexpr float SIGNATURE_X = 936.0f;
constexpr float SIGNATURE_STEP = 9.0f;
constexpr float CLEF_X = STAFF_LEFT + 6.0f;
constexpr float ACCIDENTAL_GAP = 3.0f;
constexpr float ACCIDENTAL_STEP = 10.0f;
constexpr float LEDGER_OVERHANG = 3.0f;
constexpr float OTTAVA_X = 1100.0f;

// Five lines enclose four spaces, and y grows downwards, so the bottom line has the larger y.
float bottom_line(Clef clef) {
    return (clef == Clef::Treble ? TREBLE_TOP_LINE : BASS_TOP_LINE) + 4.0f * STAFF_SPACE;
}

// Position 0 is the bottom line and each step is half a space up: 1 is the first space, 8 the top
// line. Even numbers are lines.
float position_y(int position, Clef clef) {
    return bottom_line(clef) - static_cast<float>(position) * STAFF_SPACE / 2.0f;
}

float unit() {
    return music_em() / UNITS_PER_EM;
}

// A glyph without known ink gets an empty box, so glyph_width gives 0 for it.
GlyphInk ink_of(char32_t glyph) {
    return glyph_ink(glyph).value_or(GlyphInk{0, 0, 0, 0});
}

// The glyph with its ink's left edge at x and its middle (the head's centre) on the position.
void add_centred_glyph(DrawList& list, DrawColor color, char32_t glyph, float ink_left, float y) {
    const float u = unit();
    // Subtracting the ink's left offset puts the visible edge, not the glyph's origin, at
    // ink_left. The baseline goes below y because the head's middle lies 222 units above it, a
    // little over half a space.
    draw_glyph(list, color, ink_left - static_cast<float>(ink_of(glyph).left) * u,
               y + FONT_HEAD_CENTRE * u, music_em(), glyph);
}

// Alterations of -2..2 only: drawable_spelling has written anything wider as another note.
char32_t accidental_glyph(int alter) {
    switch (alter) {
    case 2:
        return GLYPH_DOUBLE_SHARP;
    case 1:
        return GLYPH_SHARP;
    case -1:
        return GLYPH_FLAT;
    case -2:
        return GLYPH_DOUBLE_FLAT;
    default:
        // Reached with 0, a note that needs its natural sign written.
        return GLYPH_NATURAL;
    }
}

// Width of the visible ink, not the font's advance, so that heads and accidentals can be set edge
// to edge.
float glyph_width(char32_t glyph) {
    const GlyphInk ink = ink_of(glyph);
    return static_cast<float>(ink.right - ink.left) * unit();
}

std::string ottava_label(int octaves, Clef clef) {
    // An octave spans eight notes counting both ends, and each further one adds seven: 1 gives
    // "8va" or "8vb", 2 gives "15ma" or "15mb".
    const int interval = 7 * octaves + 1;
    const char* suffix = octaves == 1 ? "v" : "m";
    return std::to_string(interval) + suffix + (clef == Clef::Treble ? "a" : "b");
}

void add_staff_lines(DrawList& list, Clef clef) {
    for (int line = 0; line <= 8; line += 2) {
        const float y = position_y(line, clef);
        draw_line(list, STAFF_LINE, STAFF_LEFT, y, STAFF_RIGHT, y);
    }
}

void add_clef(DrawList& list, Clef clef, int key_accidentals) {
    const char32_t glyph = clef == Clef::Treble ? GLYPH_G_CLEF : GLYPH_F_CLEF;
    const float u = unit();
    // The baseline is set 23 units below the bottom line, so that the font's own staff line would
    // fall on the drawn one.
    draw_glyph(list, STAFF_SIGN, CLEF_X - static_cast<float>(ink_of(glyph).left) * u,
               bottom_line(clef) + FONT_LINE_CENTRE * u, music_em(), glyph);
    float x = SIGNATURE_X;
    for (const SignatureMark& mark : key_signature(key_accidentals, clef)) {
        add_centred_glyph(list, STAFF_SIGN, accidental_glyph(mark.alter), x,
                          position_y(mark.position, clef));
        x += SIGNATURE_STEP;
    }
}

// One staff's notes, sorted from the lowest up.
void add_chord(DrawList& list, Clef clef, std::vector<StaffNote> notes, int key_accidentals) {
    if (notes.empty())
        return;
    std::vector<int> positions;
    for (const StaffNote& note : notes)
        positions.push_back(note.position);
    const int octaves = ottava_octaves(positions, clef, STAFF_LEDGER_LIMIT);
    // Seven positions make an octave. High treble notes are written lower and low bass notes
    // higher: two octaves shift the treble by -14 and the bass by +14.
    const int shift = (clef == Clef::Treble ? -7 : 7) * octaves;
    // The ledger limit bounds each staff on its outer side; TREBLE_LOWEST and BASS_HIGHEST bound
    // the side facing the other staff.
    const int lowest = clef == Clef::Treble ? TREBLE_LOWEST : -STAFF_LEDGER_LIMIT;
    const int highest = clef == Clef::Treble ? 8 + STAFF_LEDGER_LIMIT : BASS_HIGHEST;
    for (StaffNote& note : notes) {
        note.position += shift;
        // The shift moves the whole chord, so a note at its other end may leave the range; it is
        // folded back by whole octaves, which keeps its letter.
        while (note.position > highest)
            note.position -= 7;
        while (note.position < lowest)
            note.position += 7;
    }
    // Folding can change the order. A stable sort keeps notes on the same position, such as a C
    // and a C sharp, in the order they came.
    std::stable_sort(notes.begin(), notes.end(), [](const StaffNote& a, const StaffNote& b) {
        return a.position < b.position;
    });
    // Rebuilt after the sort, because notes, positions, columns and accidentals are all read with
    // the same index below.
    positions.clear();
    for (const StaffNote& note : notes)
        positions.push_back(note.position);
    // Decided where the heads finally stand: a folded note may share a line with another.
    const std::vector<std::optional<int>> accidentals = chord_accidentals(notes, key_accidentals);

    const float head_width = glyph_width(GLYPH_WHOLE_NOTE);
    const std::vector<int> columns = head_columns(positions);
    const auto head_left = [&](std::size_t i) {
        // Neighbouring columns overlap by one unit, so heads on either side meet without a gap.
        return NOTE_HEAD_X + static_cast<float>(columns[i]) * (head_width - 1.0f);
    };

    // Each ledger line as long as the heads that need it.
    std::map<int, std::pair<float, float>> ledgers;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        for (int line : ledger_lines(notes[i].position)) {
            const float left = head_left(i) - LEDGER_OVERHANG;
            const float right = head_left(i) + head_width + LEDGER_OVERHANG;
            // The first head on a ledger line sets its span and later ones only widen it, so heads
            // in two columns share one line instead of drawing it twice.
            auto [it, added] = ledgers.try_emplace(line, left, right);
            it->second = {std::min(it->second.first, left), std::max(it->second.second, right)};
        }
    }
    // Drawn before the heads, which therefore lie on top of the lines.
    for (const auto& [line, span] : ledgers) {
        const float y = position_y(line, clef);
        draw_line(list, STAFF_LINE, span.first, y, span.second, y);
    }

    for (std::size_t i = 0; i < notes.size(); ++i)
        add_centred_glyph(list, NOTE, GLYPH_WHOLE_NOTE, head_left(i),
                          position_y(notes[i].position, clef));

    std::vector<std::size_t> marked; // from the highest head down
    // The index is unsigned: testing before the decrement lets the loop handle 0 and stop without
    // wrapping.
    for (std::size_t i = notes.size(); i-- > 0;)
        if (accidentals[i])
            marked.push_back(i);
    std::vector<int> marked_positions;
    for (std::size_t i : marked)
        marked_positions.push_back(notes[i].position);
    const std::vector<int> accidental_column = accidental_columns(marked_positions);
    for (std::size_t m = 0; m < marked.size(); ++m) {
        const char32_t glyph = accidental_glyph(*accidentals[marked[m]]);
        // Columns run leftwards from the heads: column 0 ends 3 units before NOTE_HEAD_X, column 1
        // ends 13 before it, column 2 ends 23. Signs are aligned by their right edge, so a narrow
        // one keeps the same gap.
        const float right = NOTE_HEAD_X - ACCIDENTAL_GAP -
                            static_cast<float>(accidental_column[m]) * ACCIDENTAL_STEP;
        add_centred_glyph(list, NOTE, glyph, right - glyph_width(glyph),
                          position_y(notes[marked[m]].position, clef));
    }

    if (octaves > 0) {
        // The label goes on the side the notes were moved from: above the treble staff, below the
        // bass.
        const float y = clef == Clef::Treble ? TREBLE_TOP_LINE - 24.0f : bottom_line(clef) + 4.0f;
        draw_text(list, NOTE, OTTAVA_X, y, ottava_label(octaves, clef), DrawFont::Small);
    }
}

} // namespace

float music_em() {
    // One staff space divided by 398 is a unit's size, and 2048 units make the em.
    return STAFF_SPACE * UNITS_PER_EM / FONT_STAFF_SPACE;
}

std::optional<MusicalKey> staff_key(const PracticeSettings& settings) {
    // The progression drill gets its key from practice_key; for other drills the roots setting
    // itself is read as a key.
    if (settings.drill == PROGRESSION_DRILL)
        return practice_key(settings);
    return parse_key(settings.roots);
}

std::vector<WrittenNote> spell_held_notes(const std::set<int>& notes,
                                          const std::optional<MusicalKey>& key) {
    const auto item = practice_chord_of_notes(notes);
    // When the notes form no recognised chord the tones are empty, and write_notes spells each
    // note from the key alone.
    return write_notes(notes, item ? practice_chord_tones(*item, key) : std::vector<SpelledNote>{},
                       key);
}

std::vector<WrittenNote> write_notes(const std::set<int>& notes,
                                     const std::vector<SpelledNote>& tones,
                                     const std::optional<MusicalKey>& key) {
    std::map<int, SpelledNote> by_pitch_class;
    // emplace keeps the first tone of a pitch class, so a later one with the same sound does not
    // replace its spelling.
    for (const SpelledNote& tone : tones)
        by_pitch_class.emplace(pitch_class_of(tone), tone);
    std::vector<WrittenNote> written;
    for (int note : notes) {
        // The second modulo keeps the result in 0..11 for negative numbers too: -1 gives 11.
        const int pc = ((note % 12) + 12) % 12;
        const auto tone = by_pitch_class.find(pc);
        // The chord's spelling comes before the key's and holds in every octave: with E flat among
        // the tones, notes 63 and 75 are both written as E flat.
        const SpelledNote spelled =
            tone != by_pitch_class.end() ? tone->second : spell_pitch_class(pc, key);
        written.push_back(drawable_spelling({note, spelled.letter, spelled.alter}));
    }
    return written;
}

void add_grand_staff(DrawList& list, const std::vector<WrittenNote>& notes, int key_accidentals) {
    const float top = TREBLE_TOP_LINE;
    const float bottom = bottom_line(Clef::Bass);
    const GlyphInk brace = ink_of(GLYPH_BRACE);
    // The brace has a size of its own: its em is chosen so that its ink reaches from the treble's
    // top line to the bass's bottom line. Ink 1024 units tall would need an em twice that height.
    const float brace_em =
        (bottom - top) * UNITS_PER_EM / static_cast<float>(brace.top - brace.bottom);
    const float brace_u = brace_em / UNITS_PER_EM;
    draw_glyph(list, STAFF_SIGN, BRACE_LEFT - static_cast<float>(brace.left) * brace_u,
               bottom + static_cast<float>(brace.bottom) * brace_u, brace_em, GLYPH_BRACE);
    draw_line(list, STAFF_LINE, STAFF_LEFT, top, STAFF_LEFT, bottom);
    add_staff_lines(list, Clef::Treble);
    add_staff_lines(list, Clef::Bass);
    add_clef(list, Clef::Treble, key_accidentals);
    add_clef(list, Clef::Bass, key_accidentals);

    std::vector<StaffNote> treble;
    std::vector<StaffNote> bass;
    std::vector<WrittenNote> sorted;
    for (const WrittenNote& note : notes)
        sorted.push_back(drawable_spelling(note));
    // Sorting by pitch before the split gives add_chord each staff's notes from the lowest up.
    std::sort(sorted.begin(), sorted.end(),
              [](const WrittenNote& a, const WrittenNote& b) { return a.midi < b.midi; });
    for (const WrittenNote& note : sorted) {
        // The staff is chosen by the MIDI number, not the written letter; the position is then
        // counted from that staff's bottom line.
        const Clef clef = clef_of(note.midi);
        const StaffNote placed{staff_position(*diatonic_step(note), clef), note.letter, note.alter};
        (clef == Clef::Treble ? treble : bass).push_back(placed);
    }
    add_chord(list, Clef::Treble, std::move(treble), key_accidentals);
    add_chord(list, Clef::Bass, std::move(bass), key_accidentals);
}

float main_font_text_width(const std::string& text) {
    std::size_t code_points = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so "ę" counts once though it takes two
    // bytes. Each character is taken as about 14.4 wide, so ten give 144.
    for (char c : text)
        code_points += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return static_cast<float>(code_points) * 24.0f * 1229.0f / 2048.0f;
}

bool staff_has_room(const MainScreenLines& lines) {
    // A scratch list, only measured: the lines must end at least 2 units left of the brace.
    DrawList drawn;
    add_main_lines(drawn, lines);
    return layout_box(drawn).right <= BRACE_LEFT - 2.0f;
}

LayoutBox layout_box(const DrawList& list, std::size_t first) {
    // Starts inside out, so the first command sets all four sides. With no command from `first`
    // on, it is returned that way, with right below left.
    LayoutBox box{1e9f, 1e9f, -1e9f, -1e9f};
    const auto take = [&box](float left, float top, float right, float bottom) {
        box.left = std::min(box.left, left);
        box.top = std::min(box.top, top);
        box.right = std::max(box.right, right);
        box.bottom = std::max(box.bottom, bottom);
    };
    for (std::size_t i = first; i < list.size(); ++i) {
        const DrawCommand& c = list[i];
        switch (c.kind) {
        case DrawCommand::Kind::Clear:
            take(0, 0, 1170, 480);
            break;
        case DrawCommand::Kind::Line:
            // A line may run in either direction, so its ends are ordered first; the added 1
            // covers its thickness.
            take(std::min(c.x, c.x2), std::min(c.y, c.y2), std::max(c.x, c.x2) + 1,
                 std::max(c.y, c.y2) + 1);
            break;
        case DrawCommand::Kind::FillRect:
        case DrawCommand::Kind::FrameRect:
        case DrawCommand::Kind::CenterText:
            // For these kinds x2 and y2 are a width and a height, not a second corner as for a
            // line.
            take(c.x, c.y, c.x + c.x2, c.y + c.y2);
            break;
        case DrawCommand::Kind::Text: {
            // Widths are measured for the main font at 24, so the small font scales by 16/24 and
            // the button font by 14/24; a small line is about 18.7 high.
            const float scale = c.font == DrawFont::Main    ? 1.0f
                                : c.font == DrawFont::Small ? 16.0f / 24.0f
                                                            : 14.0f / 24.0f;
            take(c.x, c.y, c.x + main_font_text_width(c.text) * scale, c.y + 28.0f * scale);
            break;
        }
        case DrawCommand::Kind::Glyph: {
            const GlyphInk ink = ink_of(glyph_of(c.text));
            // A glyph command carries its em in x2 and its baseline in y. Ink is measured upwards
            // from the baseline, hence the subtraction for top and bottom.
            const float gu = c.x2 / UNITS_PER_EM;
            take(c.x + static_cast<float>(ink.left) * gu, c.y - static_cast<float>(ink.top) * gu,
                 c.x + static_cast<float>(ink.right) * gu,
                 c.y - static_cast<float>(ink.bottom) * gu);
            break;
        }
        }
    }
    return box;
}
