// Plain chord charts as musicians type them: bars between "|", "|:" and ":|" repeats, "%" for
// the bar before, chords of one bar sharing it evenly, and a few header lines.
#include "songs/song.hpp"
#include "songs/song_text.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// Bars a repeat may bring in at most, so that a chart of repeat signs cannot grow without end.
constexpr std::size_t MAX_BARS = 100000;

struct ChartBar {
    std::vector<std::string> cells; // chord symbols, "." or "/" for a beat kept
};

// "x2", "2x", "(x3)", "3X": how many times the repeat before it is played.
std::optional<int> repeat_count(std::string_view word) {
    if (word.size() >= 2 && word.front() == '(' && word.back() == ')')
        word = word.substr(1, word.size() - 2);
    if (word.size() < 2)
        return std::nullopt;
    std::string_view digits;
    if (word.front() == 'x' || word.front() == 'X')
        digits = word.substr(1);
    else if (word.back() == 'x' || word.back() == 'X')
        digits = word.substr(0, word.size() - 1);
    else
        return std::nullopt;
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return std::stoi(std::string(digits));
}

struct Header {
    const char* name;
    int field;
};

// The header names read, English and Polish (field: 0 title, 1 key, 2 tempo, 3 time).
constexpr Header HEADERS[] = {
    {"title", 0}, {"tytul", 0}, {"key", 1},  {"tonacja", 1},
    {"tempo", 2}, {"bpm", 2},   {"time", 3}, {"metrum", 3},
};

class ChartReader {
public:
    ChartReader(Song& song, NoteNaming naming) : song_(song), naming_(naming) {}

    void line(std::string_view line) {
        line = trim_text(line);
        if (line.empty() || line.starts_with('#') || line.starts_with("//"))
            return;
        if (line.find('|') == std::string_view::npos) {
            if (header(line))
                return;
            // A line of chord symbols alone, without bar lines: one bar each.
            const std::vector<std::string_view> words = text_words(line);
            const bool all_chords =
                !words.empty() &&
                std::all_of(words.begin(), words.end(), [&](std::string_view word) {
                    return word == "%" ||
                           parse_chord_symbol(word, naming_).status != ChordSymbolStatus::Unknown;
                });
            if (!all_chords)
                return; // lyrics, section names, remarks
            for (std::string_view word : words)
                bar({std::string(word)});
            return;
        }
        bars_line(line);
    }

