// MusicXML (partwise) and compressed .mxl: the <harmony> elements placed by the measure's
// divisions, with <time>, <key>, the tempo and simple repeats. pugixml reads the XML; libzip
// opens the archive in memory, and nothing of it is ever written out.
#include "songs/song.hpp"
#include "songs/song_text.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Measures a repeat may bring in at most.
constexpr std::size_t MAX_MEASURES = 100000;

// Pairs a MusicXML kind value with the chart suffix that parse_chord_symbol is given for it.
struct KindSuffix {
    const char* kind;
    const char* suffix;
};

constexpr KindSuffix KIND_SUFFIXES[] = {
    {"major", ""},
    {"minor", "m"},
    {"augmented", "aug"},
    {"diminished", "dim"},
    {"dominant", "7"},
    {"major-seventh", "maj7"},
    {"minor-seventh", "m7"},
    {"diminished-seventh", "dim7"},
    {"augmented-seventh", "7#5"},
    {"half-diminished", "m7b5"},
    {"major-minor", "mmaj7"},
    {"major-sixth", "6"},
    {"minor-sixth", "m6"},
    {"dominant-ninth", "9"},
    {"major-ninth", "maj9"},
    {"minor-ninth", "m9"},
    {"dominant-11th", "11"},
    {"major-11th", "maj11"},
    {"minor-11th", "m11"},
    {"dominant-13th", "13"},
    {"major-13th", "maj13"},
    {"minor-13th", "m13"},
    {"suspended-second", "sus2"},
    {"suspended-fourth", "sus4"},
    {"power", "5"},
};

// An empty suffix is a valid answer, that of a major chord, so an unknown kind is reported as
// nullopt and not as an empty string.
std::optional<std::string> kind_suffix(std::string_view kind) {
    for (const KindSuffix& known : KIND_SUFFIXES)
        if (kind == known.kind)
            return std::string(known.suffix);
    return std::nullopt;
}

// Reads a whole number from an element's text. A missing or empty element gives the fallback, but
// text that does not start with a number gives 0, because that is what atof returns.
int int_value(const pugi::xml_node& node, int fallback = 0) {
    const std::string_view text = trim_text(node.child_value());
    if (text.empty())
        return fallback;
    const double value = std::atof(std::string(text).c_str());
    // The bound keeps the rounded value within int. Decimals are accepted and rounded, so "2.5"
    // becomes 3.
    if (!std::isfinite(value) || std::abs(value) > 1e9)
        return fallback;
    return static_cast<int>(std::lround(value));
}

std::optional<SpelledNote> step_note(const pugi::xml_node& step, const pugi::xml_node& alter) {
    const std::string_view text = trim_text(step.child_value());
    constexpr std::string_view LETTERS = "CDEFGAB";
    // The size test comes first, so text[0] exists. Lower-case letters and longer texts are
    // refused, and the caller sees a missing note.
    if (text.size() != 1 || LETTERS.find(text[0]) == std::string_view::npos)
        return std::nullopt;
    // The position in LETTERS is the letter number, 0 for C to 6 for B. A missing alter reads as
    // 0, and more than two sharps or flats are cut to two.
    return SpelledNote{static_cast<int>(LETTERS.find(text[0])),
                       std::clamp(int_value(alter), -2, 2)};
}

// Value 9 with alter -1 gives "addb9" for an added degree; value 5 with alter -1 gives "b5" for an
// altered one. For a subtracted degree the alter is ignored: value 3 gives "no3".
std::string degree_text(const pugi::xml_node& degree) {
    const int value = int_value(degree.child("degree-value"));
    const int alter = int_value(degree.child("degree-alter"));
    const std::string type(trim_text(degree.child("degree-type").child_value()));
    const std::string sign = alter < 0 ? "b" : alter > 0 ? "#" : "";
    if (type == "subtract")
        return "no" + std::to_string(value);
    if (type == "add")
        return "add" + sign + std::to_string(value);
    return sign + std::to_string(value);
}

