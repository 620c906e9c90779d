// ChordPro: chords in brackets inside lyric lines, directives in braces, and grids whose cells
// are beats. Lyric lines carry no beats, so a song without a grid gets one change a bar.
#include "songs/song.hpp"
#include "songs/song_text.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The name is an owned lowercase copy, while the value is a view of the line it came from, so it
// must not outlive that text.
struct Directive {
    std::string name; // lower case
    std::string_view value;
};

// "{title: Yesterday}", "{soc}", "{start_of_grid 4x4}", "{c:Refren}".
std::optional<Directive> directive_of(std::string_view line) {
    line = trim_text(line);
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return std::nullopt;
    line = trim_text(line.substr(1, line.size() - 2));
    // The name ends at the first colon or blank, and that one separator is skipped before the
    // value is trimmed: "{start_of_grid 4x4}" gives "start_of_grid" and "4x4", while "{soc}" runs
    // to the end and leaves the value empty.
    std::size_t end = 0;
    while (end < line.size() && line[end] != ':' && line[end] != ' ' && line[end] != '\t')
        ++end;
    Directive directive{lower_ascii(line.substr(0, end)), {}};
    if (end < line.size())
        directive.value = trim_text(line.substr(end + 1));
    // Selectors ("{title-piano: ...}") are read as the plain directive.
    if (const std::size_t dash = directive.name.find('-'); dash != std::string::npos)
        directive.name.resize(dash);
    return directive;
}

// At least one "|" is required besides the allowed characters, so "||:" is a bar line but a lone
// "." stays a cell that holds the chord for a beat.
bool is_bar_line(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return c == '|' || c == ':' || c == '.' || c == ']' || c == '[';
    }) && word.find('|') != std::string_view::npos;
}

// One reader serves every grid of a song: bar numbers run on from line to line and from grid to
// grid, and the changes gather in playing order.
class GridReader {
public:
    explicit GridReader(NoteNaming naming) : naming_(naming) {}

    // One grid line: cells between bar lines; "." and "/" keep the chord, "%" repeats the bar
    // before; words before the first bar line and after the last are labels and comments.
    void line(std::string_view text) {
        const std::vector<std::string_view> words = text_words(text);
        // An index equal to the word count means no bar line has been found yet.
        std::size_t first = words.size(), last = words.size();
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (is_bar_line(words[i])) {
                if (first == words.size())
                    first = i;
                last = i;
            }
        }
        if (first == words.size())
            return;
        std::vector<std::string_view> cells;
        // The word at `last` is itself a bar line, so the final bar is closed inside the loop and
        // nothing after it is read. In "A | C . | G . |" first is 1 and last is 7, which gives the
        // bars "C ." and "G .", with the label "A" left out. Two bar lines in a row hold no cells
        // and make no bar.
        for (std::size_t i = first + 1; i <= last; ++i) {
            if (!is_bar_line(words[i])) {
                cells.push_back(words[i]);
                continue;
            }
            if (!cells.empty())
                bar(cells);
            cells.clear();
        }
    }

    std::vector<ChordChange> changes;

private:
    void bar(const std::vector<std::string_view>& cells) {
        // The copies keep their beats and lengths and get a new bar number. The remembered bar is
        // left as it was, so "| C | % | % |" repeats C twice.
        if (cells.size() == 1 && cells[0] == "%" && !last_bar_.empty()) {
            ++bar_number_;
            for (ChordChange change : last_bar_) {
                change.bar = bar_number_;
                changes.push_back(change);
            }
            return;
        }
        ++bar_number_;
        last_bar_.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string_view cell = cells[i];
            if (cell == "." || cell == "/" || cell == "%" || cell == "-") {
                // A hold lengthens the latest chord of this bar, or, before the bar has one, the
                // last chord of the bars before. In "| C . . . | . . G . |" C grows from 4 beats
                // to 6, and G enters on beat 3 with length 2. A hold before the first chord of the
                // song lengthens nothing but still takes up its beat.
                if (!last_bar_.empty())
                    last_bar_.back().length += 1;
                else if (!changes.empty())
                    changes.back().length += 1;
                continue;
            }
            last_bar_.push_back(
                make_change(bar_number_, 1 + static_cast<double>(i), 1, cell, naming_));
        }
        // The bar is appended once its lengths are final. Appending inside the loop would copy
        // chords before their holds were counted.
        changes.insert(changes.end(), last_bar_.begin(), last_bar_.end());
    }

    NoteNaming naming_;
    int bar_number_ = 0;
    std::vector<ChordChange> last_bar_;
};

