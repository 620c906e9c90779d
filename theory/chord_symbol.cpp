// The chord-symbol reader: the root, then the symbol's parts read left to right into a chord
// (third, fifths, sixth, seventh, extension, alterations, added tones), then the tones.
#include "theory/chord_symbol.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <tuple>

namespace {

// Semitones of each degree of the major scale above the root, indexed by degree (0 and 8, 10,
// 12 unused, kept as the octave's steps).
constexpr std::array<int, 14> DEGREE_SEMITONES = {0, 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21};

// Folds negative values as well, which a plain remainder would leave negative: -1 gives 11.
int mod12(int value) {
    return ((value % 12) + 12) % 12;
}

// The Unicode signs charts use, turned into the ASCII the reader knows: the triangle and the
// circles into tokens of their own ("^", "o", "@" for the half-diminished circle), the music
// flat and sharp and the minus and dashes into "b", "#", "-".
std::string plain_ascii(std::string_view text) {
    struct Sign {
        std::string_view utf8;
        std::string_view ascii;
    };
    // Each entry is a whole UTF-8 character, so none is the beginning of another and the order of
    // the table does not affect the result.
    static constexpr Sign SIGNS[] = {
        {"\xCE\x94", "^"},     // Δ
        {"\xE2\x88\x86", "^"}, // ∆
        {"\xE2\x96\xB3", "^"}, // △
        {"\xC2\xB0", "o"},     // °
        {"\xE2\x97\x8B", "o"}, // ○
        {"\xC3\xB8", "@"},     // ø
        {"\xC3\x98", "@"},     // Ø
        {"\xE2\x99\xAD", "b"}, // ♭
        {"\xE2\x99\xAF", "#"}, // ♯
        {"\xE2\x88\x92", "-"}, // −
        {"\xE2\x80\x93", "-"}, // –
        {"\xE2\x80\x90", "-"}, // ‐
        {"\xE2\x80\x91", "-"}, // non-breaking hyphen
        {"\xC2\xA0", ""},      // no-break space, dropped
    };
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const Sign& sign : SIGNS) {
            if (text.substr(at).starts_with(sign.utf8)) {
                out += sign.ascii;
                at += sign.utf8.size();
                replaced = true;
                break;
            }
        }
        // Bytes that match no sign are copied one by one. An unlisted character therefore survives
        // intact and makes the parser refuse the symbol later, instead of vanishing from it.
        if (!replaced)
            out += text[at++];
    }
    return out;
}

// The casts matter: isspace is undefined for a negative char, which a byte above 127 can be. The
// result is a view into the caller's buffer and lives no longer than that.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A reading position in text the cursor does not own. Copying it is cheap, so a copy serves for
// looking ahead. `at` must not pass text.size(), because substr throws beyond the end.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at >= text.size(); }
    // Gives '\0' past the end, so callers can compare characters without checking the length
    // first.
    char peek(std::size_t ahead = 0) const {
        return at + ahead < text.size() ? text[at + ahead] : '\0';
    }
    bool next_is(std::string_view word) const { return text.substr(at).starts_with(word); }
    bool eat(std::string_view word) {
        if (!next_is(word))
            return false;
        at += word.size();
        return true;
    }
    // A number of one or two digits (5, 7, 9, 11, 13, 69); -1 when none follows.
    int number() {
        // Stopping at two digits bounds the value at 99. The -1 start tells "no number" from a
        // written 0: for "13" the value goes from -1 to 1 and then to 13.
        int value = -1;
        std::size_t digits = 0;
        while (digits < 2 && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = (value < 0 ? 0 : value * 10) + (peek() - '0');
            ++at;
            ++digits;
        }
        return value;
    }
};