// A <harmony> as the chart shows it and as it reads.
ChordChange harmony_change(const pugi::xml_node& harmony, NoteNaming naming) {
    ChordChange change;
    const pugi::xml_node kind = harmony.child("kind");
    const std::string kind_value(trim_text(kind.child_value()));
    // Handled before the root is read, since a harmony of this kind needs none.
    if (kind_value == "none") {
        change.written = "N.C.";
        change.chord = parse_chord_symbol("N.C.");
        return change;
    }
    const std::optional<SpelledNote> root = step_note(harmony.child("root").child("root-step"),
                                                      harmony.child("root").child("root-alter"));
    const std::optional<std::string> suffix = kind_suffix(kind_value);
    const pugi::xml_attribute shown = kind.attribute("text");
    // change.chord keeps its default value on this path; the function is tried first, then the
    // numeral root, then "?".
    if (!root) {
        // A function (Roman numeral) or a broken root: kept as written, not understood.
        change.written = std::string(trim_text(harmony.child("function").child_value()));
        if (change.written.empty())
            change.written = std::string(
                trim_text(harmony.child("numeral").child("numeral-root").child_value()));
        if (change.written.empty())
            change.written = "?";
        return change;
    }
    // Two texts are built side by side: structured, in international names from the kind and
    // degrees, is what the parser gets first, while written is what the chart shows. C dominant
    // with an added flat ninth gives "C7(addb9)" and, without a text attribute, "C7addb9" in
    // international naming.
    std::string structured = note_name(*root, NoteNaming::International) + suffix.value_or("?");
    // A text attribute wins even when it is empty. Without one, an unknown kind is shown by its
    // raw name rather than hidden.
    std::string written = note_name(*root, naming) +
                          (shown ? std::string(shown.value()) : suffix.value_or(kind_value));
    for (const pugi::xml_node& degree : harmony.children("degree")) {
        const std::string text = degree_text(degree);
        structured += "(" + text + ")";
        // A degree marked as not printed stays out of the shown text but has already been added to
        // structured, so it still takes part in the chord.
        if (std::string_view(degree.attribute("print-object").value()) != "no")
            written += text;
    }
    std::optional<SpelledNote> bass = step_note(harmony.child("bass").child("bass-step"),
                                                harmony.child("bass").child("bass-alter"));
    ChordSymbol chord = parse_chord_symbol(structured);
    // The kind may be unknown or the combination not understood. The shown text is then parsed in
    // the user's naming, and replaces the first result only if it is a chord.
    if (chord.status != ChordSymbolStatus::Chord) {
        ChordSymbol shown_chord = parse_chord_symbol(written, naming);
        if (shown_chord.status == ChordSymbolStatus::Chord)
            chord = shown_chord;
    }
    // An explicit bass takes precedence; the inversion is used only when there is none and the
    // chord's notes are known.
    if (!bass && chord.status == ChordSymbolStatus::Chord) {
        const int inversion = int_value(harmony.child("inversion"));
        const std::vector<SpelledNote> tones = chord_symbol_notes(chord, ToneSelection::All);
        // Inversion 1 takes the second note of the list. Zero is root position, and a number
        // beyond the list is ignored.
        if (inversion > 0 && inversion < static_cast<int>(tones.size()))
            bass = tones[static_cast<std::size_t>(inversion)];
    }
    if (bass) {
        written += "/" + note_name(*bass, naming);
        // The written text keeps the slash in any case, but chord.bass is set only when the bass
        // differs in pitch class from the root.
        if (chord.status == ChordSymbolStatus::Chord &&
            pitch_class_of(*bass) != pitch_class_of(chord.root))
            chord.bass = bass;
    }
    change.written = written;
    change.chord = chord;
    return change;
}

