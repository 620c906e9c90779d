// Which command lines print help or the version and which name the MIDI file to load.
#include "app/command_line.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

// Builds the arguments as main() receives them: the program name first and a null pointer after
// the last one.
CommandLine parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"sorvena"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    // The count leaves out the closing null. The array itself is gone after the return, so a
    // result may refer to the argument strings but not to the array.
    return parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
}

// A null midi_file and an empty one are different expectations: no file at all, against a file
// whose name is empty.
struct Case {
    std::vector<const char*> args;
    CommandAction action;
    const char* midi_file; // null: no file to load
};

TEST(CommandLine, DecidesByFirstArgument) {
    // The first argument settles the action: "song.mid" before "--help" loads the file, while
    // "--help" before "song.mid" prints help. "--" ends the options, so the next argument is a
    // name even when it begins with a dash, and with nothing after it there is no file. Options
    // have to match in full, so "--helpme" is refused.
    const std::vector<Case> cases = {
        {{}, CommandAction::Run, nullptr},
        {{"song.mid"}, CommandAction::Run, "song.mid"},
        // An empty name is still a file to load, and the loader reports that it cannot.
        {{""}, CommandAction::Run, ""},
        {{"/home/ala/Muzyka/pieśń z spacją.mid"},
         CommandAction::Run,
         "/home/ala/Muzyka/pieśń z spacją.mid"},
        {{"--help"}, CommandAction::PrintHelp, nullptr},
        {{"-h"}, CommandAction::PrintHelp, nullptr},
        {{"--version"}, CommandAction::PrintVersion, nullptr},
        {{"--help", "song.mid"}, CommandAction::PrintHelp, nullptr},
        {{"song.mid", "--help"}, CommandAction::Run, "song.mid"},
        // A file whose name looks like an option is still reachable.
        {{"./--help"}, CommandAction::Run, "./--help"},
        {{"--", "--version"}, CommandAction::Run, "--version"},
        {{"--"}, CommandAction::Run, nullptr},
        // Unknown options are refused; such a file opens as ./-x.mid or after "--".
        {{"-x.mid"}, CommandAction::UnknownOption, nullptr},
        {{"--helpme"}, CommandAction::UnknownOption, nullptr},
        {{"--bogus", "song.mid"}, CommandAction::UnknownOption, nullptr},
        {{"-"}, CommandAction::UnknownOption, nullptr},
        {{"./-x.mid"}, CommandAction::Run, "./-x.mid"},
        {{"--", "-x.mid"}, CommandAction::Run, "-x.mid"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const CommandLine result = parse(c.args);
        EXPECT_EQ(result.action, c.action);
        // Null is handled apart because it stands for a missing file and cannot be compared as
        // text.
        if (c.midi_file == nullptr)
            EXPECT_EQ(result.midi_file, std::nullopt);
        else
            EXPECT_EQ(result.midi_file, c.midi_file);
    }
}

// "--audio=sdl" first asks for SDL's sound and leaves the rest to be read as without it.
TEST(CommandLine, AudioSdlComesFirstAndIsTakenOff) {
    const std::vector<Case> cases = {
        {{"--audio=sdl"}, CommandAction::Run, nullptr},
        {{"--audio=sdl", "song.mid"}, CommandAction::Run, "song.mid"},
        {{"--audio=sdl", "--version"}, CommandAction::PrintVersion, nullptr},
        {{"--audio=sdl", "--", "--help"}, CommandAction::Run, "--help"},
        {{"--audio=jack"}, CommandAction::UnknownOption, nullptr},
    };
    for (const Case& c : cases) {
        // Most rows begin with the same option, so the second argument, where there is one, tells
        // them apart better.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const CommandLine result = parse(c.args);
        EXPECT_EQ(result.action, c.action);
        // The expected flag is derived from the row: it is set when the first argument is exactly
        // "--audio=sdl", so "--audio=jack" has to leave it off.
        EXPECT_EQ(result.audio_sdl, std::string(c.args[0]) == "--audio=sdl");
        if (c.midi_file == nullptr)
            EXPECT_EQ(result.midi_file, std::nullopt);
        else
            EXPECT_EQ(result.midi_file, c.midi_file);
    }
    EXPECT_FALSE(parse({"song.mid", "--audio=sdl"}).audio_sdl); // only first
}

TEST(CommandLine, ChartNamesTheFileToPrint) {
    struct ChartCase {
        std::vector<const char*> args;
        const char* chart_file;
    };
    // The name may follow as the next argument or after "=". The next argument is taken as it is,
    // so "--help" here is a file name and prints no help. With no name the action is still
    // PrintChart, with an empty chart_file.
    const ChartCase cases[] = {
        {{"--chart", "song.cho"}, "song.cho"},
        {{"--chart=/tmp/a b.txt"}, "/tmp/a b.txt"},
        {{"--chart", "--help"}, "--help"},
        {{"--chart"}, ""},
        {{"--audio=sdl", "--chart", "x.mid"}, "x.mid"},
    };
    for (const ChartCase& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, CommandAction::PrintChart);
        EXPECT_EQ(line.chart_file, c.chart_file);
        EXPECT_FALSE(line.midi_file);
    }
    // Only the first argument is an option: a file named --chart is still loaded.
    EXPECT_EQ(parse({"song.mid", "--chart"}).action, CommandAction::Run);
    // A longer word that merely begins with the option is refused.
    EXPECT_EQ(parse({"--chartx"}).action, CommandAction::UnknownOption);
    EXPECT_NE(usage_text().find("--chart PLIK"), std::string::npos);
}

TEST(CommandLine, AWindowNeedsADisplayOrAChosenDriver) {
    struct Case {
        const char* x;
        const char* wayland;
        const char* driver;
        bool named;
    };
    // Null and empty both count as not given, and any one non-empty value is enough: the last row
    // has an empty first value but names a driver.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false}, {"", "", "", false},
        {":0", nullptr, nullptr, true},     {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "dummy", true},  {"", nullptr, "x11", true},
    };
    // A dash is printed for null, since a null C string must not be sent to a stream.
    for (const Case& c : cases)
        EXPECT_EQ(display_named(c.x, c.wayland, c.driver), c.named)
            << (c.x ? c.x : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.driver ? c.driver : "-");
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const char* source_dir = std::getenv("SORVENA_SOURCE_DIR");
    // Has to stop the test here, because building a std::string from a null pointer is undefined.
    // Whoever runs the test must set the variable to the source directory.
    ASSERT_NE(source_dir, nullptr);
    const std::string text = read_bytes<std::string>(std::string(source_dir) + "/CMakeLists.txt");
    std::smatch match;
    // Takes the version from the project() line of CMakeLists.txt, so changing it there or in the
    // program alone fails the test. The checks below need the captured group, hence the assertion.
    ASSERT_TRUE(
        std::regex_search(text, match, std::regex(R"(project\(Sorvena VERSION ([0-9.]+))")));
    EXPECT_EQ(sorvena_version(), match[1].str());
    EXPECT_EQ(version_text(), "sorvena " + match[1].str() + "\n");
}

TEST(CommandLine, UsageNamesTheFileArgumentOptionsAndKeys) {
    const std::string usage = usage_text();
    // Fragments rather than the whole text, so the wording around them may change, but the
    // options, the hint for odd file names and both rows of note keys have to stay in the help.
    for (const char* part :
         {"Uzycie: sorvena [PLIK.mid]", "--help", "--version", "./nazwa", "z s x d c v g b h n j m",
          "q 2 w 3 e r 5 t 6 y 7 u", "Escape", "F10", "F11"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    // The text ends its own last line, so it can be printed without adding a line break.
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