// Letters count from C = 0 to B = 6, the numbering SpelledNote.letter uses here. The '\0' that
// peek gives at the end is not found and yields -1.
constexpr int letter_index(char upper) {
    constexpr std::string_view LETTERS = "CDEFGAB";
    const std::size_t at = LETTERS.find(upper);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// A note name at the cursor. `lower` tells whether it was written in lower case (a Polish minor
// chord). Nothing, with the cursor unmoved, when no note name starts there.
std::optional<SpelledNote> read_note(Cursor& cursor, NoteNaming naming, bool* lower = nullptr) {
    const std::size_t start = cursor.at;
    const char first = cursor.peek();
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(first)));
    if (lower)
        *lower = std::islower(static_cast<unsigned char>(first)) != 0;
    SpelledNote note;
    if (naming == NoteNaming::International || naming == NoteNaming::Solfege) {
        if (naming == NoteNaming::Solfege) {
            // "Sol" before "Si"; the case of the syllable does not matter ("do", "SOL").
            constexpr std::string_view SYLLABLES[] = {"do", "re", "mi", "fa", "sol", "la", "si"};
            const std::string_view rest = cursor.text.substr(cursor.at);
            int found = -1;
            for (int i = 0; i < 7 && found < 0; ++i)
                if (rest.size() >= SYLLABLES[i].size() &&
                    std::equal(SYLLABLES[i].begin(), SYLLABLES[i].end(), rest.begin(),
                               [](char a, char b) {
                                   return a == std::tolower(static_cast<unsigned char>(b));
                               }))
                    found = i;
            if (found < 0)
                return std::nullopt;
            if (lower)
                *lower = false;
            // The syllables stand in the same order as the letters, so the index is already the
            // letter: "do" is 0, "si" is 6.
            note.letter = found;
            cursor.at += SYLLABLES[found].size();
        } else {
            if (letter_index(upper) < 0)
                return std::nullopt;
            note.letter = letter_index(upper);
            ++cursor.at;
        }
        // Takes at most two accidentals, and a flat only while no sharp was read: "F#b5" is F#
        // with "b5" left for the suffix. Accidentals go to the root first, so "Cb5" is a power
        // chord on Cb and the lowered fifth on C has to be written "C(b5)".
        while (std::abs(note.alter) < 2) {
            if (cursor.peek() == '#')
                ++note.alter;
            else if (cursor.peek() == 'b' && note.alter <= 0)
                --note.alter;
            else
                break;
            ++cursor.at;
        }
        return note;
    }
    // The remaining namings call B natural H, while B alone is B flat. B already carries its flat,
    // so the endings below are not tried for it.
    if (upper == 'H') {
        note.letter = 6;
    } else if (upper == 'B') {
        note = {6, -1};
    } else if (letter_index(upper) >= 0) {
        note.letter = letter_index(upper);
    } else {
        return std::nullopt;
    }
    ++cursor.at;
    if (upper != 'B') {
        // Two rounds allow for double accidentals. "Cisis" gains 1 twice; "Eses" loses 1 by the
        // bare "s" and 1 more by "es", ending at -2. The tests on note.alter keep a flat ending
        // from following a sharp.
        for (int steps = 0; steps < 2; ++steps) {
            if (cursor.eat("is") && note.alter >= 0) {
                ++note.alter;
            } else if (note.alter <= 0 && (upper == 'E' || upper == 'A') && cursor.peek() == 's' &&
                       !cursor.next_is("sus")) {
                ++cursor.at; // Es, As
                --note.alter;
            } else if (upper == 'A' && note.alter == -1 && cursor.next_is("as")) {
                cursor.at += 2; // Asas
                --note.alter;
            } else if (note.alter <= 0 && cursor.next_is("es") && !cursor.next_is("esus")) {
                cursor.at += 2;
                --note.alter;
            } else if (cursor.peek() == '#' && note.alter >= 0) {
                ++cursor.at;
                ++note.alter;
            } else {
                break;
            }
        }
    }
    if (cursor.at == start)
        return std::nullopt;
    return note;
}

enum class Third { Major, Minor, Sus4, Sus2 };
enum class Seventh { None, Minor, Major, Diminished };

// What a symbol's suffix says, before it becomes tones.
struct Parts {
    // Starts as major and is changed by a written sus while modifiers are read. The minor and
    // diminished marks are kept in flags of their own and applied at the end, only if this is
    // still Major.
    Third third = Third::Major;
    bool minor_written = false; // "m", "-", a lower-case Polish name
    bool dim = false;
    bool half_dim = false;
    bool aug = false;
    bool power = false;
    bool alt = false;
    bool sixth = false;
    bool major_marker = false;          // "maj", "M", "^": the seventh is major
    bool major_word_alone = false;      // "Cmaj", "CM": a major triad
    int number = 0;                     // 7, 9, 11, 13 as written (0: none)
    // -1 or 1 for each fifth written with a sign. The fifths implied by dim, half-diminished and
    // aug are not here; parse_chord_symbol adds them.
    std::vector<int> fifth_alters;      // b5 / #5 written
    std::vector<ChordTone> alterations; // b9 #9 #11 b13 ...
    std::vector<ChordTone> added;
    bool no_third = false;
    bool no_fifth = false;
};

// The numbers that bring a seventh with them, unlike 6 and 69.
bool is_extension(int number) {
    return number == 7 || number == 9 || number == 11 || number == 13;
}

// The tone an altered or added degree names: "b9", "#11", "13", "2" (as 9), "4" (as 11),
// "6" (as 13 when altered).
std::optional<ChordTone> degree_tone(int degree, int alter) {
    // Tones are returned as required. A missing number arrives as -1 and falls to the default, so
    // callers need no test of their own for it.
    switch (degree) {
    case 2:
    case 9:
        return ChordTone{9, alter, true};
    case 4:
    case 11:
        return ChordTone{11, alter, true};
    case 6:
        // A natural 6 stays in the first octave at 9 semitones; an altered one becomes a
        // thirteenth, so "b6" and "b13" give the same tone.
        return alter == 0 ? ChordTone{6, 0, true} : ChordTone{13, alter, true};
    case 13:
        return ChordTone{13, alter, true};
    case 5:
        return ChordTone{5, alter, true};
    case 3:
        return ChordTone{3, alter, true};
    case 7:
        return ChordTone{7, alter, true};
    default:
        return std::nullopt;
    }
}