bool has_harmony(const pugi::xml_node& part) {
    for (const pugi::xml_node& measure : part.children("measure"))
        if (measure.child("harmony"))
            return true;
    return false;
}

// "C", "Eb", "F#m" from a signature's fifths and mode.
std::string key_text(int fifths, std::string_view mode) {
    // The signature goes up to seven sharps or flats; other numbers are cut to that range.
    fifths = std::clamp(fifths, -7, 7);
    // A minor tonic lies three fifths above the major one of the same signature: three flats give
    // -3 + 3 = 0, so "Cm", where major gives "Eb".
    if (mode == "minor")
        return note_name(note_at_fifth(fifths + 3), NoteNaming::International) + "m";
    return note_name(note_at_fifth(fifths), NoteNaming::International);
}

// Returns 0 for a missing or unusable tempo, which callers test as false, so a later mark can
// still supply the tempo.
double sound_tempo(const pugi::xml_node& sound) {
    const double tempo = sound.attribute("tempo").as_double(0);
    return std::isfinite(tempo) && tempo >= 1 && tempo <= 1000 ? tempo : 0;
}

} // namespace

bool read_musicxml(std::string_view xml, Song& song, std::string& reason, NoteNaming naming) {
    // The nodes used further down are light handles into this document, so it must outlive them,
    // the measures vector included.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        reason = std::string("uszkodzony plik XML: ") + parsed.description() + " (bajt " +
                 std::to_string(parsed.offset) + ")";
        return false;
    }
    const pugi::xml_node score = document.child("score-partwise");
    if (!score) {
        reason = document.child("score-timewise")
                     ? "MusicXML w ukladzie timewise nie jest obslugiwany"
                     : "to nie jest plik MusicXML";
        return false;
    }
    Song read;
    // The movement title is used only when the work has no title.
    read.title = std::string(trim_text(score.child("work").child("work-title").child_value()));
    if (read.title.empty())
        read.title = std::string(trim_text(score.child("movement-title").child_value()));

    // The first part with a harmony is read; chords in other parts are ignored. Without any, the
    // first part stays chosen and the function ends with the "no chords" reason.
    pugi::xml_node part = score.child("part");
    for (const pugi::xml_node& candidate : score.children("part")) {
        if (has_harmony(candidate)) {
            part = candidate;
            break;
        }
    }
    std::vector<pugi::xml_node> measures;
    for (const pugi::xml_node& measure : part.children("measure"))
        measures.push_back(measure);

    // The order the measures are played in: a backward repeat goes back to the last forward
    // repeat (or the start) as many times as it says, at most 16.
    std::vector<std::size_t> order;
    std::size_t repeat_start = 0;
    for (std::size_t m = 0; m < measures.size() && order.size() < MAX_MEASURES; ++m) {
        // Forward marks are looked for before the measure is added and backward ones after it, so
        // a measure that carries both repeats itself alone.
        for (const pugi::xml_node& barline : measures[m].children("barline"))
            if (std::string_view(barline.child("repeat").attribute("direction").value()) ==
                "forward")
                repeat_start = m;
        order.push_back(m);
        for (const pugi::xml_node& barline : measures[m].children("barline")) {
            const pugi::xml_node repeat = barline.child("repeat");
            if (std::string_view(repeat.attribute("direction").value()) != "backward")
                continue;
            // times counts all passes and defaults to 2. The first pass is already in the order,
            // so the loop below starts at 1 and adds times - 1 more.
            const int times = std::clamp(repeat.attribute("times").as_int(2), 1, 16);
            for (int t = 1; t < times; ++t)
                for (std::size_t r = repeat_start; r <= m && order.size() < MAX_MEASURES; ++r)
                    order.push_back(r);
            // A later backward repeat without its own forward mark then goes back to here, not
            // over the part already repeated.
            repeat_start = m + 1;
        }
    }

    // Chords are placed in quarter notes first, because the length of one is known only when the
    // start of the next is.
    struct Placed {
        ChordChange change;
        double quarters; // from the start of the song
    };
    std::vector<Placed> placed;
    // Divisions and the time signature are declared outside the loop, as a measure that does not
    // state them goes on with the current ones.
    int divisions = 1;
    TimeSignature time;
    double measure_start = 0; // in quarter notes
    bool key_read = false;
    // Walks the measures as played, so a repeated chord is placed once for each pass and the bar
    // numbers count played measures, not printed ones.
    for (std::size_t n = 0; n < order.size(); ++n) {
        const pugi::xml_node measure = measures[order[n]];
        long long position = 0; // in divisions
        long long furthest = 0;
        for (const pugi::xml_node& child : measure.children()) {
            const std::string_view name = child.name();
            if (name == "attributes") {
                if (child.child("divisions"))
                    divisions = std::clamp(int_value(child.child("divisions"), 1), 1, 1000000);
                if (const pugi::xml_node signature = child.child("time")) {
                    const int beats = std::clamp(int_value(signature.child("beats"), 4), 1, 64);
                    const int unit = std::clamp(int_value(signature.child("beat-type"), 4), 1, 64);
                    // The running signature changes with the music, while read.time keeps the
                    // first one found.
                    time = {beats, unit};
                    if (!read.time)
                        read.time = time;
                }
                if (const pugi::xml_node key = child.child("key"); key && !key_read) {
                    read.key = key_text(int_value(key.child("fifths")),
                                        trim_text(key.child("mode").child_value()));
                    key_read = true;
                }
            } else if (name == "note") {
                // The further notes of a chord start with the note before them and grace notes
                // take no measured time, so neither moves the position.
                if (!child.child("chord") && !child.child("grace"))
                    position += std::clamp(int_value(child.child("duration")), 0, 100000000);
            } else if (name == "backup") {
                position -= std::clamp(int_value(child.child("duration")), 0, 100000000);
                // A backup longer than what has been played stops at the start of the measure.
                position = std::max(position, 0LL);
            } else if (name == "forward") {
                position += std::clamp(int_value(child.child("duration")), 0, 100000000);
            } else if (name == "harmony") {
                // The offset is in divisions, may be negative and shifts this chord alone;
                // position is not changed. A result before the measure is moved to its start.
                const long long at = std::max(0LL, position + int_value(child.child("offset")));
                const double quarters = static_cast<double>(at) / divisions;
                ChordChange change = harmony_change(child, naming);
                change.bar = static_cast<int>(n) + 1;
                // Beats are counted in the signature's unit, from 1: 1.5 quarters into a 6/8
                // measure is 1 + 1.5 * 8 / 4 = beat 4.
                change.beat = 1 + quarters * time.beat_type / 4.0;
                placed.push_back({std::move(change), measure_start + quarters});
            } else if (name == "sound" && !read.tempo) {
                if (const double tempo = sound_tempo(child))
                    read.tempo = tempo;
            } else if (name == "direction" && !read.tempo) {
                if (const double tempo = sound_tempo(child.child("sound")))
                    read.tempo = tempo;
            }
            // Taken after each element, because a backup to write another voice lowers position
            // without making the measure shorter.
            furthest = std::max(furthest, position);
        }
        const double written_length = time.beats * 4.0 / time.beat_type;
        const double played = static_cast<double>(furthest) / divisions;
        // The time actually filled decides the length, so a pickup of one quarter moves the song
        // on by one quarter. A measure without durations gets its full written length, 3 quarters
        // in 3/4.
        measure_start += played > 0 ? played : written_length;
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Each chord ends where the next begins. After the loop measure_start is the end of the
        // song, and so the end of the last chord.
        const double end = i + 1 < placed.size() ? placed[i + 1].quarters : measure_start;
        placed[i].change.length = std::max(0.0, (end - placed[i].quarters) * time.beat_type / 4.0);
        read.changes.push_back(std::move(placed[i].change));
    }
    if (read.changes.empty()) {
        reason = "w pliku nie ma akordow (brak elementow harmony)";
        return false;
    }
    // Assigned only here, so a failed read leaves the caller's song as it was.
    song = std::move(read);
    return true;
}