    void finish() {
        for (std::size_t b = 0; b < bars_.size(); ++b)
            place(bars_[b], static_cast<int>(b) + 1);
    }

private:
    // "Key: C", "Tempo: 120", "Time: 3/4", "Title: ..."; another "Name: value" line before any
    // bar is named once as passed over. False when the line is no header.
    bool header(std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon > 20)
            return false;
        const std::string name = lower_ascii(trim_text(line.substr(0, colon)));
        if (!std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) || c == ' ' || c == '-';
            }))
            return false;
        const std::string_view value = trim_text(line.substr(colon + 1));
        for (const Header& known : HEADERS) {
            if (name != known.name)
                continue;
            switch (known.field) {
            case 0:
                song_.title = std::string(value);
                break;
            case 1:
                song_.key = std::string(value);
                break;
            case 2:
                song_.tempo = parse_tempo(value);
                break;
            case 3:
                song_.time = parse_time_signature(value);
                break;
            }
            return true;
        }
        if (!value.empty() && bars_.empty()) {
            name_ignored(song_, "naglowek: " + name);
            return true;
        }
        return false;
    }

    void bar(std::vector<std::string> cells) {
        if (bars_.size() >= MAX_BARS)
            return;
        if (cells.size() == 1 && cells[0] == "%") {
            if (!bars_.empty())
                bars_.push_back(bars_.back());
            return;
        }
        bars_.push_back({std::move(cells)});
    }

    void repeat_from_start(int times) {
        const std::size_t end = bars_.size();
        for (int t = 1; t < times; ++t) {
            for (std::size_t b = repeat_start_; b < end && bars_.size() < MAX_BARS; ++b)
                bars_.push_back(bars_[b]);
        }
    }

    // The line's words with its bar lines cut out as words of their own ("|C|G|", "|:Am",
    // "G:|", ":|:").
    static std::vector<std::string> bar_words(std::string_view line) {
        std::vector<std::string> words;
        std::string current;
        const auto flush = [&] {
            if (!current.empty())
                words.push_back(std::move(current));
            current.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (c == ' ' || c == '\t') {
                flush();
            } else if (c == ':' && next == '|') {
                flush();
                words.emplace_back(":|");
                ++i;
                if (i + 1 < line.size() && line[i + 1] == ':') {
                    words.emplace_back("|:");
                    ++i;
                }
            } else if (c == '|') {
                flush();
                words.emplace_back(next == ':' ? "|:" : "|");
                if (next == ':' || next == '|')
                    ++i;
            } else {
                current += c;
            }
        }
        flush();
        return words;
    }

    void bars_line(std::string_view line) {
        std::vector<std::string> cells;
        bool started = false;
        int pending_end = 0; // a ":|" waiting for its "x3"
        const auto close_bar = [&] {
            if (!cells.empty())
                bar(std::move(cells));
            cells.clear();
        };
        for (const std::string& word : bar_words(line)) {
            if (word == "|" || word == "|:" || word == ":|") {
                if (pending_end > 0) {
                    repeat_from_start(pending_end);
                    pending_end = 0;
                }
                close_bar();
                started = true;
                if (word == "|:")
                    repeat_start_ = bars_.size();
                if (word == ":|")
                    pending_end = 2;
                continue;
            }
            if (pending_end > 0) {
                if (const std::optional<int> count = repeat_count(word)) {
                    pending_end = std::clamp(*count, 1, 16);
                    continue;
                }
            }
            if (repeat_count(word))
                continue;
            // Before the first bar line a word that is no chord is a label ("A:", "Intro").
            if (!started && word != "%" &&
                parse_chord_symbol(word, naming_).status == ChordSymbolStatus::Unknown)
                continue;
            cells.push_back(word);
        }
        if (pending_end > 0)
            repeat_from_start(pending_end);
        close_bar(); // a line that does not end with a bar line
    }

    // The bar's chords share its beats evenly; "." and "/" keep the chord before for a beat.
    void place(const ChartBar& bar, int number) {
        const double beats = song_.time ? song_.time->beats : 4;
        const double share = beats / static_cast<double>(bar.cells.size());
        for (std::size_t i = 0; i < bar.cells.size(); ++i) {
            const std::string& cell = bar.cells[i];
            if (cell == "." || cell == "/" || cell == "-" || cell == "%") {
                if (!song_.changes.empty())
                    song_.changes.back().length += share;
                continue;
            }
            // Charts repeat few symbols many times: each is read once.
            auto known = read_.find(cell);
            if (known == read_.end())
                known = read_.emplace(cell, parse_chord_symbol(cell, naming_)).first;
            ChordChange change;
            change.bar = number;
            change.beat = 1 + share * static_cast<double>(i);
            change.length = share;
            change.written = cell;
            change.chord = known->second;
            song_.changes.push_back(std::move(change));
        }
    }

    Song& song_;
    NoteNaming naming_;
    std::vector<ChartBar> bars_;
    std::size_t repeat_start_ = 0;
    std::map<std::string, ChordSymbol, std::less<>> read_;
};

} // namespace

bool read_chord_chart(std::string_view text, Song& song, std::string& reason, NoteNaming naming) {
    if (text.find('\0') != std::string_view::npos) {
        reason = "to nie jest plik tekstowy z akordami";
        return false;
    }
    Song read;
    {
        ChartReader reader(read, naming);
        for (std::string_view line : text_lines(text))
            reader.line(line);
        reader.finish();
    }
    if (read.changes.empty()) {
        reason = "w pliku nie ma akordow";
        return false;
    }
    song = std::move(read);
    return true;
}
