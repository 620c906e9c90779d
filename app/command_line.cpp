// The command line: options before SDL starts, otherwise the MIDI file to load.
#include "app/command_line.hpp"

#include "ui/i18n.hpp"

#include <charconv>

#ifndef SORVENA_VERSION
#error "SORVENA_VERSION must come from the build (PROJECT_VERSION)"
#endif

// Turns the arguments into a CommandLine without printing or opening anything; the functions below
// build the texts that go with its outcomes. The first argument picks the branch, and some
// branches read a few more after it; whatever lies beyond those is ignored. Fields a branch leaves
// alone keep their defaults, so no arguments at all means a plain run. The display check likewise
// works only on values passed in by the caller.
CommandLine parse_command_line(int argc, const char* const argv[]) {
    CommandLine result;
    if (argc < 2 || argv[1] == nullptr)
        return result;
    const std::string_view first = argv[1];
    // Asks for SDL's sound instead of a JACK client of the program's own; what follows is read
    // as if it came first.
    if (first == "--audio=sdl") {
        // Moving argv on by one puts the option where the program name was: with "sorvena
        // --audio=sdl a.mid", argc drops from 3 to 2 and argv[1] becomes "a.mid". With nothing
        // after the option, argc is 1 and the defaults come back.
        result = parse_command_line(argc - 1, argv + 1);
        // Set after the recursive call, because that assignment replaces the whole result.
        result.audio_sdl = true;
        return result;
    }
    if (first == "--help" || first == "-h") {
        result.action = CommandAction::PrintHelp;
    } else if (first == "--version") {
        // Matching either the bare word or the prefix with "=" keeps something like "--chartx" out
        // of this branch, so it ends as an unknown option. The prefix is 8 characters long, so
        // "--chart=a.txt" yields "a.txt" and "--chart=" yields an empty name.
        result.action = CommandAction::PrintVersion;
    } else if (first == "--chart" || first.starts_with("--chart=")) {
        result.action = CommandAction::PrintChart;
        if (first != "--chart")
            result.chart_file = first.substr(8);
        else if (argc > 2 && argv[2] != nullptr)
            result.chart_file = argv[2];
    } else if (first == "--song") {
        // "--song FILE" opens the song screen at start, "--song FILE --tempo BPM" in tempo.
        result.song_file = argc > 2 && argv[2] != nullptr ? argv[2] : "";
        // The action stays Run unless this fourth argument is refused; without it no tempo is set.
        if (argc > 3 && argv[3] != nullptr) {
            const std::string_view option = argv[3];
            int bpm = 0;
            const char* value = argc > 4 && argv[4] != nullptr ? argv[4] : "";
            const std::string_view text = value;
            // from_chars stops at the first character that doesn't fit, so success alone is not
            // enough: "120x" parses as 120 but leaves end before the "x" and is refused. A missing
            // value becomes empty text, which fails with an error, as does a number too large for
            // int. Both limits, 20 and 400, are accepted.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bpm);
            if (option != "--tempo" || error != std::errc() || end != text.data() + text.size() ||
                bpm < 20 || bpm > 400) {
                result.action = CommandAction::UnknownOption;
                // A bad tempo is reported with its value, as in "--tempo 500"; any other word in
                // this place is reported alone.
                result.unknown_option =
                    option == "--tempo" ? std::string(option) + " " + value : std::string(option);
            } else {
                result.song_tempo = bpm;
            }
        }
    } else if (first == "--") {
        // The name is taken without looking at its first character, which is how a file starting
        // with "-" gets through. A lone "--" leaves midi_file unset.
        if (argc > 2 && argv[2] != nullptr)
            result.midi_file = argv[2];
    } else if (first.starts_with('-')) {
        // Must come after the known options, since they start with "-" too. A single "-" also ends
        // here.
        result.action = CommandAction::UnknownOption;
        result.unknown_option = first;
    } else {
        // An empty argument reaches this branch as well, and leaves midi_file set to an empty name
        // rather than unset.
        result.midi_file = first;
    }
    return result;
}

bool display_named(const char* x_display, const char* wayland_display, const char* video_driver) {
    // A variable that is set but empty counts as absent, the same as null.
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    return set(x_display) || set(wayland_display) || set(video_driver);
}

std::string unknown_option_text(const std::string& option) {
    return "Nieznana opcja: " + option + "\n";
}

std::string_view sorvena_version() {
    // The macro comes from the build, and the #error above stops compilation without it.
    return SORVENA_VERSION;
}

std::string version_text() {
    return "sorvena " + std::string(sorvena_version()) + "\n";
}

std::string usage_text() {
    // The adjacent literals join into one string, so _() looks up the whole help as a single
    // message, and any edit here changes the text it is looked up by. The button names at the end
    // repeat the labels of top_buttons by hand and have to follow them.
    return _("Uzycie: sorvena [PLIK.mid]\n"
             "       sorvena --help | --version\n"
             "       sorvena --chart PLIK   (akordy piosenki, bez okna)\n"
             "       sorvena --song PLIK [--tempo BPM]   (granie piosenki)\n"
             "\n"
             "Sorvena - nauka akordow na klawiaturze fortepianu (MIDI lub klawiatura komputera).\n"
             "PLIK.mid   plik MIDI wczytany na starcie; plik o nazwie od \"-\" podaj jako ./nazwa\n"
             "           albo po \"--\" (sorvena -- -nazwa.mid)\n"
             "\n"
             "Opcje:\n"
             "  -h, --help   ten tekst\n"
             "  --version    wersja programu\n"
             "  --chart PLIK wypisuje akordy piosenki (ChordPro, tekst z taktami, MusicXML,\n"
             "               MIDI): takt.miara symbol dzwieki, po jednej zmianie w wierszu\n"
             "  --song PLIK  otwiera ekran piosenki z plikiem (czekanie na akord); z --tempo BPM\n"
             "               gra w tempie\n"
             "\n"
             "Klawisze:\n"
             "  z s x d c v g b h n j m   pierwsza oktawa (biale z x c v b n m, czarne s d g h j)\n"
             "  q 2 w 3 e r 5 t 6 y 7 u   druga oktawa (biale q w e r t y u, czarne 2 3 5 6 7)\n"
             "  strzalka w lewo/w prawo   oktawa nizej/wyzej\n"
             "  Escape                    menu (w menu: strzalki, Page Up/Down, Home/End, Enter;\n"
             "                            Escape wraca)\n"
             "  F2                        cwiczenia: akordy i progresje (Tab: ustawienia,\n"
             "                            statystyki; Escape lub F2 wraca)\n"
             "  F3 (w cwiczeniach)        piosenka: akordy piosenki do grania (Escape wraca)\n"
             "  F10                       paleta dla daltonistow (niebieski/pomaranczowy) i z\n"
             "                            powrotem\n"
             "  F11                       pelny ekran i z powrotem (okno mozna tez powiekszac)\n"
             "\n"
             "Przyciski u gory ekranu: Odtwórz, W pętli, Nagraj, Nagraj krok, Pauza, Stop,\n"
             "Zapisz i Wczytaj (plik MIDI), Export WAV, Ćwiczenia.\n");
}
