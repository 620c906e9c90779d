// What the command line asks for, decided before SDL starts. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class CommandAction {
    Run,          // start the program, with midi_file loaded when it is set
    PrintHelp,    // print usage_text() and leave
    PrintVersion, // print version_text() and leave
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    // Set whenever the command line names a file, an empty name included, so the loader reports it.
    std::optional<std::string> midi_file;
};

// Only the first argument decides. "--help"/"-h" and "--version" are options; "--" ends the
// options, so "sorvena -- --help" opens a file named --help (as does ./--help). Anything else is
// the MIDI file, even when it starts with "-".
CommandLine parse_command_line(int argc, const char* const argv[]);

// PROJECT_VERSION of the build, e.g. "0.1.0".
std::string_view sorvena_version();

// "sorvena " and the version, ended by a line end.
std::string version_text();

// The short Polish usage text: the argument, the options and the keys, ended by a line end.
std::string usage_text();
