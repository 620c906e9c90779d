#include "app/buttons.hpp"
#include "app/main_view.hpp"
#include "app/staff_view.hpp"
#include "recorder/recorder.hpp"
#include "theory/theory.hpp"
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float HEAD_MIDDLE = 222.0f; // units above a head's baseline

struct Head {
    float x; // ink left
    float y; // middle
    friend bool operator==(const Head&, const Head&) = default;
};

std::ostream& operator<<(std::ostream& out, const Head& head) {
    return out << "(" << head.x << ", " << head.y << ")";
}

float ink_left(const DrawCommand& c) {
    return c.x + static_cast<float>(glyph_ink(glyph_of(c.text))->left) * c.x2 / 2048.0f;
}

float middle(const DrawCommand& c) {
    return c.y - HEAD_MIDDLE * c.x2 / 2048.0f;
}

// The glyphs drawn right of the key signature, rounded to tenths of a pixel.
std::vector<std::pair<char32_t, Head>> chord_glyphs(const DrawList& list) {
    std::vector<std::pair<char32_t, Head>> glyphs;
    for (const DrawCommand& c : list) {
        if (c.kind != DrawCommand::Kind::Glyph || ink_left(c) < 1000.0f)
            continue;
        glyphs.push_back({glyph_of(c.text),
                          {std::round(ink_left(c) * 10) / 10, std::round(middle(c) * 10) / 10}});
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.y, a.second.x) <
               std::tie(b.first, b.second.y, b.second.x);
    });
    return glyphs;
}

DrawList staff_of(const std::set<int>& notes, const std::optional<MusicalKey>& key) {
    DrawList list;
    add_grand_staff(list, spell_held_notes(notes, key), key ? key->accidentals : 0);
    return list;
}

bool overlaps(const LayoutBox& a, const LayoutBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string describe(const LayoutBox& box) {
    return std::to_string(box.left) + "," + std::to_string(box.top) + " - " +
           std::to_string(box.right) + "," + std::to_string(box.bottom);
}

} // namespace

TEST(StaffView, HeadsLedgerLinesAndAccidentalsWhereTheyAreWritten) {
    const float head =
        static_cast<float>(glyph_ink(GLYPH_WHOLE_NOTE)->right - glyph_ink(GLYPH_WHOLE_NOTE)->left) *
        music_em() / 2048.0f;
    const float beside = std::round((NOTE_HEAD_X + head - 1.0f) * 10) / 10;
    const auto key = [](const char* name) { return parse_key(name); };
    // Treble: bottom line E4 at y 120; bass: bottom line G2 at 184; 4 pixels a position.
    struct Case {
        std::set<int> notes;
        std::optional<MusicalKey> key;
        std::vector<std::pair<char32_t, Head>> glyphs; // sorted by glyph, then y
    };
    const Case cases[] = {
        // C major: C4 on its ledger line over the bass, E4 and G4 on the treble's lines.
        {{60, 64, 67},
         std::nullopt,
         {{GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 112}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 120}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 144}}}},
        // D major: F#4 in the first space with its sharp.
        {{62, 66, 69},
         std::nullopt,
         {{GLYPH_SHARP, {NOTE_HEAD_X - 3 - 7.6f, 116}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 108}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 116}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 124}}}},
        // Eb major in Es-dur: the signature carries the flats, no accidental by the heads.
        {{51, 63, 67, 70},
         key("Es-dur"),
         {{GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 104}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 112}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 120}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 164}}}},
        // E7 in C-dur: G# by its letter above E.
        {{64, 68, 71, 74},
         key("C-dur"),
         {{GLYPH_SHARP, {NOTE_HEAD_X - 3 - 7.6f, 112}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 96}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 104}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 112}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 120}}}},
        // G major in F-dur: the B a natural.
        {{67, 71, 74},
         key("F-dur"),
         {{GLYPH_NATURAL, {NOTE_HEAD_X - 3 - 7.6f, 104}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 96}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 104}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 112}}}},
        // A cluster D4 E4 F4: the middle head beside the others.
        {{62, 64, 65},
         key("C-dur"),
         {{GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 116}},
          {GLYPH_WHOLE_NOTE, {beside, 120}},
          {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 124}}}},
        // Two bass notes a second apart: A2 and B2.
        {{45, 47},
         std::nullopt,
         {{GLYPH_WHOLE_NOTE, {beside, 176}}, {GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 180}}}},
        // B6, the piano's top, an octave down under 8va: B5 in the space over one ledger line.
        {{95}, std::nullopt, {{GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 76}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.notes));
        const DrawList list = staff_of(c.notes, c.key);
        EXPECT_EQ(chord_glyphs(list), c.glyphs);
    }

    // The ledger lines: middle C's across its head, B5's (A5) with the 8va sign.
    const auto has_line = [](const DrawList& list, float y, float left, float right) {
        return std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::Line && c.y == y && c.y2 == y && c.x <= left &&
                   c.x2 >= right;
        });
    };
    const DrawList c_major = staff_of({60, 64, 67}, std::nullopt);
    EXPECT_TRUE(has_line(c_major, 144, NOTE_HEAD_X, NOTE_HEAD_X + head));
    EXPECT_FALSE(has_line(c_major, 128, NOTE_HEAD_X, NOTE_HEAD_X + head));
    const DrawList high = staff_of({95}, std::nullopt);
    EXPECT_TRUE(has_line(high, 80, NOTE_HEAD_X, NOTE_HEAD_X + head));
    EXPECT_FALSE(has_line(high, 72, NOTE_HEAD_X, NOTE_HEAD_X + head));
    EXPECT_TRUE(std::any_of(high.begin(), high.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Text && c.text == "8va";
    }));
}

