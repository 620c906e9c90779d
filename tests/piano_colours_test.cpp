// The main screen's piano key by key: where each of its 48 keys lies, and the colour it takes
// plain, lit by a held note and hinted by the practice mode, in both palettes.
#include "app/main_view.hpp"
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

enum class KeyKind { White, Black };
constexpr KeyKind WHITE = KeyKind::White;
constexpr KeyKind BLACK = KeyKind::Black;

struct Key {
    int note;
    KeyKind kind;
    float x; // every key's top is at y 230
};

// White keys 38 x 220 pixels, 40 apart; a black key 24 x 130, 27 pixels right of the white key
// below it.
const Key KEYS[] = {
    {48, WHITE, 26},   // C3
    {49, BLACK, 53},   // C#3
    {50, WHITE, 66},   // D3
    {51, BLACK, 93},   // D#3
    {52, WHITE, 106},  // E3
    {53, WHITE, 146},  // F3
    {54, BLACK, 173},  // F#3
    {55, WHITE, 186},  // G3
    {56, BLACK, 213},  // G#3
    {57, WHITE, 226},  // A3
    {58, BLACK, 253},  // A#3
    {59, WHITE, 266},  // B3
    {60, WHITE, 306},  // C4
    {61, BLACK, 333},  // C#4
    {62, WHITE, 346},  // D4
    {63, BLACK, 373},  // D#4
    {64, WHITE, 386},  // E4
    {65, WHITE, 426},  // F4
    {66, BLACK, 453},  // F#4
    {67, WHITE, 466},  // G4
    {68, BLACK, 493},  // G#4
    {69, WHITE, 506},  // A4
    {70, BLACK, 533},  // A#4
    {71, WHITE, 546},  // B4
    {72, WHITE, 586},  // C5
    {73, BLACK, 613},  // C#5
    {74, WHITE, 626},  // D5
    {75, BLACK, 653},  // D#5
    {76, WHITE, 666},  // E5
    {77, WHITE, 706},  // F5
    {78, BLACK, 733},  // F#5
    {79, WHITE, 746},  // G5
    {80, BLACK, 773},  // G#5
    {81, WHITE, 786},  // A5
    {82, BLACK, 813},  // A#5
    {83, WHITE, 826},  // B5
    {84, WHITE, 866},  // C6
    {85, BLACK, 893},  // C#6
    {86, WHITE, 906},  // D6
    {87, BLACK, 933},  // D#6
    {88, WHITE, 946},  // E6
    {89, WHITE, 986},  // F6
    {90, BLACK, 1013}, // F#6
    {91, WHITE, 1026}, // G6
    {92, BLACK, 1053}, // G#6
    {93, WHITE, 1066}, // A6
    {94, BLACK, 1093}, // A#6
    {95, WHITE, 1106}, // B6
};

struct KeyColours {
    DrawColor plain, lit, hint;
};

struct PaletteCase {
    const char* name;
    PaletteKind kind;
    KeyColours white, black;
};

const PaletteCase PALETTES[] = {
    {"standard",
     PaletteKind::Standard,
     {{245, 245, 245, 255}, {46, 204, 113, 255}, {120, 170, 255, 255}},
     {{15, 15, 15, 255}, {39, 174, 96, 255}, {52, 101, 200, 255}}},
    {"colour-safe",
     PaletteKind::ColourSafe,
     {{245, 245, 245, 255}, {0, 114, 178, 255}, {230, 159, 0, 255}},
     {{15, 15, 15, 255}, {86, 180, 233, 255}, {213, 94, 0, 255}}},
};

struct ScopedPalette {
    explicit ScopedPalette(PaletteKind kind) { set_active_palette(kind); }
    ~ScopedPalette() { set_active_palette(PaletteKind::Standard); }
    ScopedPalette(const ScopedPalette&) = delete;
    ScopedPalette& operator=(const ScopedPalette&) = delete;
};

// The commands of `list` that draw `key`: its fill and its frame, in the key's exact rectangle.
std::vector<DrawCommand> commands_of(const DrawList& list, const Key& key) {
    const float w = key.kind == WHITE ? 38.0f : 24.0f;
    const float h = key.kind == WHITE ? 220.0f : 130.0f;
    std::vector<DrawCommand> found;
    for (const DrawCommand& c : list)
        if (c.x == key.x && c.y == 230.0f && c.x2 == w && c.y2 == h)
            found.push_back(c);
    return found;
}

// Each key drawn once, filled in `colour_of(key)` and framed in black.
template <class ColourOf> void expect_keys(const DrawList& list, ColourOf colour_of) {
    for (const Key& key : KEYS) {
        SCOPED_TRACE(testing::Message() << "note " << key.note);
        const std::vector<DrawCommand> found = commands_of(list, key);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].kind, DrawCommand::Kind::FillRect);
        EXPECT_EQ(found[0].color, colour_of(key));
        EXPECT_EQ(found[1].kind, DrawCommand::Kind::FrameRect);
        EXPECT_EQ(found[1].color, (DrawColor{0, 0, 0, 255}));
    }
}

TEST(PianoColours, EveryKeyPlainLitAndHinted) {
    for (const PaletteCase& palette : PALETTES) {
        SCOPED_TRACE(palette.name);
        const ScopedPalette scoped(palette.kind);
        const auto colours = [&palette](const Key& key) -> const KeyColours& {
            return key.kind == WHITE ? palette.white : palette.black;
        };

        DrawList list;
        add_piano(list, {}, {});
        expect_keys(list, [&](const Key& key) { return colours(key).plain; });

        for (const Key& lit : KEYS) {
            const std::set<int> one{lit.note};
            struct State {
                const char* what;
                std::set<int> lit, hint;
                DrawColor KeyColours::*colour;
            };
            const State states[] = {
                {"lit", one, {}, &KeyColours::lit},
                {"hinted", {}, one, &KeyColours::hint},
                {"lit and hinted: lit wins", one, one, &KeyColours::lit},
            };
            for (const State& state : states) {
                SCOPED_TRACE(testing::Message() << state.what << " note " << lit.note);
                list.clear();
                add_piano(list, state.lit, state.hint);
                // Only that key changes colour.
                expect_keys(list, [&](const Key& key) {
                    return key.note == lit.note ? colours(key).*state.colour : colours(key).plain;
                });
            }
        }
    }
}

// A chord held while the practice mode hints another that shares a key with it.
TEST(PianoColours, AChordLitBesideAHint) {
    DrawList list;
    add_piano(list, {60, 61, 64, 67}, {61, 62, 66, 95});
    const std::map<int, DrawColor> changed = {
        {60, {46, 204, 113, 255}},  // C4 lit
        {61, {39, 174, 96, 255}},   // C#4 lit and hinted: lit
        {62, {120, 170, 255, 255}}, // D4 hinted
        {64, {46, 204, 113, 255}},  // E4 lit
        {66, {52, 101, 200, 255}},  // F#4 hinted
        {67, {46, 204, 113, 255}},  // G4 lit
        {95, {120, 170, 255, 255}}, // B6, the highest key, hinted
    };
    expect_keys(list, [&](const Key& key) {
        const auto it = changed.find(key.note);
        if (it != changed.end())
            return it->second;
        return key.kind == WHITE ? DrawColor{245, 245, 245, 255} : DrawColor{15, 15, 15, 255};
    });
}

} // namespace