namespace {

// Discarding closes the archive without writing any change, which suits one that is only read.
// unique_ptr does not call the deleter for a null pointer.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry read into memory, never more than `limit` bytes whatever the archive claims.
bool read_entry(zip_t* archive, const char* name, std::uintmax_t limit, std::string& out,
                std::string& reason) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0) {
        reason = std::string("w archiwum nie ma pliku ") + name;
        return false;
    }
    // The declared size, when there is one, allows an early refusal before anything is unpacked.
    // It is only a claim; the loop below counts the real bytes.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) {
        reason = "plik w archiwum za duzy po rozpakowaniu";
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive, name, 0));
    if (!file) {
        reason = "nie udalo sie rozpakowac archiwum .mxl";
        return false;
    }
    // The content is appended block by block, so after a failure out may hold the part read so
    // far; callers use it only when the result is true.
    out.clear();
    char buffer[65536];
    for (;;) {
        // A negative result is an error, such as damaged data, and 0 is the end of the entry.
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            reason = "uszkodzone archiwum .mxl";
            return false;
        }
        if (got == 0)
            break;
        // Tested before the append, so out does not grow past the limit even by one block.
        if (out.size() + static_cast<std::uintmax_t>(got) > limit) {
            reason = "plik w archiwum za duzy po rozpakowaniu";
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

} // namespace

