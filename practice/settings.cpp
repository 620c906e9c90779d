// The practice settings file.
#include "practice/settings.hpp"

#include "files/safe_write.hpp"
#include "files/settings_file.hpp"
#include "files/user_dirs.hpp"
#include "theory/chord_symbol.hpp"
#include "ui/notices.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// Problems with practice.json, for the window: which value was ignored and why.
using Problems = std::vector<std::string>*;

// The console's lines stay ASCII, as every line the practice mode prints.
std::string ascii_text(const std::string& text) {
    // Each key is a UTF-8 letter of two bytes, held as a C string because it does not fit in one
    // char. A letter outside this table passes through unchanged.
    static const std::pair<const char*, char> LETTERS[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
        {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'},
        {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'}};
    std::string out = text;
    // The search starts again from the front after each replacement. It ends because the plain
    // letter put in can never match a key of the table, so each pass removes one occurrence:
    // "wartość" becomes "wartośc" for ć first, then "wartosc" for ś.
    for (const auto& [letter, plain] : LETTERS)
        for (std::size_t at = out.find(letter); at != std::string::npos; at = out.find(letter))
            out.replace(at, std::string_view(letter).size(), 1, plain);
    return out;
}

// A value ignored is named on the console too, for the log; the file-wide problems have lines
// of their own.
void note_value_problem(Problems problems, std::string text) {
    // The console line has to come before the push below, which moves the text away. A caller that
    // passes no list still gets this line.
    std::cerr << "[Cwiczenia] Pominieto w practice.json: " << ascii_text(text) << std::endl;
    if (problems)
        problems->push_back(std::move(text));
}

// Adds to the window's list only. The caller prints its own console line where one is wanted, so
// nothing here reaches the log.
void note_problem(Problems problems, std::string text) {
    if (problems)
        problems->push_back(std::move(text));
}

// A key as a learner may write it, "Es-Dur" or "fis-Moll", in the program's own spelling: the
// mode's word in small letters. The tonic's case is the mode's sign and stays as written.
std::string key_spelling(const std::string& text) {
    // The last dash splits tonic from mode: "Es-Dur" has it at 2, the mode "Dur" becomes "dur",
    // and the result is "Es-dur". Text without a dash is not a key and comes back as it was.
    const auto dash = text.rfind('-');
    if (dash == std::string::npos)
        return text;
    std::string mode = text.substr(dash + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // the bytes of non-ASCII letters can be where char is signed.
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Any other word after the dash leaves the whole text untouched, capitals included, so a value
    // that merely contains a dash is not altered.
    return mode == "dur" || mode == "moll" ? text.substr(0, dash + 1) + mode : text;
}

// Reads one text setting and returns either an entry of `allowed` or the fallback, so callers can
// store the result unchecked. An absent key is normal and gives the fallback with no notice; a
// wrong kind or an unknown value gives it with one.
std::string string_of(const nlohmann::json& config, const char* key, const std::string& fallback,
                      const std::vector<std::string>& allowed, Problems problems) {
    const auto it = config.find(key);
    if (it == config.end())
        return fallback;
    if (!it->is_string()) {
        note_value_problem(problems, std::string("\"") + key + "\" nie jest tekstem");
        return fallback;
    }
    const std::string value = it->get<std::string>();
    // The exact spelling is tried first. Only then is the value respelt as a key, and the respelt
    // form must be in the list too, so "Es-Dur" is stored as "Es-dur" only where that key is a
    // permitted choice.
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end())
        return value;
    if (const std::string spelt = key_spelling(value);
        std::find(allowed.begin(), allowed.end(), spelt) != allowed.end())
        return spelt;
    note_value_problem(problems,
                       std::string("\"") + key + "\": nieznana wartość \"" + value + "\"");
    return fallback;
}

bool bool_of(const nlohmann::json& config, const char* key, bool fallback, Problems problems) {
    const auto it = config.find(key);
    if (it == config.end())
        return fallback;
    // Only JSON's own true and false count. 1, 0 and "true" in quotes are reported and leave the
    // fallback in place.
    if (it->is_boolean())
        return it->get<bool>();
    note_value_problem(problems, std::string("\"") + key + "\" nie jest true ani false");
    return fallback;
}

// The names a chord type is also written with, beside its suffix and id.
struct TypeAlias {
    const char* name;
    // Handed to practice_type_index, so it must be a suffix that function knows; otherwise the
    // alias leads to no type.
    const char* suffix;
};
// Matched against the whole name and with case kept, so "M7" gives maj7 and is never mixed up with
// "m7", and "-7" gives m7 without touching the dash inside "m7-5".
constexpr TypeAlias TYPE_ALIASES[] = {
    {"M7", "maj7"}, {"Δ7", "maj7"}, {"-7", "m7"}, {"min7", "m7"}, {"ø", "m7b5"},
    {"ø7", "m7b5"}, {"°7", "dim7"}, {"°", "dim"}, {"+", "aug"},   {"min", "m"},
    {"-", "m"},     {"moll", "m"},  {"mi", "m"},  {"o", "dim"},   {"o7", "dim7"},
};

int exact_type_of_name(const std::string& name) {
    // The table's own suffixes and ids are searched before the aliases, so an alias can never take
    // a name away from a real type.
    for (std::size_t i = 0; i < PRACTICE_CHORD_TYPES.size(); ++i)
        if (name == PRACTICE_CHORD_TYPES[i].suffix || name == PRACTICE_CHORD_TYPES[i].id)
            return static_cast<int>(i);
    for (const TypeAlias& alias : TYPE_ALIASES)
        if (name == alias.name)
            return practice_type_index(alias.suffix);
    return -1;
}

// The ways books write the same chords: "Maj7" or "MAJ7" for maj7 (the word's case says
// nothing, unlike M7 against m7), "-5" and "+9" after a number for b5 and #9 (m7-5, 7-9, 7+9),
// "Dur"/"Moll" for the ids, brackets around an alteration ("m7(b5)").
std::string common_type_spelling(std::string name) {
    // Three letters replace three, so the length and the loop's bound hold while the name is
    // edited. Writing the bound as at + 3 <= size also keeps names shorter than three letters out
    // without an unsigned subtraction going below zero.
    for (std::size_t at = 0; at + 3 <= name.size(); ++at)
        if (std::tolower(static_cast<unsigned char>(name[at])) == 'm' &&
            std::tolower(static_cast<unsigned char>(name[at + 1])) == 'a' &&
            std::tolower(static_cast<unsigned char>(name[at + 2])) == 'j')
            name.replace(at, 3, "maj");
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Looks at the character before in the input, not in the output. In "m7-5" the dash
        // follows 7 and becomes b, giving "m7b5"; in "-7" it opens the name, has no number before
        // it and stays a dash.
        const bool after_number = i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]));
        if (c == '(' || c == ')')
            continue;
        if (after_number && c == '-')
            out += 'b';
        else if (after_number && c == '+')
            out += '#';
        else
            out += c;
    }
    // Compared with the whole name, after the brackets are gone, so these words are changed only
    // when they stand alone.
    if (out == "Dur" || out == "DUR")
        return "dur";
    if (out == "Moll" || out == "MOLL")
        return "moll";
    return out;
}

