// Writes the seed corpus of the fuzz targets: files of our own MIDI writer and configuration
// saver, and small hand-made inputs for what they never produce. Usage: fuzz_make_seeds DIR
// (DIR/midi_file, DIR/config, DIR/midi_callback and DIR/journal are filled).
#include "files/midi_file.hpp"
#include "files/window_settings.hpp"
#include "menu/menu.hpp"
#include "practice/journal.hpp"
#include "practice/settings.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void put(const fs::path& path, const std::string& text) {
    put(path, Bytes(text.begin(), text.end()));
}

// A header and the given track chunks, as hand-made files from other programs look.
Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes out = {'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 static_cast<std::uint8_t>(format),
                 0,
                 static_cast<std::uint8_t>(tracks.size()),
                 static_cast<std::uint8_t>(division >> 8),
                 static_cast<std::uint8_t>(division)};
    for (const Bytes& track : tracks) {
        const auto n = static_cast<std::uint32_t>(track.size());
        out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24),
                               static_cast<std::uint8_t>(n >> 16),
                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

void midi_file_seeds(const fs::path& dir) {
    std::vector<RecordedNote> tune;
    for (std::uint32_t i = 0; i < 8; ++i) {
        tune.push_back({i * 250, static_cast<std::uint8_t>(60 + i), 100, true});
        tune.push_back({i * 250 + 200, static_cast<std::uint8_t>(60 + i), 64, false});
    }
    put(dir / "own_empty.mid", midi_file_bytes({}));
    put(dir / "own_tune.mid", midi_file_bytes(tune));
    put(dir / "own_chord.mid", midi_file_bytes({{0, 60, 90, true},
                                                {0, 64, 90, true},
                                                {0, 67, 90, true},
                                                {1500, 60, 0, false},
                                                {1500, 64, 0, false},
                                                {1500, 67, 0, false}}));
    // A gap of 2^28 ms and more, written with empty meta events between its delta-times.
    put(dir / "own_long_gap.mid",
        midi_file_bytes({{0, 60, 100, true}, {0x12345678, 60, 0, false}}));

    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    auto with_end = [&](Bytes track) {
        track.insert(track.end(), end.begin(), end.end());
        return track;
    };
    // Format 1: a tempo track and two note tracks, 480 ticks per quarter note.
    put(dir / "format1_tempo.mid",
        smf(1, 480,
            {with_end({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03,
                       0xD0, 0x90}),
             with_end({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}),
             with_end({0x81, 0x70, 0x91, 64, 80, 0x81, 0x70, 0x91, 64, 0})}));
    // Running status, a system-exclusive event and a text event between the notes.
    put(dir / "running_status_sysex.mid",
        smf(0, 96,
            {with_end({0x00, 0x90, 60,   100,  0x10, 62,   100,  0x00, 0xF0, 0x03, 0x7E, 0x7F,
                       0xF7, 0x10, 0xFF, 0x01, 0x04, 't',  'e',  'x',  't',  0x00, 60,   0,
                       0x00, 0x80, 62,   0x40, 0x00, 0xB0, 0x40, 0x7F, 0x00, 0xC0, 0x05})}));
    // SMPTE division: 25 frames per second, 40 ticks per frame.
    put(dir / "smpte.mid",
        smf(0, 0xE728, {with_end({0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0x00})}));
    // Format 2 and a chunk of an unknown type before the track.
    Bytes unknown = smf(2, 500, {with_end({0x00, 0x90, 48, 70, 0x64, 0x80, 48, 0x00})});
    unknown.insert(unknown.begin() + 14, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2});
    put(dir / "format2_unknown_chunk.mid", unknown);
    // A track that says it is longer than the file, cut in the middle of an event.
    Bytes cut = midi_file_bytes(tune);
    cut.resize(cut.size() - 7);
    put(dir / "truncated.mid", cut);
    put(dir / "not_midi.txt", std::string("MThx this is no MIDI file\n"));
}

void config_seeds(const fs::path& dir) {
    // The file our own saver writes, with settings changed from the defaults.
    const fs::path home = fs::temp_directory_path() / "sorvena-make-seeds-home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    ApplicationMenu menu(MidiPortAccess{}, nullptr, {});
    menu.use_sinusoid = true;
    menu.loaded_midi_port = 1;
    menu.loaded_sf2_file = "TimGM6mb.sf2";
    menu.loaded_instrument_index = 12;
    menu.selected_instrument_index = 12;
    menu.selected_index = 3;
    menu.saveConfiguration();
    fs::copy_file(menu.configPath(), dir / "own_saved.json", fs::copy_options::overwrite_existing);
    fs::remove_all(home);

    put(dir / "empty_object.json", std::string("{}"));
    put(dir / "wrong_types.json",
        std::string(R"({"use_sinusoid": "yes", "loaded_midi_port": [1], "loaded_sf2_file": 3})"));
    put(dir / "large_numbers.json",
        std::string(R"({"loaded_midi_port": 4294967296, "loaded_instrument_index": -1e300,)"
                    R"( "selected_instrument_index": 2.5, "last_menu_selection": -7})"));
    put(dir / "path_in_name.json",
        std::string(R"({"loaded_sf2_file": "../../etc/passwd", "config_version": 1})"));
    put(dir / "not_object.json", std::string("[1, 2, 3]"));
    put(dir / "broken.json", std::string(R"({"use_sinusoid": tru)"));
    put(dir / "unicode.json",
        std::string(R"({"loaded_sf2_file": "Fort\u0065pian\u00f3\u0000.sf2"})"));
}