bool read_mxl(std::span<const std::uint8_t> bytes, Song& song, std::string& reason,
              NoteNaming naming) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data. It is not copied either, so bytes must stay valid
    // until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        reason = "nie udalo sie otworzyc archiwum .mxl";
        return false;
    }
    // On success the archive takes over the source and releases it when closed; on failure the
    // source still belongs to this function, hence the zip_source_free below.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        reason = "to nie jest archiwum .mxl (zip)";
        return false;
    }
    // The score named by META-INF/container.xml, or else the first .xml or .musicxml outside
    // META-INF. Names are only looked up, never used as paths on disk.
    std::string score_name;
    std::string container;
    // A missing or unreadable container is not an error, as the search by name follows, so its
    // reason is not passed on.
    std::string ignored_reason;
    if (read_entry(archive.get(), "META-INF/container.xml", 1024 * 1024, container,
                   ignored_reason)) {
        pugi::xml_document document;
        // If the XML lacks one of these elements, pugixml returns empty nodes down the chain and
        // the name ends up empty, which starts the search below.
        if (document.load_buffer(container.data(), container.size()))
            score_name = document.child("container")
                             .child("rootfiles")
                             .child("rootfile")
                             .attribute("full-path")
                             .value();
    }
    // The search runs only when no name was given. A name that is given but not in the archive is
    // not replaced; read_entry then fails with its own reason.
    if (score_name.empty()) {
        const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
        // The bound on the count keeps an archive with a huge number of entries from holding up
        // the search.
        for (zip_int64_t i = 0; i < entries && i < 10000; ++i) {
            const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
            if (!name)
                continue;
            const std::string_view entry = name;
            if (!entry.starts_with("META-INF") &&
                (entry.ends_with(".xml") || entry.ends_with(".musicxml"))) {
                // The name returned by libzip belongs to the archive, so it is copied here.
                score_name = name;
                break;
            }
        }
    }
    if (score_name.empty()) {
        reason = "w archiwum .mxl nie ma partytury";
        return false;
    }
    std::string score;
    // From here the score is treated like a plain MusicXML file, with the same checks and reasons;
    // only the unpacked size is limited first.
    if (!read_entry(archive.get(), score_name.c_str(), MXL_UNPACKED_LIMIT, score, reason))
        return false;
    return read_musicxml(score, song, reason, naming);
}