// Any other way charts write a type ("aug7", "+7", "alt", "7(b9,#11)", "-11", "Δ13"), read
// by the chord-symbol reader on C: the type whose tones it names; -1 for none. "alt" alone is
// the altered dominant.
int practice_type_of_symbol_suffix(const std::string& name) {
    if (name == "alt")
        return practice_type_index("7alt");
    // An empty name would turn into a bare "C" below and be read as a chord, so it is refused
    // here. Space at either end is refused as well, rather than left to the reader.
    if (name.empty() || std::isspace(static_cast<unsigned char>(name.front())) ||
        std::isspace(static_cast<unsigned char>(name.back())))
        return -1;
    // The C is only a carrier that makes the suffix a complete symbol. A symbol with a bass note
    // names more than a type, so it matches none.
    const ChordSymbol chord = parse_chord_symbol("C" + name);
    if (chord.status != ChordSymbolStatus::Chord || chord.bass)
        return -1;
    if (const int t = practice_type_index(chord.suffix); t >= 0)
        return t;
    // The same tones written another way.
    const std::set<int> classes = chord_symbol_pitch_classes(chord, ToneSelection::All);
    // Item root 0 is the same C the symbol was read on, so the two sets of pitch classes can be
    // compared directly. They must be equal, and the first type in table order wins.
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
        if (practice_pitch_classes({0, static_cast<int>(t), 0}) == classes)
            return static_cast<int>(t);
    // Its required tones a right answer to a type ("7(b9,#11)" to 7alt).
    const std::set<int> required = chord_symbol_pitch_classes(chord, ToneSelection::Required);
    // The loosest test comes last: it accepts a type whose answer check is satisfied by the
    // symbol's required tones alone. Run earlier, it could claim a name that an exact match of
    // tones gives to a later type.
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
        if (check_answer({0, static_cast<int>(t), 0}, required).right)
            return static_cast<int>(t);
    return -1;
}

} // namespace