TEST(StaffView, KeySignatureAtBothClefs) {
    const DrawList list = staff_of({}, parse_key("Es-dur"));
    std::vector<std::pair<char32_t, Head>> marks;
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::Glyph &&
            (glyph_of(c.text) == GLYPH_FLAT || glyph_of(c.text) == GLYPH_SHARP))
            marks.push_back({glyph_of(c.text), {std::round(ink_left(c)), middle(c)}});
    // Bb, Eb, Ab: on the treble's middle line, fourth space, second space; a line lower on the
    // bass.
    const std::vector<std::pair<char32_t, Head>> expected = {
        {GLYPH_FLAT, {936, 104}}, {GLYPH_FLAT, {945, 92}},  {GLYPH_FLAT, {954, 108}},
        {GLYPH_FLAT, {936, 176}}, {GLYPH_FLAT, {945, 164}}, {GLYPH_FLAT, {954, 180}},
    };
    EXPECT_EQ(marks, expected);
}

TEST(StaffView, HeldNotesSpelledAsTheirChord) {
    struct Case {
        std::set<int> notes;
        const char* key;
        std::vector<WrittenNote> written;
    };
    const Case cases[] = {
        {{60, 64, 67}, "C-dur", {{60, 0, 0}, {64, 2, 0}, {67, 4, 0}}},
        {{63, 67, 70}, "Es-dur", {{63, 2, -1}, {67, 4, 0}, {70, 6, -1}}},
        {{64, 68, 71, 74}, "C-dur", {{64, 2, 0}, {68, 4, 1}, {71, 6, 0}, {74, 1, 0}}},
        {{49, 65, 68}, "As-dur", {{49, 1, -1}, {65, 3, 0}, {68, 5, -1}}},
        {{63}, "C-dur", {{63, 2, -1}}}, // alone: the spelling nearer the key
    };
    for (const Case& c : cases)
        EXPECT_EQ(spell_held_notes(c.notes, parse_key(c.key)), c.written) << c.key;
}

TEST(StaffView, DrillTargetsWrittenInTheirHintVoicing) {
    // Bb7/D in F-dur from C4: D4 in the bass, then F, Ab and Bb above it.
    const PracticeItem bb7{10, practice_type_index("7"), 1};
    const auto f_dur = parse_key("F-dur");
    EXPECT_EQ(write_notes(practice_hint_notes(bb7, 60), practice_chord_tones(bb7, f_dur), f_dur),
              (std::vector<WrittenNote>{{62, 1, 0}, {65, 3, 0}, {68, 5, -1}, {70, 6, -1}}));
    // A progression's chord by its own tones: V in c-moll is G B D with the raised B.
    const auto c_moll = parse_key("c-moll");
    const DiatonicChord five = diatonic_chord(*c_moll, 5, DiatonicSize::Triad);
    EXPECT_EQ(write_notes({55, 59, 62}, five.tones, c_moll),
              (std::vector<WrittenNote>{{55, 4, 0}, {59, 6, 0}, {62, 1, 0}}));
}