// "{define: Hmaj7/X base-fret 2 frets x 1 3 2 3 1}" (guitar, standard tuning) or "{define: Q
// keys 0 4 7 11}" (keys in semitones above the name's root, or above C when the name has none):
// the chord the shape sounds, for a name the reader does not know.
std::optional<std::pair<std::string, ChordSymbol>> defined_chord(std::string_view value,
                                                                 NoteNaming naming) {
    const std::vector<std::string_view> words = text_words(value);
    if (words.size() < 2)
        return std::nullopt;
    const std::string name(words[0]);
    std::set<int> notes;
    // The shape is read in one pass from left to right, so a base fret counts for the frets
    // written after it.
    int base_fret = 1;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string word = lower_ascii(words[i]);
        if (word == "base-fret" && i + 1 < words.size()) {
            // The tempo parser serves here as a plain number reader; a value it cannot read, or
            // one above 24, falls back to fret 1.
            const std::optional<double> fret = parse_tempo(words[++i]);
            base_fret = fret && *fret <= 24 ? static_cast<int>(*fret) : 1;
        } else if (word == "frets") {
            // MIDI note numbers of the open strings, from the low E to the high E.
            constexpr int OPEN_STRINGS[] = {40, 45, 50, 55, 59, 64};
            // Each word stands for one string, so an unplayed string still uses up its word and
            // keeps the later ones aligned.
            for (int string = 0; string < 6 && i + 1 < words.size(); ++string) {
                const std::string_view fret = words[++i];
                if (fret.size() > 2 || fret.empty() ||
                    !std::all_of(fret.begin(), fret.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                    continue; // x, N: the string is not played
                const int number = std::stoi(std::string(fret));
                // Fret 0 is the open string whatever the base fret; other frets count from the
                // base fret as 1. With base fret 2, "x 1 3 2 3 1" gives 47, 54, 58, 63 and 66.
                notes.insert(OPEN_STRINGS[string] + (number == 0 ? 0 : base_fret - 1 + number));
            }
        } else if (word == "keys") {
            const ChordSymbol named = parse_chord_symbol(name, naming);
            const int root =
                named.status == ChordSymbolStatus::Chord ? pitch_class_of(named.root) : 0;
            // The next word is looked at before it is taken, so one that is no key number stays
            // for the outer loop, which may know it as a keyword.
            while (i + 1 < words.size()) {
                const std::string_view key = words[i + 1];
                if (key.empty() || key.size() > 2 ||
                    !std::all_of(key.begin(), key.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                    break;
                notes.insert(48 + root + std::stoi(std::string(key)));
                ++i;
            }
        }
    }
    // Notes that form no recognised chord make the definition count for nothing, and the name
    // stays unknown.
    ChordSymbol chord = chord_from_notes(notes);
    if (chord.status != ChordSymbolStatus::Chord)
        return std::nullopt;
    return std::pair{name, chord};
}

} // namespace

// Everything is gathered in a local song and moved out at the end, so a failed read leaves `song`
// untouched and sets `reason`. Grid and lyric chords are collected side by side, and the choice
// between them waits until the whole text is read.
bool read_chordpro(std::string_view text, Song& song, std::string& reason, NoteNaming naming) {
    Song read;
    GridReader grid(naming);
    std::vector<ChordChange> lyric_changes;
    bool in_grid = false;
    bool in_tab = false;
    std::map<std::string, ChordSymbol, std::less<>> defined;
    for (std::string_view line : text_lines(text)) {
        const std::string_view trimmed = trim_text(line);
        if (trimmed.starts_with('#'))
            continue;
        // Directives are handled before the tab and grid checks; otherwise the line that ends a
        // tab or grid would be swallowed as its content.
        if (const std::optional<Directive> directive = directive_of(trimmed)) {
            const std::string& name = directive->name;
            const std::string value(directive->value);
            if (name == "title" || name == "t")
                read.title = value;
            else if (name == "subtitle" || name == "st")
                read.subtitle = value;
            else if (name == "key")
                read.key = value;
            else if (name == "tempo")
                read.tempo = parse_tempo(value);
            else if (name == "time")
                read.time = parse_time_signature(value);
            else if (name == "capo") {
                // A capo that is unreadable or above fret 24 is stored as 0.
                const std::optional<double> capo = parse_tempo(value);
                read.capo = capo && *capo <= 24 ? static_cast<int>(*capo) : 0;
            } else if (name == "start_of_grid" || name == "sog")
                in_grid = true;
            else if (name == "end_of_grid" || name == "eog")
                in_grid = false;
            else if (name == "start_of_tab" || name == "sot")
                in_tab = true;
            else if (name == "end_of_tab" || name == "eot")
                in_tab = false;
            else if (name == "define") {
                // A later definition of the same name replaces the earlier one.
                if (auto chord = defined_chord(directive->value, naming))
                    defined[chord->first] = chord->second;
            } else if (name == "comment" || name == "c" || name == "comment_italic" ||
                       name == "ci" || name == "comment_box" || name == "cb" || name == "chord" ||
                       name.starts_with("start_of_") || name.starts_with("end_of_") ||
                       name == "soc" || name == "eoc" || name == "sov" || name == "eov" ||
                       name == "sob" || name == "eob" || name == "chorus")
                ; // sections and comments hold no chords of their own
            else
                name_ignored(read, "directive: " + name);
            continue;
        }
        if (in_tab)
            continue;
        if (in_grid) {
            grid.line(line);
            continue;
        }
        // Chords in brackets; "[*Coda]" is an annotation, not a chord.
        std::size_t at = 0;
        // The search goes on after each closing bracket, and an unclosed bracket ends the line's
        // chords.
        while ((at = line.find('[', at)) != std::string_view::npos) {
            const std::size_t end = line.find(']', at + 1);
            if (end == std::string_view::npos)
                break;
            const std::string_view symbol = trim_text(line.substr(at + 1, end - at - 1));
            at = end + 1;
            if (symbol.empty() || symbol.starts_with('*'))
                continue;
            // The bar number is the count of chords so far plus one, so annotations leave no gap:
            // "[C]La [*Coda] la [G]" puts C in bar 1 and G in bar 2. The length is 0 because
            // lyrics give no beats.
            lyric_changes.push_back(
                make_change(static_cast<int>(lyric_changes.size()) + 1, 1, 0, symbol, naming));
        }
    }
    // A single chord from a grid is enough for the lyric chords to be dropped, since they usually
    // show the same song without its timing.
    if (!grid.changes.empty()) {
        read.changes = std::move(grid.changes);
        read.timed = true;
    } else {
        read.changes = std::move(lyric_changes);
        read.timed = false;
    }
    // Definitions are applied after the whole text is read, so one may stand below the first use
    // of its name. Chords the parser already understood keep their own reading.
    for (ChordChange& change : read.changes) {
        if (change.chord.status != ChordSymbolStatus::Unknown)
            continue;
        if (const auto known = defined.find(change.written); known != defined.end())
            change.chord = known->second;
    }
    if (read.changes.empty()) {
        reason = "w pliku nie ma akordow";
        return false;
    }
    song = std::move(read);
    return true;
}
