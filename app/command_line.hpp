// What the command line asks for, decided before SDL starts. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class CommandAction {
    Run,           // start the program, with midi_file loaded when it is set
    PrintHelp,     // print usage_text() and leave
    PrintVersion,  // print version_text() and leave
    UnknownOption, // print unknown_option_text() and usage_text() on the error stream, exit 2
    PrintChart,    // print the chart read from chart_file and leave, with no window
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    // Set whenever the command line names a file, an empty name included, so the loader reports it.
    std::optional<std::string> midi_file;
    std::string unknown_option; // the argument refused as UnknownOption
    std::string chart_file;     // "--chart FILE" or "--chart=FILE"; empty when the name is missing
    bool audio_sdl = false;     // "--audio=sdl" came first: sound through SDL even with JACK
};

// "--audio=sdl" first asks for SDL's sound and is taken off; then only the first argument decides.
// "--help"/"-h", "--version" and "--chart FILE" are options; "--" ends the options, so "sorvena --
// --help" opens a file named --help (as does ./--help). Any other argument starting with "-" is an
// unknown option; anything else is the MIDI file.
CommandLine parse_command_line(int argc, const char* const argv[]);

// "Nieznana opcja: <option>" and a line end.
std::string unknown_option_text(const std::string& option);

// Whether a window can be expected: an X or Wayland display is named, or the user chose SDL's
// video driver. Without any of them SDL would fall back to a driver with no visible window.
bool display_named(const char* x_display, const char* wayland_display, const char* video_driver);

// The line printed on the error stream when display_named is false.
inline constexpr const char* NO_DISPLAY_LINE =
    "Blad: brak ekranu (nie ustawiono DISPLAY ani WAYLAND_DISPLAY), nie moge otworzyc okna.";

// PROJECT_VERSION of the build, e.g. "0.1.0".
std::string_view sorvena_version();

// "sorvena " and the version, ended by a line end.
std::string version_text();

// The short Polish usage text: the argument, the options and the keys, ended by a line end.
std::string usage_text();