TEST(StaffView, KeyFollowsThePracticeSettings) {
    PracticeSettings settings;
    EXPECT_EQ(staff_key(settings), std::nullopt); // all roots: the program's sharps
    settings.roots = "Es-dur";
    EXPECT_EQ(staff_key(settings), parse_key("Es-dur"));
    settings.drill = PROGRESSION_DRILL;
    settings.key = "D-dur";
    EXPECT_EQ(staff_key(settings), parse_key("D-dur"));
}

// The staff at its fullest stays clear of the four lines at their longest, the buttons and the
// piano.
TEST(StaffView, LeavesTheLinesButtonsAndPianoClear) {
    std::string chord;
    const auto longer = [&chord](const std::string& name) {
        if (name.size() > chord.size())
            chord = name;
    };
    longer(identify_chord({60, 61, 62}));
    for (int root = 0; root < 12; ++root) {
        longer(identify_chord({60 + root}));
        for (int other = 1; other < 12; ++other)
            longer(identify_chord({60 + root, 60 + root + other}));
        for (const auto& [intervals, suffix] : CHORD_DICTIONARY)
            for (int bass : intervals) {
                std::set<int> notes{48 + root + bass};
                for (int i : intervals)
                    notes.insert(60 + root + i);
                longer(identify_chord(notes));
            }
    }
    // Twelve notes held, two hands and a pedal's worth, named in octaves 0 to 9.
    std::string notes;
    for (int note : {13, 22, 30, 39, 49, 58, 66, 75, 85, 94, 102, 111})
        notes += get_note_name(note) + " ";
    ASSERT_EQ(notes.size(), 12u * 4u);
    std::string keyboard;
    for (int base = 0; base <= 108; base += 12)
        if (keyboard_line(base).size() > keyboard.size())
            keyboard = keyboard_line(base);
    const std::string status = format_status_line({"-", "Odtwarzanie (pauza)", 999u * 60000u});

    const MainScreenLines longest{"AKORD: " + chord, "NUTY: " + notes, keyboard, status};
    EXPECT_TRUE(staff_has_room(longest));
    // Two notes more, and the notes line would reach the brace: the staff steps aside.
    MainScreenLines crowded = longest;
    crowded.notes += "C#9 D#9 ";
    EXPECT_FALSE(staff_has_room(crowded));
    DrawList lines;
    add_main_lines(lines, longest);
    std::vector<LayoutBox> taken;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        DrawList one{lines[i]};
        taken.push_back(layout_box(one));
    }
    for (const TopButton& button : top_buttons) // with the frame of an active mode
        taken.push_back({button.rect.x - 2, button.rect.y - 2, button.rect.x + button.rect.w + 2,
                         button.rect.y + button.rect.h + 2});
    DrawList piano;
    add_piano(piano, {});
    taken.push_back(layout_box(piano));

    // Sharps and flats in every column, clusters, the ottava signs and the farthest notes.
    const std::vector<std::vector<WrittenNote>> fullest = {
        {{21, 5, 0},
         {23, 6, 0},
         {35, 6, 0},
         {39, 1, 1},
         {38, 2, -2},
         {42, 3, 1},
         {42, 4, -1},
         {60, 0, 0},
         {61, 0, 1},
         {62, 1, 0},
         {63, 1, 1},
         {64, 3, -1},
         {88, 2, 0},
         {90, 3, 1},
         {91, 5, -2},
         {127, 4, 0}},
        {{26, 1, 0},
         {28, 2, 0},
         {55, 4, 0},
         {57, 5, 0},
         {59, 0, -1},
         {84, 0, 0},
         {86, 1, 0},
         {87, 1, 1},
         {88, 2, 0}},
        {{0, 0, 0}, {108, 0, 0}},
    };
    for (int accidentals : {7, -7, 0})
        for (const auto& chord_notes : fullest) {
            for (const WrittenNote& note : chord_notes)
                ASSERT_TRUE(diatonic_step(note)) << note.midi;
            DrawList staff;
            add_grand_staff(staff, chord_notes, accidentals);
            const LayoutBox box = layout_box(staff);
            EXPECT_GE(box.left, 0);
            EXPECT_LE(box.right, 1170);
            for (const LayoutBox& other : taken)
                EXPECT_FALSE(overlaps(box, other))
                    << "staff " << describe(box) << " over " << describe(other);
        }
}