// Sets the seventh and extension a number asks for; false for a number no chord has there.
bool take_number(Parts& parts, int number) {
    // A sixth sets only its flag and brings no seventh, which is why it does not go into
    // parts.number.
    if (number == 6) {
        parts.sixth = true;
        return true;
    }
    if (number == 69) {
        parts.sixth = true;
        parts.added.push_back({9, 0, true});
        return true;
    }
    if (!is_extension(number))
        return false;
    // The highest number wins, whatever the order. "C7(13)" takes 7 and then 13, and ends as a
    // thirteenth chord, whose seventh is implied.
    parts.number = std::max(parts.number, number);
    return true;
}

// The parts after the quality: numbers, alterations, sus, add, omissions, alt, in any order,
// with or without parentheses and commas.
bool read_modifiers(Cursor& cursor, Parts& parts) {
    // Every branch either moves the cursor forward or returns false, which is what ends the loop.
    // A new branch must do the same. Spaces, brackets and slashes are only separators, so
    // unbalanced parentheses are accepted.
    while (!cursor.done()) {
        const char c = cursor.peek();
        if (c == '(' || c == ')' || c == ',' || c == ' ' || c == '/' || c == '.') {
            ++cursor.at;
            continue;
        }
        if (cursor.eat("alt")) {
            parts.alt = true;
            continue;
        }
        if (cursor.eat("sus")) {
            // A bare "sus" gives -1 and means the fourth. 24 and 42 are both suspensions at once,
            // held as a fourth with an added ninth.
            const int n = cursor.number();
            if (n == 2)
                parts.third = Third::Sus2;
            else if (n == 4 || n < 0)
                parts.third = Third::Sus4;
            else if (n == 24 || n == 42) {
                parts.third = Third::Sus4;
                parts.added.push_back({9, 0, true});
            } else
                return false;
            continue;
        }
        if (cursor.eat("add")) {
            int alter = 0;
            if (cursor.eat("b") || cursor.eat("-"))
                alter = -1;
            else if (cursor.eat("#") || cursor.eat("+"))
                alter = 1;
            // "add2" and "add4" come back as 9 and 11 and pass the degree test. "add3" and "add5"
            // fail it, as does "add" with no number after it.
            const std::optional<ChordTone> tone = degree_tone(cursor.number(), alter);
            if (!tone || tone->degree < 6)
                return false;
            parts.added.push_back(*tone);
            continue;
        }
        if (cursor.eat("no") || cursor.eat("omit")) {
            const int n = cursor.number();
            if (n == 3)
                parts.no_third = true;
            else if (n == 5)
                parts.no_fifth = true;
            else
                return false;
            continue;
        }
        // Longer spellings are tried first. If "ma" were taken before "maj", a stray "j" would
        // remain and the symbol would be refused.
        if (cursor.eat("maj") || cursor.eat("Maj") || cursor.eat("MAJ") || cursor.eat("ma") ||
            cursor.eat("M") || cursor.eat("^")) {
            const int n = cursor.number();
            if (n == 6 || n == 69) { // "Cmaj6" is the sixth chord
                take_number(parts, n);
                continue;
            }
            parts.major_marker = true;
            if (n >= 0 && !take_number(parts, n))
                return false;
            // A major sign without a number implies the seventh: "C^" and "Cm(maj)" both get
            // number 7. "Cmaj" alone does not reach this point, since read_quality consumes it as
            // a triad.
            if (n < 0)
                parts.number = std::max(parts.number, 7);
            continue;
        }
        if (c == 'b' || c == '-' || c == '#' || c == '+') {
            ++cursor.at;
            // A minus here is a flat, as in "C7-5". A minus straight after the root has already
            // been taken as minor by read_quality.
            const int alter = (c == 'b' || c == '-') ? -1 : 1;
            const int n = cursor.number();
            if (n < 0) {
                if (c != '+' && c != '#')
                    return false;
                parts.fifth_alters.push_back(1); // "C7+", "C9+": the raised fifth
                continue;
            }
            // The same alteration twice ("m7b5b5") is a slip, not a chord.
            if (n == 5) {
                if (std::find(parts.fifth_alters.begin(), parts.fifth_alters.end(), alter) !=
                    parts.fifth_alters.end())
                    return false;
                parts.fifth_alters.push_back(alter);
                continue;
            }
            // degree_tone turns 2, 4 and 6 into 9, 11 and 13, so "C7#4" is held as #11. An altered
            // third or seventh stays below 9 and is refused.
            const std::optional<ChordTone> tone = degree_tone(n, alter);
            if (!tone || tone->degree < 9 ||
                std::find(parts.alterations.begin(), parts.alterations.end(), *tone) !=
                    parts.alterations.end())
                return false;
            parts.alterations.push_back(*tone);
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            const int n = cursor.number();
            // Must come before take_number. Otherwise the slash would be skipped as a separator
            // and the 9 read as an extension, giving "C6/9" a seventh it does not have.
            if (n == 6 && cursor.peek() == '/' && cursor.peek(1) == '9') {
                cursor.at += 2;
                parts.sixth = true;
                parts.added.push_back({9, 0, true});
                continue;
            }
            if (!take_number(parts, n))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// The quality at the start of the suffix.
bool read_quality(Cursor& cursor, Parts& parts, NoteNaming naming) {
    // The Polish words are tried before the general signs. Otherwise "-" or "m" would be eaten
    // from "-moll" or "moll" and the rest could not be read.
    if (naming == NoteNaming::Polish) {
        if (cursor.eat("-dur") || cursor.eat("dur"))
            return true;
        if (cursor.eat("-moll") || cursor.eat("moll")) {
            parts.minor_written = true;
            return true;
        }
    }
    // Tested before the minor signs, because "maj7" also starts with "m". If anything follows the
    // word, the cursor stays in front of it and read_modifiers reads word and number together.
    if (cursor.next_is("maj") || cursor.next_is("Maj") || cursor.next_is("MAJ") ||
        (cursor.next_is("ma") && std::isdigit(static_cast<unsigned char>(cursor.peek(2)))) ||
        (cursor.peek() == 'M' && cursor.peek(1) != 'a')) {
        // "Cmaj" and "CM" alone are the major triad; a number after makes the seventh major.
        Cursor probe = cursor;
        // Tried on a copy, so the real cursor moves only when the word ends the symbol.
        probe.eat("maj") || probe.eat("Maj") || probe.eat("MAJ") || probe.eat("ma") ||
            probe.eat("M");
        if (probe.done()) {
            cursor = probe;
            parts.major_word_alone = true;
        }
        return true;
    }
    // Longest spelling first, so that "min7" does not lose just its "m" and leave "in7" behind.
    if (cursor.eat("min") || cursor.eat("mi") || cursor.eat("m") || cursor.eat("-")) {
        parts.minor_written = true;
        return true;
    }
    if (cursor.eat("dim") || cursor.eat("o")) {
        parts.dim = true;
        return true;
    }
    if (cursor.eat("@") || (naming == NoteNaming::International && cursor.eat("h"))) {
        parts.half_dim = true;
        return true;
    }
    if (cursor.eat("aug") || cursor.eat("+")) {
        parts.aug = true;
        // "C+7", "Caug7": the raised fifth of a seventh chord.
        return true;
    }
    // Compared with the whole rest of the suffix: a 5 is a power chord only when nothing follows
    // it.
    if (cursor.text.substr(cursor.at) == "5") {
        ++cursor.at;
        parts.power = true;
        return true;
    }
    if (cursor.peek() == '2' && !std::isdigit(static_cast<unsigned char>(cursor.peek(1)))) {
        ++cursor.at; // "C2": the added ninth
        parts.added.push_back({9, 0, true});
        return true;
    }
    return true;
}

// Two tones are the same when they lie equally far above the root, without folding octaves: #9 at
// 15 stays beside a minor third at 3. The first one keeps its degree, which later decides its
// spelling. Required wins over optional: in "C13add11" the optional eleventh becomes required.
void add_tone(std::vector<ChordTone>& tones, ChordTone tone) {
    for (ChordTone& held : tones) {
        if (held.semitones() == tone.semitones()) {
            held.required = held.required || tone.required;
            return;
        }
    }
    tones.push_back(tone);
}

// The canonical suffix: the quality, the number, the alterations (ninths, fifths, eleventh,
// thirteenth), sus, added tones, omissions.
std::string canonical_suffix(const Parts& parts, Seventh seventh, int extension,
                             const std::vector<int>& fifths) {
    if (parts.power)
        return "5";
    // `fifths` is sorted, free of duplicates and holds 0 when no altered fifth exists. With both
    // -1 and 1 present neither flag below is set, and both fifths are written out as alterations.
    const bool minor_third = parts.third == Third::Minor;
    const bool flat_fifth = fifths.size() == 1 && fifths[0] == -1;
    const bool sharp_fifth = fifths.size() == 1 && fifths[0] == 1;
    std::string suffix;
    bool fifth_written = false;
    // A plain seventh arrives with extension 0, so 0 is written as "7". The number is used only
    // where the chord has a seventh.
    const std::string number = extension > 0 ? std::to_string(extension) : "7";
    // These branches choose names that already state the fifth, and fifth_written stops it from
    // being written again. "Cm(b5)" thus comes out as "dim". A half-diminished chord takes the
    // last branch and becomes "m7" plus "b5"; "C+7" becomes "7#5" in the same way.
    if (minor_third && flat_fifth && seventh == Seventh::None && !parts.sixth) {
        suffix = "dim";
        fifth_written = true;
    } else if (minor_third && flat_fifth && seventh == Seventh::Diminished) {
        suffix = "dim" + number;
        fifth_written = true;
    } else if (minor_third && flat_fifth && seventh == Seventh::Major && extension <= 7 &&
               parts.dim) {
        suffix = "dim(maj7)";
        fifth_written = true;
    } else if (parts.third == Third::Major && sharp_fifth && seventh == Seventh::None &&
               !parts.sixth) {
        suffix = "aug";
        fifth_written = true;
    } else {
        if (minor_third)
            suffix += 'm';
        if (seventh == Seventh::Minor)
            suffix += parts.alt ? "7" : number;
        else if (seventh == Seventh::Major)
            suffix += "maj" + number;
        else if (seventh == Seventh::Diminished)
            suffix += "dim" + number;
        else if (parts.sixth)
            suffix += std::find(parts.added.begin(), parts.added.end(), ChordTone{9, 0, true}) !=
                              parts.added.end()
                          ? "6/9"
                          : "6";
    }
    if (parts.alt) {
        suffix += "alt";
        fifth_written = true; // an altered dominant has no fifth of its own
    }
    // Alterations right after the root go in parentheses: "C(b5)", not "Cb5".
    const bool bare = suffix.empty();
    const std::size_t alterations_start = suffix.size();
    std::vector<ChordTone> alterations = parts.alterations;
    // Sorting by degree makes the result independent of the order typed, and the stable sort
    // leaves b9 and #9 as written. With the passes below, "C7b13b5b9" gives "7b9b5b13".
    std::stable_sort(alterations.begin(), alterations.end(),
                     [](const ChordTone& a, const ChordTone& b) { return a.degree < b.degree; });
    auto write_alteration = [&](const ChordTone& tone) {
        suffix += tone.alter < 0 ? "b" : "#";
        suffix += std::to_string(tone.degree);
    };
    for (const ChordTone& tone : alterations)
        if (tone.degree == 9)
            write_alteration(tone);
    if (!fifth_written)
        for (int alter : fifths)
            if (alter != 0)
                write_alteration({5, alter, true});
    for (const ChordTone& tone : alterations)
        if (tone.degree != 9)
            write_alteration(tone);
    if (bare && suffix.size() > alterations_start)
        suffix = "(" + suffix + ")";
    if (parts.third == Third::Sus4)
        suffix += "sus4";
    else if (parts.third == Third::Sus2)
        suffix += "sus2";
    if (parts.sixth && seventh != Seventh::None)
        suffix += "add6"; // a sixth beside a seventh is an added tone
    for (const ChordTone& tone : parts.added) {
        if (parts.sixth && tone.degree == 9 && tone.alter == 0 && seventh == Seventh::None)
            continue; // written as 6/9
        suffix += "add";
        if (tone.alter != 0)
            suffix += tone.alter < 0 ? "b" : "#";
        suffix += std::to_string(tone.degree);
    }
    if (parts.no_third)
        suffix += "(no3)";
    if (parts.no_fifth)
        suffix += "(no5)";
    return suffix;
}

ChordSymbol unknown() {
    return ChordSymbol{};
}

// Dots, spaces and case are ignored, so "N.C.", "n c" and "NC" all match.
bool is_no_chord(std::string_view text) {
    std::string letters;
    for (char c : text)
        if (c != '.' && c != ' ')
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return letters == "NC";
}

} // namespace

// A degree outside the table counts as the root, so the result is then the alteration alone.
int ChordTone::semitones() const {
    const int base = degree >= 0 && degree < static_cast<int>(DEGREE_SEMITONES.size())
                         ? DEGREE_SEMITONES[degree]
                         : 0;
    return base + alter;
}

ChordSymbol parse_chord_symbol(std::string_view written, NoteNaming naming) {
    // Must stay a named local: the trimmed text, the cursors and the suffix are all views into it.
    const std::string ascii = plain_ascii(written);
    const std::string_view text = trimmed(ascii);
    if (text.empty() || text.size() > 64)
        return unknown();
    if (is_no_chord(text)) {
        ChordSymbol chord;
        chord.status = ChordSymbolStatus::NoChord;
        return chord;
    }

    Cursor cursor{text};
    bool lower = false;
    const std::optional<SpelledNote> root = read_note(cursor, naming, &lower);
    if (!root)
        return unknown();
    std::string_view suffix = text.substr(cursor.at);

    // A slash bass: a note name that ends the symbol after the last "/" ("C6/9" is no bass).
    std::optional<SpelledNote> bass;
    // "Am7/C" gives bass C and suffix "m7". When the text after the slash is not exactly one note
    // name, the suffix is left whole and read_modifiers decides whether it can be read.
    if (const std::size_t slash = suffix.rfind('/'); slash != std::string_view::npos) {
        Cursor bass_cursor{suffix.substr(slash + 1)};
        if (std::optional<SpelledNote> note = read_note(bass_cursor, naming);
            note && bass_cursor.done()) {
            bass = note;
            suffix = suffix.substr(0, slash);
        }
    }

    Parts parts;
    if (naming == NoteNaming::Polish && lower)
        parts.minor_written = true;
    Cursor rest{suffix};
    if (!read_quality(rest, parts, naming))
        return unknown();
    if (!read_modifiers(rest, parts))
        return unknown();
    // Reachable by a lower-case Polish root: "c5" asks for a minor chord and for one with no
    // third.
    if (parts.power && (parts.minor_written || parts.number > 0 || parts.sixth))
        return unknown();
    // A diminished chord with a raised fifth, an augmented one with a lowered fifth: no chart
    // means either.
    const auto fifth_written = [&](int alter) {
        return std::find(parts.fifth_alters.begin(), parts.fifth_alters.end(), alter) !=
               parts.fifth_alters.end();
    };
    if (((parts.dim || parts.half_dim) && fifth_written(1)) || (parts.aug && fifth_written(-1)))
        return unknown();
    // A tone written twice is one tone.
    const auto unique_tones = [](std::vector<ChordTone>& tones) {
        std::vector<ChordTone> kept;
        for (const ChordTone& tone : tones)
            if (std::find(kept.begin(), kept.end(), tone) == kept.end())
                kept.push_back(tone);
        tones = std::move(kept);
    };
    unique_tones(parts.alterations);
    unique_tones(parts.added);
    if (parts.sixth)
        std::erase(parts.added, ChordTone{6, 0, true});
    // "alt" alters a dominant seventh: its fifths are the alterations themselves.
    if (parts.alt && (parts.minor_written || parts.dim || parts.half_dim || parts.aug ||
                      parts.major_marker || !parts.fifth_alters.empty() || parts.no_fifth))
        return unknown();

    // Only a third that is still major gives way, so a written sus outranks the minor sign:
    // "Cmsus4" has a fourth and no minor third.
    if (parts.third == Third::Major && (parts.minor_written || parts.dim || parts.half_dim))
        parts.third = Third::Minor;

    // The seventh and the extension.
    Seventh seventh = Seventh::None;
    int extension = 0;
    // The half-diminished sign implies its seventh, with or without a number. Extension keeps only
    // 9, 11 and 13; a plain seventh is 0 here.
    if (parts.half_dim) {
        seventh = Seventh::Minor;
        extension = parts.number > 7 ? parts.number : 0;
    } else if (parts.number > 0 || parts.alt || parts.major_marker) {
        // The major sign outranks dim, so "Cdim(maj7)" has a major seventh. What is left is the
        // minor seventh, including a bare "alt" without any number.
        if (parts.major_marker)
            seventh = parts.major_word_alone ? Seventh::None : Seventh::Major;
        else if (parts.dim && parts.number == 7)
            seventh = Seventh::Diminished;
        else
            seventh = Seventh::Minor;
        extension = parts.number > 7 ? parts.number : 0;
    }
    if (parts.dim && seventh == Seventh::Minor && parts.number > 7)
        seventh = Seventh::Diminished; // "Cdim9" reads as the diminished seventh with a ninth
    // A sixth beside a diminished seventh is the same key written twice ("Co7(6)"): no chord
    // names it so.
    if (seventh == Seventh::Diminished &&
        (parts.sixth || std::find(parts.added.begin(), parts.added.end(), ChordTone{6, 0, true}) !=
                            parts.added.end()))
        return unknown();

    // Written fifths and those implied by the quality are merged. "Cdim(b5)" collects -1 twice and
    // keeps one, since unique removes only neighbours and needs the sort before it. "C7b5#5" keeps
    // -1 and 1. An empty list becomes the natural fifth, 0.
    std::vector<int> fifths = parts.fifth_alters;
    if (parts.dim || parts.half_dim)
        fifths.push_back(-1);
    if (parts.aug)
        fifths.push_back(1);
    std::sort(fifths.begin(), fifths.end());
    fifths.erase(std::unique(fifths.begin(), fifths.end()), fifths.end());
    if (fifths.empty())
        fifths.push_back(0);

    ChordSymbol chord;
    chord.status = ChordSymbolStatus::Chord;
    chord.root = *root;
    // Compared by pitch class, so "C/C" and "C/B#" both carry no bass.
    if (bass && pitch_class_of(*bass) != pitch_class_of(*root))
        chord.bass = bass;

    std::vector<ChordTone>& tones = chord.tones;
    tones.push_back({1, 0, true});
    if (parts.power) {
        tones.push_back({5, 0, true});
    } else {
        if (!parts.no_third) {
            switch (parts.third) {
            case Third::Major:
                add_tone(tones, {3, 0, true});
                break;
            case Third::Minor:
                add_tone(tones, {3, -1, true});
                break;
            case Third::Sus4:
                add_tone(tones, {4, 0, true});
                break;
            case Third::Sus2:
                add_tone(tones, {2, 0, true});
                break;
            }
        }
        if (parts.sixth)
            add_tone(tones, {6, 0, true});
        // The diminished seventh is a seventh lowered twice: 11 - 2 = 9 semitones, the same key as
        // a sixth, but kept as degree 7 so that it is spelled as a seventh.
        if (seventh == Seventh::Minor)
            add_tone(tones, {7, -1, true});
        else if (seventh == Seventh::Major)
            add_tone(tones, {7, 0, true});
        else if (seventh == Seventh::Diminished)
            add_tone(tones, {7, -2, true});

        // A written alteration replaces the natural tone of its degree: "C13b9" gets b9 and no
        // natural ninth.
        const auto altered = [&](int degree) {
            return std::any_of(parts.alterations.begin(), parts.alterations.end(),
                               [&](const ChordTone& tone) { return tone.degree == degree; });
        };
        if (parts.alt) {
            // Any of the altered tensions; the natural fifth and ninth do not belong.
            for (ChordTone tone : {ChordTone{9, -1, false}, ChordTone{9, 1, false},
                                   ChordTone{11, 1, false}, ChordTone{13, -1, false}})
                add_tone(tones, tone);
        } else {
            // The ninth is required only when it is the number written; below an eleventh or
            // thirteenth it is optional. A thirteenth chord likewise holds its eleventh as
            // optional, and leaves it out beside a major seventh.
            if (extension >= 9 && !altered(9))
                add_tone(tones, {9, 0, extension == 9});
            const bool major_seventh = seventh == Seventh::Major;
            if (extension == 11 && !altered(11))
                add_tone(tones, {11, 0, true});
            if (extension == 13 && !altered(11) && !major_seventh)
                add_tone(tones, {11, 0, false});
            if (extension == 13 && !altered(13))
                add_tone(tones, {13, 0, true});
            // "no5" drops only the natural fifth; an altered one that was written stays.
            for (int alter : fifths)
                if (!parts.no_fifth || alter != 0)
                    add_tone(tones, {5, alter, true});
        }
        for (const ChordTone& tone : parts.alterations)
            add_tone(tones, tone);
        for (const ChordTone& tone : parts.added)
            add_tone(tones, tone);
        // The natural fifth may be left out once the chord has three other tones.
        const auto others = std::count_if(tones.begin(), tones.end(), [](const ChordTone& tone) {
            return !(tone.degree == 5 && tone.alter == 0);
        });
        if (others >= 3)
            for (ChordTone& tone : tones)
                if (tone.degree == 5 && tone.alter == 0)
                    tone.required = false;
    }
    // Tones end up in rising order above the root, with ninths and higher past the octave: C13
    // runs 0, 4, 7, 10, 14, 17, 21.
    std::stable_sort(tones.begin(), tones.end(), [](const ChordTone& a, const ChordTone& b) {
        return a.semitones() < b.semitones();
    });

    const bool minor_third = parts.third == Third::Minor && !parts.no_third;
    const bool flat_fifth = fifths == std::vector<int>{-1};
    // The first match wins, so the order carries meaning. "C7sus4" is suspended rather than
    // dominant, and "C7#5" is dominant rather than augmented.
    if (parts.power)
        chord.quality = ChordQuality::Power;
    else if (parts.third == Third::Sus4 || parts.third == Third::Sus2)
        chord.quality = ChordQuality::Suspended;
    else if (minor_third && flat_fifth && seventh == Seventh::Minor)
        chord.quality = ChordQuality::HalfDiminished;
    else if (minor_third && flat_fifth && seventh != Seventh::Minor)
        chord.quality = ChordQuality::Diminished;
    else if (minor_third)
        chord.quality = ChordQuality::Minor;
    else if (seventh == Seventh::Minor)
        chord.quality = ChordQuality::Dominant;
    else if (fifths == std::vector<int>{1})
        chord.quality = ChordQuality::Augmented;
    else
        chord.quality = ChordQuality::Major;
    chord.suffix = canonical_suffix(parts, seventh, extension, fifths);
    return chord;
}

// The suffix passed on is the canonical one, not the text that was read: a chord parsed from "C-7"
// is written with "m7".
std::string write_chord_symbol(const ChordSymbol& chord, NoteNaming naming) {
    if (chord.status == ChordSymbolStatus::NoChord)
        return "N.C.";
    if (chord.status != ChordSymbolStatus::Chord)
        return "";
    return chord_symbol(chord.root, chord.suffix, naming, chord.bass);
}

std::vector<SpelledNote> chord_symbol_notes(const ChordSymbol& chord, ToneSelection selection) {
    std::vector<SpelledNote> notes;
    if (chord.status != ChordSymbolStatus::Chord)
        return notes;
    const int root_pc = pitch_class_of(chord.root);
    bool bass_in_chord = false;
    for (const ChordTone& tone : chord.tones) {
        const int pc = mod12(root_pc + tone.semitones());
        // Tested before optional tones are skipped, so a bass that is one of the chord's tones
        // counts as part of it under either selection.
        if (chord.bass && pc == pitch_class_of(*chord.bass))
            bass_in_chord = true;
        if (selection == ToneSelection::Required && !tone.required)
            continue;
        // The degree fixes the letter and the pitch then fixes the accidental. The seventh of
        // Cdim7 has letter 6, natural pitch 11 and wanted pitch 9: 9 - 11 + 6 = 4, less 6 is -2, a
        // double flat. Adding 6 before folding and taking it off after keeps the result between -6
        // and 5, so Cb gives -1 and not 11.
        SpelledNote note{(chord.root.letter + tone.degree - 1) % 7, 0};
        note.alter = mod12(pc - pitch_class_of(note) + 6) - 6;
        notes.push_back(note);
    }
    // A bass foreign to the chord goes last: "C/D" gives C, E, G, D.
    if (chord.bass && !bass_in_chord)
        notes.push_back(*chord.bass);
    return notes;
}

std::set<int> chord_symbol_pitch_classes(const ChordSymbol& chord, ToneSelection selection) {
    std::set<int> classes;
    for (const SpelledNote& note : chord_symbol_notes(chord, selection))
        classes.insert(pitch_class_of(note));
    return classes;
}

namespace {

// The types chord_from_notes tries, in the order a tie is settled.
constexpr const char* RECOGNISED_SUFFIXES[] = {
    "",     "m",     "7",    "maj7",    "m7",  "dim",   "dim7", "m7b5",  "aug",
    "sus4", "sus2",  "6",    "m6",      "9",   "maj9",  "m9",   "7sus4", "mmaj7",
    "add9", "madd9", "7b9",  "7#9",     "6/9", "m6/9",  "11",   "m11",   "13",
    "7#5",  "7b5",   "7#11", "maj7#11", "m13", "maj13", "13b9", "7b13",
};

// Semitones above the root folded into 0..11, kept in sorted sets for the subset tests in
// chord_from_notes.
struct Recognised {
    const char* suffix;
    std::set<int> required;
    std::set<int> all;
    bool minor;
};

// Filled on the first call by parsing each suffix, then left alone. chord_from_notes holds
// pointers to its elements while it searches.
const std::vector<Recognised>& recognised_types() {
    static const std::vector<Recognised> types = [] {
        std::vector<Recognised> list;
        for (const char* suffix : RECOGNISED_SUFFIXES) {
            const ChordSymbol chord = parse_chord_symbol(std::string("C") + suffix);
            Recognised type{suffix, {}, {}, false};
            for (const ChordTone& tone : chord.tones) {
                type.all.insert(mod12(tone.semitones()));
                if (tone.required)
                    type.required.insert(mod12(tone.semitones()));
            }
            type.minor = chord.quality == ChordQuality::Minor ||
                         chord.quality == ChordQuality::Diminished ||
                         chord.quality == ChordQuality::HalfDiminished;
            list.push_back(std::move(type));
        }
        return list;
    }();
    return types;
}

// Each entry is a letter and an alteration: {1, -1} is Db. Pitch class 1 is Db for a major type
// and C# for a minor one, and 8 is Ab or G#.
SpelledNote common_root(int pc, bool minor) {
    static constexpr SpelledNote MAJOR[12] = {{0, 0}, {1, -1}, {1, 0},  {2, -1}, {2, 0},  {3, 0},
                                              {3, 1}, {4, 0},  {5, -1}, {5, 0},  {6, -1}, {6, 0}};
    static constexpr SpelledNote MINOR[12] = {{0, 0}, {0, 1}, {1, 0}, {2, -1}, {2, 0},  {3, 0},
                                              {3, 1}, {4, 0}, {4, 1}, {5, 0},  {6, -1}, {6, 0}};
    return minor ? MINOR[pc] : MAJOR[pc];
}

} // namespace

ChordSymbol chord_from_notes(const std::set<int>& notes) {
    std::set<int> classes;
    for (int note : notes)
        classes.insert(mod12(note));
    if (classes.size() < 3)
        return ChordSymbol{};
    const int bass = mod12(*notes.begin());
    // A null type means that no reading has been found yet, so the rank counts only once type is
    // set.
    struct Best {
        int root = -1;
        const Recognised* type = nullptr;
        std::tuple<int, int, std::size_t> rank{};
    } best;
    const std::vector<Recognised>& types = recognised_types();
    // Each sounding pitch class is tried as the root. For E G C from the bottom, only root C fits,
    // with {0, 4, 7} and rank {1, 0, 0}, and the result is C/E.
    for (int root : classes) {
        std::set<int> relative;
        for (int pc : classes)
            relative.insert(mod12(pc - root));
        for (std::size_t t = 0; t < types.size(); ++t) {
            const Recognised& type = types[t];
            // All required tones must sound and no foreign tone may. This also keeps the size
            // difference in the rank from going below zero.
            if (!std::includes(relative.begin(), relative.end(), type.required.begin(),
                               type.required.end()) ||
                !std::includes(type.all.begin(), type.all.end(), relative.begin(), relative.end()))
                continue;
            const std::tuple<int, int, std::size_t> rank{
                root == bass ? 0 : 1, static_cast<int>(type.all.size() - relative.size()), t};
            // The strict comparison keeps the earlier candidate when ranks are equal; roots are
            // visited in rising pitch class.
            if (!best.type || rank < best.rank)
                best = {root, &type, rank};
        }
    }
    if (!best.type)
        return ChordSymbol{};
    ChordSymbol chord = parse_chord_symbol(
        note_name(common_root(best.root, best.type->minor), NoteNaming::International) +
        best.type->suffix);
    // An inversion takes its bass from the chord's own tones, so the slash note is spelled to suit
    // the chord.
    if (bass != best.root) {
        for (const SpelledNote& note : chord_symbol_notes(chord, ToneSelection::All))
            if (pitch_class_of(note) == bass)
                chord.bass = note;
    }
    return chord;
}