void midi_callback_seeds(const fs::path& dir) {
    // Record a chord from two channels, stop, play it back with a key pressed during playback.
    put(dir / "record_and_play.bin",
        Bytes{0x02, 0x23, 0x90, 60,   100,  0x23, 0x95, 64,   90,   0x0A, 0x23,
              0x80, 60,   64,   0x23, 0x90, 64,   0,    0x05, 0x00, 0x1F, 0x23,
              0x90, 72,   100,  0x1F, 0x23, 0x80, 72,   0,    0x1F});
    // Step recording, with messages of other kinds and lengths in between.
    put(dir / "step_record.bin",
        Bytes{0x03, 0x23, 0x90, 60,   100,  0x22, 0xC0, 5, 0x23, 0x80, 60, 0,   0x24, 0xB0,
              64,   127,  0x21, 0xFE, 0x23, 0x99, 62,   1, 0x23, 0x89, 62, 127, 0x03});
    // Recording paused and resumed in the middle, and a loop.
    put(dir / "pause_and_loop.bin",
        Bytes{0x02, 0x23, 0x90, 50,   100,  0x04, 0x23, 0x80, 50,   0,    0x0A, 0x23,
              0x90, 52,   80,   0x0F, 0x01, 0x1F, 0x1F, 0x1F, 0x04, 0x1F, 0x04, 0x1F});
}

void practice_settings_seeds(const fs::path& dir) {
    PracticeSettings own;
    own.types = {"7", "maj7", "m7b5"};
    own.roots = "Es-dur";
    own.drill = PROGRESSION_DRILL;
    own.key = "fis-moll";
    own.progressions = {"ii-V-I"};
    own.cycle = true;
    own.session_goal = 40;
    own.ask = {"nazwa", "nuty", "sluch"};
    own.voice_leading = true;
    own.tempo = 90;
    save_practice_settings((dir / "own_saved.json").string(), own);
    put(dir / "spellings.json",
        std::string(
            R"({"types": ["m7-5", "Maj7", "M7", "7+9"], "key": "Es-Dur", "roots": "a-Moll"})"));
    put(dir / "unknown_keys.json",
        std::string(R"({"sesion_goal": 5, "Tempo": 90, "types": "7", "ask": [], "tempo": 1e99})"));
    put(dir / "not_object.json", std::string("[\"types\"]"));
    put(dir / "broken.json", std::string(R"({"types": ["7")"));
}

void window_settings_seeds(const fs::path& dir) {
    save_window_settings((dir / "own_saved.json").string(),
                         {WindowSize{2340, 960}, true, PaletteKind::ColourSafe});
    put(dir / "edges.json", std::string(R"({"width": 292, "height": 16384, "palette": "x"})"));
    put(dir / "wrong_types.json",
        std::string(R"({"width": 1e400, "height": -0, "fullscreen": "tak", "palette": 1})"));
    put(dir / "broken.json", std::string(R"({"width": 1500)"));
}

void midi_stream_seeds(const fs::path& dir) {
    // The first byte picks the cuts. A chord on and off with running status.
    put(dir / "running_status.bin",
        Bytes{0x01, 0x90, 60, 100, 64, 100, 67, 100, 0x80, 60, 0, 64, 0, 67, 0});
    // A sysex whose end byte never comes, ended by a note; real-time bytes inside messages.
    put(dir / "sysex_and_realtime.bin",
        Bytes{0x07, 0xF0, 0x7E, 0x7F, 0xF8, 0x09, 0x90, 0xFE, 62,   0xF8, 90, 0xF0, 1, 2,   0xF7,
              0xB0, 64,   127,  0xE0, 0,    0x40, 0xC0, 5,    0xF2, 1,    2,  0xF1, 3, 0xF6});
    // Data bytes with no status, then channel pressure with running status.
    put(dir / "stray_data.bin", Bytes{0x33, 5, 6, 7, 0xD3, 40, 41, 42, 0xF7, 43});
}

// Journals as the history's writer leaves them, and one cut short by a kill.
void journal_seeds(const fs::path& dir) {
    AttemptRecord chord;
    chord.at = "2026-12-18T10:15:30Z";
    chord.item = "G:7:1";
    chord.target = "G7/B";
    chord.correct = true;
    chord.seconds = 2.4;
    AttemptRecord change = chord;
    change.at = "2026-12-18T10:15:31Z";
    change.kind = "progresja";
    change.item = "ii-V-I:2";
    change.target = "G7";
    change.correct = false;
    change.seconds = 1.5;
    change.misses = 1;
    change.numeral = "V";
    change.key_name = "C-dur";
    change.tempo_bpm = 72;
    change.offset_ms = -35;
    change.voice_distance = 3;
    change.voice_least = 2;
    const std::string first = journal_line(
        {"5f3a9c0e12ab34cd-0", chord, ItemSchedule{2, 1797588990000, 3, 1797588930000}, {}});
    const std::string second =
        journal_line({"5f3a9c0e12ab34cd-1", change,
                      ItemSchedule{1, 1797588931000, 1, 1797588931000}, "ii-V-I@C-dur"});
    put(dir / "one_answer.jsonl", first);
    put(dir / "two_answers.jsonl", first + second);
    put(dir / "cut_short.jsonl", first + second.substr(0, second.size() / 2));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds DIR\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"midi_file", "config", "midi_callback", "practice_settings",
                               "window_settings", "midi_stream", "journal"})
        fs::create_directories(root / target);
    std::ostringstream quiet;
    auto* saved = std::cout.rdbuf(quiet.rdbuf());
    midi_file_seeds(root / "midi_file");
    config_seeds(root / "config");
    midi_callback_seeds(root / "midi_callback");
    practice_settings_seeds(root / "practice_settings");
    window_settings_seeds(root / "window_settings");
    midi_stream_seeds(root / "midi_stream");
    journal_seeds(root / "journal");
    std::cout.rdbuf(saved);
    return 0;
}