namespace {

// What a reader reads off the drawn staff: each head's pitch from its clef, line or space, the
// accidental before it (the accidentals of one line or space paired with its heads left to
// right) or else the signature, and the octave sign of its staff. Nothing when a line or space
// holds heads that its accidentals cannot tell apart (D and D# with one sharp).
std::optional<std::multiset<int>> read_staff(const DrawList& list, int accidentals) {
    static constexpr int LETTER_PITCH[] = {0, 2, 4, 5, 7, 9, 11};
    struct Mark {
        float x;
        int alter; // 9 for a head
    };
    // Clef (0 treble, 1 bass) and position -> heads and accidentals.
    std::map<std::pair<int, int>, std::vector<Mark>> places;
    int octaves[2] = {0, 0};
    for (const DrawCommand& c : list) {
        if (c.kind == DrawCommand::Kind::Text && c.font == DrawFont::Small) {
            const int interval = std::stoi(c.text);
            octaves[c.y < 136 ? 0 : 1] = (interval - 1) / 7;
        }
        if (c.kind != DrawCommand::Kind::Glyph || !(c.color == PALETTE_WHITE))
            continue;
        const char32_t glyph = glyph_of(c.text);
        const float y = middle(c);
        const int clef = y < 140 ? 0 : 1;
        const int position =
            static_cast<int>(std::lround(((clef == 0 ? 120.0f : 184.0f) - y) / 4.0f));
        const int alter = glyph == GLYPH_WHOLE_NOTE     ? 9
                          : glyph == GLYPH_SHARP        ? 1
                          : glyph == GLYPH_FLAT         ? -1
                          : glyph == GLYPH_DOUBLE_SHARP ? 2
                          : glyph == GLYPH_DOUBLE_FLAT  ? -2
                          : glyph == GLYPH_NATURAL      ? 0
                                                        : 99;
        if (alter == 99)
            return std::nullopt;
        places[{clef, position}].push_back({ink_left(c), alter});
    }
    std::multiset<int> pitches;
    for (auto& [place, marks] : places) {
        const auto [clef, position] = place;
        std::sort(marks.begin(), marks.end(),
                  [](const Mark& a, const Mark& b) { return a.x < b.x; });
        std::vector<int> heads, signs;
        for (const Mark& mark : marks)
            (mark.alter == 9 ? heads : signs).push_back(mark.alter);
        if (!signs.empty() && signs.size() != heads.size())
            return std::nullopt;
        const int step = position + (clef == 0 ? 2 : -10);
        const int letter = ((step % 7) + 7) % 7;
        const int octave = (step - letter) / 7 + 4;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            const int alter = signs.empty() ? signature_alter(accidentals, letter) : signs[i];
            const int shift = 12 * octaves[clef] * (clef == 0 ? 1 : -1);
            pitches.insert((octave + 1) * 12 + LETTER_PITCH[letter] + alter + shift);
        }
    }
    return pitches;
}

std::optional<std::multiset<int>> drawn_and_read(const std::vector<WrittenNote>& notes,
                                                 int accidentals) {
    DrawList list;
    add_grand_staff(list, notes, accidentals);
    return read_staff(list, accidentals);
}

std::multiset<int> pitches_of(const std::vector<WrittenNote>& notes) {
    std::multiset<int> pitches;
    for (const WrittenNote& note : notes)
        pitches.insert(note.midi);
    return pitches;
}

} // namespace