// Goes from strict to loose and stops at the first hit: the name as written, then its common
// respelling, then the chord-symbol reader. "m7-5" is no exact name, becomes "m7b5" in the second
// step and ends there. The reader gets the original name, not the respelt one. Returns -1 when all
// three fail.
int practice_type_of_name(const std::string& name) {
    if (const int exact = exact_type_of_name(name); exact >= 0)
        return exact;
    if (const int common = exact_type_of_name(common_type_spelling(name)); common >= 0)
        return common;
    return practice_type_of_symbol_suffix(name);
}

// Filled during static initialisation, major keys before minor ones, each group in the order
// circle_of_fifths gives. The initialisation order between source files is not fixed, so another
// file's static initialiser must not rely on this list being ready.
const std::vector<std::string> PRACTICE_LEARNER_KEYS = [] {
    std::vector<std::string> names;
    for (KeyMode mode : {KeyMode::Dur, KeyMode::Moll})
        for (const MusicalKey& key : circle_of_fifths(mode))
            names.push_back(key_name(key));
    return names;
}();

std::string default_practice_settings_path() {
    return user_config_file("practice.json", "./sorvena_practice.json");
}

namespace {

// The file's JSON object, or nothing: a missing file quietly; one that cannot be used with a
// console line and a notice, and kept aside before the first change of a setting writes the
// defaults over it.
std::optional<nlohmann::json> read_practice_file(const std::string& path,
                                                 std::vector<std::string>* problems) {
    // Two cases return from inside the switch: a missing file and a good JSON object. Every other
    // case breaks out and reaches the set-aside step at the bottom, so a new status that means an
    // unusable file should break too.
    const SettingsFileText file = read_settings_file(path);
    switch (file.status) {
    case SettingsFileStatus::Missing:
        return std::nullopt;
    case SettingsFileStatus::CannotOpen:
        note_problem(problems,
                     "nie da się odczytać pliku (" + file.reason + "), ustawienia domyślne");
        break;
    case SettingsFileStatus::NotAFile:
        note_problem(problems, "to nie jest zwykły plik, ustawienia domyślne");
        break;
    case SettingsFileStatus::TooLarge:
        std::cerr << "[Cwiczenia] Plik practice.json jest wiekszy niz 1 MB, pomijam go. Uzywam "
                     "ustawien domyslnych."
                  << std::endl;
        note_problem(problems, "plik jest większy niż 1 MB, ustawienia domyślne");
        break;
    case SettingsFileStatus::Read:
        try {
            // One value from the start, as the stream read it before the size limit.
            std::istringstream in(file.text);
            nlohmann::json config;
            in >> config;
            // Valid JSON such as a list or a bare number is thrown into the handler below, so it
            // takes the same road as a syntax error. The callers can then look keys up without
            // checking the kind again.
            if (!config.is_object())
                throw std::runtime_error("to nie jest obiekt JSON");
            return config;
        } catch (const std::exception& e) {
            std::cerr << "[Cwiczenia] Uszkodzony plik practice.json: " << e.what()
                      << ". Uzywam ustawien domyslnych." << std::endl;
            note_problem(problems, "nie da się odczytać pliku (" + std::string(e.what()) +
                                       "), ustawienia domyślne");
        }
        break;
    }
    // Has to stay outside the switch and after it, as the shared end of all the failures. A
    // missing file never gets here, since there is nothing to keep.
    set_aside_unusable_settings("[Cwiczenia] ", path, file, std::time(nullptr));
    return std::nullopt;
}

// A list of names from a table, kept in table order and each once; a value that is not a list,
// or a list with no known name, keeps `fallback`.
template <class IndexOf, class NameAt>
std::vector<std::string>
table_list_of(const nlohmann::json& config, const char* key, std::size_t count, IndexOf index_of,
              NameAt name_at, const std::string& unknown, const std::vector<std::string>& fallback,
              Problems problems) {
    const auto it = config.find(key);
    if (it == config.end())
        return fallback;
    if (!it->is_array()) {
        note_value_problem(problems, std::string("\"") + key + "\" nie jest listą");
        return fallback;
    }
    // One mark for each row of the table gives both the order and the uniqueness: "min7" and "m7"
    // in the file set the same mark, so the type is listed once, at its table place.
    std::vector<bool> chosen(count);
    for (const nlohmann::json& entry : *it) {
        // An entry that is not text gets -1 without asking the lookup, since reading it as a
        // string would throw. It is then reported like an unknown name, and the good entries
        // around it still count.
        const int index = entry.is_string() ? index_of(entry.get<std::string>()) : -1;
        if (index >= 0)
            chosen[static_cast<std::size_t>(index)] = true;
        else
            note_value_problem(problems, unknown + entry.dump());
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        if (chosen[i])
            names.push_back(name_at(i));
    // An empty list in the file also ends here and gives the fallback, with no notice because
    // there was no entry to report.
    return names.empty() ? fallback : names;
}

} // namespace

namespace {

// The file's object for `settings`: every key the file may hold.
nlohmann::json settings_json(const PracticeSettings& settings) {
    // Serves two callers: saving writes this object, and the unknown-key check takes its names as
    // the full list of known ones. A new setting must be added here as well as to the loader, or
    // it is not saved and its key is reported as unknown.
    nlohmann::json config;
    config["types"] = settings.types;
    config["roots"] = settings.roots;
    config["inversions"] = settings.inversions;
    config["drill"] = settings.drill;
    config["key"] = settings.key;
    config["progressions"] = settings.progressions;
    config["cycle"] = settings.cycle;
    config["note_names"] = settings.note_names;
    config["session_goal"] = settings.session_goal;
    config["ask"] = settings.ask;
    config["voice_leading"] = settings.voice_leading;
    config["tempo"] = settings.tempo;
    config["voicing"] = settings.voicing;
    config["split"] = settings.split;
    return config;
}

// Edits needed to turn `a` into `b` (letters inserted, removed or changed).
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // A single row stands in for the whole table: after i letters of `a`, row[j] is the cost of
    // turning them into the first j letters of `b`. Before any letter of `a`, that is j
    // insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value one column to the left, which the loop is about to
        // overwrite and still needs for changing a letter.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are removing a letter of `a`, inserting one of `b`, or changing
            // one for the other, which costs nothing when they are equal. row[j] is still the old
            // row here and row[j - 1] already the new one, so the columns must run left to right.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Each key the program does not know, named, with the known key it is nearest to when that is
// a slip of a few letters ("sesion_goal").
void note_unknown_keys(const nlohmann::json& config, Problems problems) {
    // Only the key names of this default object are used; its values play no part.
    const nlohmann::json known = settings_json(PracticeSettings{});
    for (const auto& item : config.items()) {
        if (known.contains(item.key()))
            continue;
        std::string nearest;
        // Starts one above the largest distance accepted, because the test below is strict.
        // "sesion_goal" has 11 letters, so up to 3 edits pass and `best` starts at 4;
        // "session_goal" is 1 edit away and is suggested. Short keys still allow 2 edits.
        std::size_t best = std::max<std::size_t>(2, item.key().size() / 3) + 1;
        for (const auto& candidate : known.items())
            if (const std::size_t d = edit_distance(item.key(), candidate.key()); d < best) {
                best = d;
                nearest = candidate.key();
            }
        // The key comes from the file, so it is dumped as JSON to get its quotes and escapes. It
        // is only reported: the settings do not hold it, and the next save leaves it out.
        note_value_problem(problems,
                           "nieznany klucz " + nlohmann::json(item.key()).dump() +
                               (nearest.empty() ? std::string() : " (może \"" + nearest + "\"?)"));
    }
}

} // namespace

// Always returns usable settings. Each field starts at its default and changes only when the file
// holds a valid value for it, so one bad value costs that setting alone. `problems` may be null.
PracticeSettings load_practice_settings(const std::string& path,
                                        std::vector<std::string>* problems) {
    PracticeSettings settings;
    const std::optional<nlohmann::json> file = read_practice_file(path, problems);
    if (!file)
        return settings;
    const nlohmann::json& config = *file;

    note_unknown_keys(config, problems);
    // Whatever spelling the file uses, the table's suffix is what gets stored, so "min7" in the
    // file is "m7" in the settings and in the next save.
    settings.types = table_list_of(
        config, "types", PRACTICE_CHORD_TYPES.size(),
        [](const std::string& name) { return practice_type_of_name(name); },
        [](std::size_t t) { return std::string(PRACTICE_CHORD_TYPES[t].suffix); },
        "nieznany typ akordu ", settings.types, problems);
    // The roots are either the word for all of them or one key name, so both kinds go into a
    // single list of choices.
    std::vector<std::string> root_choices{ALL_ROOTS};
    root_choices.insert(root_choices.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    settings.roots = string_of(config, "roots", settings.roots, root_choices, problems);
    settings.inversions = bool_of(config, "inversions", settings.inversions, problems);
    settings.drill =
        string_of(config, "drill", settings.drill, {CHORD_DRILL, PROGRESSION_DRILL}, problems);
    settings.key = string_of(config, "key", settings.key, PRACTICE_LEARNER_KEYS, problems);
    if (const auto it = config.find("progressions"); it != config.end() && !it->is_array()) {
        note_value_problem(problems, "\"progressions\" nie jest listą");
    } else if (it != config.end()) {
        // The outer loop runs over the table, not the file, which puts the names in table order
        // and each once. The second pass below only reports entries that match no progression,
        // including those that are not text.
        for (const Progression& progression : PROGRESSIONS)
            if (std::find(it->begin(), it->end(), nlohmann::json(progression.name)) != it->end())
                settings.progressions.emplace_back(progression.name);
        for (const nlohmann::json& entry : *it)
            if (std::none_of(PROGRESSIONS.begin(), PROGRESSIONS.end(),
                             [&](const Progression& p) { return entry == nlohmann::json(p.name); }))
                note_value_problem(problems, "nieznana progresja " + entry.dump());
    }
    settings.cycle = bool_of(config, "cycle", settings.cycle, problems);
    settings.note_names = string_of(config, "note_names", settings.note_names,
                                    {INTERNATIONAL_NAMES, POLISH_NAMES, SOLFEGE_NAMES}, problems);
    settings.ask = table_list_of(
        config, "ask", PRACTICE_ASK_WAYS.size(),
        [](const std::string& name) { return practice_ask_index(name); },
        [](std::size_t w) { return std::string(PRACTICE_ASK_WAYS[w]); }, "nieznany sposób pytania ",
        settings.ask, problems);
    if (const auto it = config.find("session_goal"); it != config.end()) {
        // The kind is tested first because get would throw on text. The range is tested in 64 bits
        // before narrowing to int, so 4294967297 is refused instead of turning into 1.
        if (it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
            it->get<std::int64_t>() <= MAX_SESSION_GOAL)
            settings.session_goal = it->get<int>();
        else
            note_value_problem(problems, "\"session_goal\" musi być liczbą całkowitą od 1 do " +
                                             std::to_string(MAX_SESSION_GOAL));
    }
    settings.voice_leading = bool_of(config, "voice_leading", settings.voice_leading, problems);
    if (const auto it = config.find("tempo"); it != config.end()) {
        const bool whole = it->is_number_integer();
        // -1 stands in for anything that is not a whole number, so 120.5 or "120" in quotes ends
        // in the same notice as a number out of range.
        const std::int64_t bpm = whole ? it->get<std::int64_t>() : -1;
        // 0 is tested apart from the range because it means no tempo and lies outside the playable
        // limits.
        if (bpm == 0 || (bpm >= MIN_PRACTICE_TEMPO && bpm <= MAX_PRACTICE_TEMPO))
            settings.tempo = static_cast<int>(bpm);
        else
            note_value_problem(problems, "\"tempo\" musi być liczbą całkowitą: 0 (bez tempa) "
                                         "albo od " +
                                             std::to_string(MIN_PRACTICE_TEMPO) + " do " +
                                             std::to_string(MAX_PRACTICE_TEMPO));
    }
    settings.voicing = string_of(config, "voicing", settings.voicing,
                                 {VOICING_NAMES.begin(), VOICING_NAMES.end()}, problems);
    if (const auto it = config.find("split"); it != config.end()) {
        // Both ends are accepted. As with the session goal, the kind is checked before the value
        // is read and the range before it is narrowed.
        if (it->is_number_integer() && it->get<std::int64_t>() >= 21 &&
            it->get<std::int64_t>() <= 108)
            settings.split = it->get<int>();
        else
            note_value_problem(problems,
                               "\"split\" musi być numerem klawisza MIDI od 21 (A0) do 108 (C8)");
    }
    return settings;
}

bool save_practice_settings(const std::string& path, const PracticeSettings& settings) {
    // The whole text is built before the file is touched, so a failure to produce the JSON returns
    // false and leaves the old file as it was.
    const nlohmann::json config = settings_json(settings);
    std::string text;
    try {
        // Strict: a string that is not UTF-8 fails here instead of writing a broken file.
        text = config.dump(4, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
    } catch (const std::exception& e) {
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac ustawien: " << e.what() << std::endl;
        return false;
    }
    std::string reason;
    // A view into `text`, not a copy, so `text` must stay alive and unchanged until the write
    // returns.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!write_file_replacing(path, bytes, &reason)) {
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac pliku " << path << ": " << reason
                  << std::endl;
        return false;
    }
    return true;
}

std::vector<int> practice_roots(const PracticeSettings& settings) {
    // No value here means the setting names no key, and the twelve pitch classes 0 to 11 are used
    // instead, so the result is not left empty for that reason.
    if (const auto roots = key_root_pitch_classes(settings.roots))
        return *roots;
    std::vector<int> all(12);
    for (int pc = 0; pc < 12; ++pc)
        all[pc] = pc;
    return all;
}

std::vector<PracticeItem> practice_pool(const PracticeSettings& settings) {
    const VoicingRule voicing = practice_voicing(settings);
    if (voicing == VoicingRule::Any)
        return practice_pool(settings.types, practice_roots(settings), settings.inversions,
                             practice_ask_ways(settings));
    // A voicing names its own bass: root position only, and only the types it fits (all the
    // chosen ones, voiced any way, when it fits none).
    std::vector<std::string> fitting;
    for (const std::string& suffix : settings.types)
        if (practice_voicing_fits(practice_type_index(suffix), voicing))
            fitting.push_back(suffix);
    // The inversions flag is true only when no type fits and the learner asked for inversions. If
    // one of three chosen types fits, the pool holds that type alone in root position; if none
    // fits, it is the pool that no voicing would give.
    return practice_pool(fitting.empty() ? settings.types : fitting, practice_roots(settings),
                         fitting.empty() && settings.inversions, practice_ask_ways(settings));
}

// The two rules split between the hands have their own test, and the rest go to voicing_fits. A
// new rule for two hands needs its own branch here.
bool practice_voicing_fits(int type, VoicingRule rule) {
    if (rule == VoicingRule::HandsBassChord)
        return hands_fit(type, HandsPart::BassAndChord);
    if (rule == VoicingRule::HandsShellUpper)
        return hands_fit(type, HandsPart::ShellAndUpper);
    return voicing_fits(type, rule);
}

VoicingRule practice_voicing(const PracticeSettings& settings) {
    // The index is cast straight to the enum, so the order of names behind voicing_index must
    // match the order of VoicingRule. An unknown name becomes Any, which leaves the pool
    // unrestricted.
    const int index = voicing_index(settings.voicing);
    return index < 0 ? VoicingRule::Any : static_cast<VoicingRule>(index);
}

std::vector<int> practice_ask_ways(const PracticeSettings& settings) {
    // Settings can also be filled in by code rather than the loader, so unknown names are skipped
    // here again. The result is never empty: asking by name is the last resort.
    std::vector<int> ways;
    for (const std::string& name : settings.ask)
        if (const int way = practice_ask_index(name); way >= 0)
            ways.push_back(way);
    if (ways.empty())
        ways.push_back(ASK_NAME);
    return ways;
}

NoteNaming practice_naming(const PracticeSettings& settings) {
    // Any value other than the solfege and Polish names, even an unknown one, falls through to
    // international naming.
    if (settings.note_names == SOLFEGE_NAMES)
        return NoteNaming::Solfege;
    return settings.note_names == POLISH_NAMES ? NoteNaming::Polish : NoteNaming::International;
}

MusicalKey practice_key(const PracticeSettings& settings) {
    const auto key = parse_key(settings.key);
    // A key that parses is still refused unless it is one of the learner's keys in exactly that
    // spelling. The test on `key` comes first, so it is dereferenced only when it holds a value.
    return key && std::find(PRACTICE_LEARNER_KEYS.begin(), PRACTICE_LEARNER_KEYS.end(),
                            settings.key) != PRACTICE_LEARNER_KEYS.end()
               ? *key
               : MusicalKey{};
}

std::vector<const Progression*> practice_progressions(const PracticeSettings& settings) {
    // Only progressions for the mode of the practice key are considered, so chosen names from the
    // other mode drop out. If none is left, all those of the mode are returned, in the order
    // progressions_for gives and not that of the settings.
    std::vector<const Progression*> all = progressions_for(practice_key(settings).mode);
    std::vector<const Progression*> chosen;
    for (const Progression* progression : all)
        if (std::find(settings.progressions.begin(), settings.progressions.end(),
                      progression->name) != settings.progressions.end())
            chosen.push_back(progression);
    return chosen.empty() ? all : chosen;
}