// Every note of the piano alone, in each of the thirty keys and with none: spelled as the key
// writes it (its scale, a moll key's raised leading tone; other white keys plain, other black
// keys sharp in sharp keys and flat in flat keys), on its clef's line or space, with the
// accidental a textbook shows against the signature, and read back as the pitch it is.
TEST(StaffView, EveryNoteOfThePianoInEveryKey) {
    // Pitch classes C C#/Db D D#/Eb E F F#/Gb G G#/Ab A A#/Bb B as each key writes them.
    const std::pair<const char*, const char*> table[] = {
        {"", "C C# D D# E F F# G G# A A# B"}, // no key: the program's sharps
        {"C-dur", "C C# D Eb E F F# G G# A Bb B"},
        {"G-dur", "C C# D D# E F F# G G# A A# B"},
        {"D-dur", "C C# D D# E F F# G G# A A# B"},
        {"A-dur", "C C# D D# E F F# G G# A A# B"},
        {"E-dur", "C C# D D# E F F# G G# A A# B"},
        {"H-dur", "C C# D D# E F F# G G# A A# B"},
        {"Fis-dur", "C C# D D# E E# F# G G# A A# B"},
        {"Cis-dur", "B# C# D D# E E# F# G G# A A# B"},
        {"F-dur", "C Db D Eb E F Gb G Ab A Bb B"},
        {"B-dur", "C Db D Eb E F Gb G Ab A Bb B"},
        {"Es-dur", "C Db D Eb E F Gb G Ab A Bb B"},
        {"As-dur", "C Db D Eb E F Gb G Ab A Bb B"},
        {"Des-dur", "C Db D Eb E F Gb G Ab A Bb B"},
        {"Ges-dur", "C Db D Eb E F Gb G Ab A Bb Cb"},
        {"Ces-dur", "C Db D Eb Fb F Gb G Ab A Bb Cb"},
        {"a-moll", "C C# D D# E F F# G G# A Bb B"},
        {"e-moll", "C C# D D# E F F# G G# A A# B"},
        {"h-moll", "C C# D D# E F F# G G# A A# B"},
        {"fis-moll", "C C# D D# E E# F# G G# A A# B"},
        {"cis-moll", "B# C# D D# E F F# G G# A A# B"},
        {"gis-moll", "C C# D D# E F F# F## G# A A# B"},
        {"dis-moll", "C C# C## D# E E# F# G G# A A# B"},
        {"ais-moll", "B# C# D D# E E# F# G G# G## A# B"},
        {"d-moll", "C C# D Eb E F Gb G Ab A Bb B"},
        {"g-moll", "C Db D Eb E F F# G Ab A Bb B"},
        {"c-moll", "C Db D Eb E F Gb G Ab A Bb B"},
        {"f-moll", "C Db D Eb E F Gb G Ab A Bb B"},
        {"b-moll", "C Db D Eb E F Gb G Ab A Bb B"},
        {"es-moll", "C Db D Eb E F Gb G Ab A Bb Cb"},
        {"as-moll", "C Db D Eb Fb F Gb G Ab A Bb Cb"},
    };
    const std::string letters = "CDEFGAB";
    constexpr int LETTER_PITCH[] = {0, 2, 4, 5, 7, 9, 11};
    // The signature's letters in the order they are added: sharps F C G D A E B, flats the other
    // way round.
    const std::string sharp_order = "FCGDAEB";
    std::set<std::string> keys_seen;
    for (const auto& [key_text, names] : table) {
        const std::optional<MusicalKey> key =
            *key_text ? parse_key(key_text) : std::optional<MusicalKey>{};
        ASSERT_TRUE(key || !*key_text) << key_text;
        keys_seen.insert(key_text);
        const int accidentals = key ? key->accidentals : 0;
        std::istringstream in(names);
        std::vector<std::string> by_pc(std::istream_iterator<std::string>{in}, {});
        ASSERT_EQ(by_pc.size(), 12u) << key_text;
        for (int midi = 21; midi <= 108; ++midi) {
            const std::string& name = by_pc[static_cast<std::size_t>(midi % 12)];
            const int letter = static_cast<int>(letters.find(name[0]));
            const int alter =
                static_cast<int>(name.size() - 1) * (name.size() > 1 && name[1] == 'b' ? -1 : 1);
            const std::string what = std::string(key_text) + " " + get_note_name(midi) + " " + name;
            const std::vector<WrittenNote> written = spell_held_notes({midi}, key);
            ASSERT_EQ(written, (std::vector<WrittenNote>{{midi, letter, alter}})) << what;
            // The line or space: steps from C4 of the letter's own octave, which B#3 and Cb5 leave.
            const int octave = (midi - alter - LETTER_PITCH[letter]) / 12 - 1;
            const int step = (octave - 4) * 7 + letter;
            const bool bass = midi <= 60;
            EXPECT_EQ(staff_position(*diatonic_step(written[0]), clef_of(midi)),
                      step - (bass ? -10 : 2))
                << what;
            // The accidental: shown where the note leaves the signature.
            const int place = static_cast<int>(
                (accidentals >= 0 ? sharp_order
                                  : std::string(sharp_order.rbegin(), sharp_order.rend()))
                    .find(name[0]));
            const int signature = place < std::abs(accidentals) ? (accidentals > 0 ? 1 : -1) : 0;
            EXPECT_EQ(shown_accidental(written[0], accidentals),
                      alter == signature ? std::optional<int>{} : std::optional<int>{alter})
                << what;
            EXPECT_EQ(drawn_and_read(written, accidentals), std::multiset<int>{midi}) << what;
        }
    }
    EXPECT_EQ(keys_seen.size(), ALL_KEYS.size() + 1);
}

// Whatever spelling the staff is given, up to a triple sharp or flat and with a letter of another
// pitch, in every signature: it writes the pitch itself.
TEST(StaffView, EverySpellingIsDrawnAtItsOwnPitch) {
    int drawn = 0;
    for (int accidentals = -7; accidentals <= 7; ++accidentals)
        for (int midi = 21; midi <= 108; ++midi)
            for (int letter = 0; letter < 7; ++letter)
                for (int alter = -3; alter <= 3; ++alter) {
                    const WrittenNote note{midi, letter, alter};
                    const bool spelled = diatonic_step(note).has_value();
                    if (!spelled && alter != 0)
                        continue; // one wrong-letter spelling per letter is enough
                    EXPECT_EQ(drawn_and_read({note}, accidentals), std::multiset<int>{midi})
                        << midi << " " << letter << " " << alter << " in " << accidentals;
                    ++drawn;
                }
    EXPECT_GT(drawn, 15 * 88 * 6);
}

// Two heads on one line or space spelled differently (D and D#, F# and F in D-dur): each has its
// own sign, the natural too, so the chord reads as written.
TEST(StaffView, HeadsSharingALineEachShowTheirSign) {
    for (int accidentals = -7; accidentals <= 7; ++accidentals)
        for (int letter = 0; letter < 7; ++letter)
            for (int low = -2; low <= 2; ++low)
                for (int high = low + 1; high <= 2; ++high)
                    for (int octave : {2, 4, 5}) {
                        constexpr int LETTER_PITCH[] = {0, 2, 4, 5, 7, 9, 11};
                        const int natural = (octave + 1) * 12 + LETTER_PITCH[letter];
                        const std::vector<WrittenNote> pair = {{natural + low, letter, low},
                                                               {natural + high, letter, high}};
                        EXPECT_EQ(drawn_and_read(pair, accidentals), pitches_of(pair))
                            << letter << " " << low << "/" << high << " octave " << octave << " in "
                            << accidentals;
                    }
    // D4 and D#4: the heads side by side, the natural farther left and the sharp nearer.
    const float head =
        static_cast<float>(glyph_ink(GLYPH_WHOLE_NOTE)->right - glyph_ink(GLYPH_WHOLE_NOTE)->left) *
        music_em() / 2048.0f;
    DrawList list;
    add_grand_staff(list, {{62, 1, 0}, {63, 1, 1}}, 0);
    const auto glyphs = chord_glyphs(list);
    ASSERT_EQ(glyphs.size(), 4u); // sorted natural, sharp, heads
    EXPECT_EQ(glyphs[0].first, GLYPH_NATURAL);
    EXPECT_EQ(glyphs[1].first, GLYPH_SHARP);
    EXPECT_LT(glyphs[0].second.x, glyphs[1].second.x);
    EXPECT_EQ(glyphs[2], (std::pair<char32_t, Head>{GLYPH_WHOLE_NOTE, {NOTE_HEAD_X, 124}}));
    EXPECT_EQ(glyphs[3],
              (std::pair<char32_t, Head>{
                  GLYPH_WHOLE_NOTE, {std::round((NOTE_HEAD_X + head - 1.0f) * 10) / 10, 124}}));
}

// Every target the drills can write on the staff, in its hint voicing from the lowest, the middle
// and the highest octave of the computer keys: each note on the piano, written with its chord's
// own spelling (no respelling needed), and read off the staff as the pitch it sounds.
TEST(StaffView, EveryDrillTargetIsWrittenAtThePitchesItSounds) {
    std::vector<std::string> suffixes;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
        suffixes.emplace_back(type.suffix);
    std::vector<std::string> drills{"wszystkie"};
    drills.insert(drills.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    int written_targets = 0;
    const auto check = [&](const std::set<int>& notes, const std::vector<SpelledNote>& tones,
                           const std::optional<MusicalKey>& key, const std::string& what) {
        const std::vector<WrittenNote> written = write_notes(notes, tones, key);
        std::multiset<int> sounding;
        for (const WrittenNote& note : written) {
            EXPECT_GE(note.midi, 21) << what;
            EXPECT_LE(note.midi, 108) << what;
            EXPECT_TRUE(std::any_of(tones.begin(), tones.end(), [&](const SpelledNote& tone) {
                return tone.letter == note.letter && tone.alter == note.alter;
            })) << what;
            sounding.insert(note.midi);
        }
        EXPECT_EQ(drawn_and_read(written, key ? key->accidentals : 0), sounding) << what;
        ++written_targets;
    };
    for (const std::string& drill : drills) {
        const std::optional<MusicalKey> key = parse_key(drill);
        std::vector<int> roots{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        if (key)
            roots = *key_root_pitch_classes(drill);
        for (const PracticeItem& target : practice_pool(suffixes, roots, true))
            for (int base : {0, 60, 108})
                check(practice_hint_notes(target, base), practice_chord_tones(target, key), key,
                      drill + " " + practice_item_id(target) + " from " + std::to_string(base));
    }
    for (const MusicalKey& key : ALL_KEYS)
        for (const Progression* progression : progressions_for(key.mode))
            for (DiatonicSize size : {DiatonicSize::Triad, DiatonicSize::Seventh})
                for (const DiatonicChord& chord : realize_progression(*progression, key, size)) {
                    std::set<int> notes;
                    for (const SpelledNote& tone : chord.tones)
                        notes.insert(48 + (pitch_class_of(tone) - chord.root_pc + 12) % 12 +
                                     chord.root_pc);
                    check(notes, chord.tones, key, key_name(key) + " " + chord.symbol);
                }
    EXPECT_GT(written_targets, 29 * 7 * 60 * 3);
}

// The wider name beside a chord line that names nothing: after the line's end, before the
// staff's brace; nothing beside a named chord or a set nothing reads.
TEST(WiderChordLine, OnlyBesideAnUnknownChordAndClearOfTheStaff) {
    const std::string unknown = "AKORD: Nieznany akord / Zlozone brzmienie";
    DrawList list;
    add_wider_chord_line(list, unknown, {48, 52, 57, 58});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "czyli C13");
    EXPECT_EQ(list[0].font, DrawFont::Small);
    EXPECT_GE(list[0].x, 20.0f + main_font_text_width(unknown));
    DrawList two;
    add_wider_chord_line(two, unknown, {50, 53, 57, 60, 64, 67});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].text, "czyli Dm11 = Fmaj13/D");
    EXPECT_LE(layout_box(two).right, BRACE_LEFT);
    DrawList none;
    add_wider_chord_line(none, "AKORD: C", {60, 64, 67});
    add_wider_chord_line(none, "AKORD: Am7/C", {60, 64, 67, 69});
    add_wider_chord_line(none, unknown, {60, 61, 62});
    EXPECT_TRUE(none.empty());
}
