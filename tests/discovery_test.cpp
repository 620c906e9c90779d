// The menu's lists of MIDI ports, SoundFont files and presets.
#include "menu_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Builds a menu over the folders with an empty port access and returns the file list its
// constructor left. The capture comes before the menu so that text written during construction
// reaches err; nullptr means the caller has no use for it.
Lines files_in(const std::vector<std::string>& folders, std::string* err = nullptr) {
    ConsoleCapture console;
    ApplicationMenu menu({}, nullptr, folders);
    if (err != nullptr)
        *err = console.err();
    return menu.sf2_files;
}

} // namespace

TEST(MidiDevices, PortsAreListedWithTheirNumbers) {
    struct Case {
        const char* name;
        std::vector<std::string> ports;
        std::vector<unsigned> unnamed;
        bool has_input;
        Lines want;
    };
    // Eleven ports take the numbers to two digits: k = 10 gives "10: P10", which must stay last
    // among the ports, whereas a list sorted as text would put it before "1: P1".
    Lines eleven;
    for (int k = 0; k < 11; ++k)
        eleven.push_back("P" + std::to_string(k));
    Lines eleven_lines;
    for (int k = 0; k < 11; ++k)
        eleven_lines.push_back(std::to_string(k) + ": P" + std::to_string(k));
    eleven_lines.push_back("Powrot do Menu Glownego");

    // The first two cases reach the same lines by different routes: "no input" hands the menu an
    // empty MidiPortAccess, "no ports" a usable one with nothing to list. An unnamed port keeps
    // its number, so C stays 2.
    const std::vector<Case> cases = {
        {"no input", {}, {}, false, {"Brak dostepnych urzadzen MIDI", "Powrot do Menu Glownego"}},
        {"no ports", {}, {}, true, {"Brak dostepnych urzadzen MIDI", "Powrot do Menu Glownego"}},
        {"two ports", {"A", "B"}, {}, true, {"0: A", "1: B", "Powrot do Menu Glownego"}},
        {"unreadable name",
         {"A", "B", "C"},
         {1},
         true,
         {"0: A", "1: Nieznane urzadzenie", "2: C", "Powrot do Menu Glownego"}},
        {"eleven ports", eleven, {}, true, eleven_lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePorts ports{c.ports, c.unnamed};
        ApplicationMenu menu(c.has_input ? ports.access() : MidiPortAccess{}, nullptr, {});
        EXPECT_EQ(menu.midi_devices, c.want);
    }
}

TEST(MidiDevices, AThrowingNameIsAnUnknownDevice) {
    FakePorts ports{{"A", "B"}};
    MidiPortAccess access = ports.access();
    // Port 0 throws and port 1 still answers, so the exception must be caught port by port: one
    // catch around the whole loop would lose "1: B".
    access.name = [](unsigned port, std::string& name) {
        if (port == 0)
            throw std::runtime_error("blad biblioteki");
        name = "B";
        return true;
    };
    ApplicationMenu menu(access, nullptr, {});
    EXPECT_EQ(menu.midi_devices,
              (Lines{"0: Nieznane urzadzenie", "1: B", "Powrot do Menu Glownego"}));
}

TEST(MidiDevices, RebuiltWhenAsked) {
    FakePorts ports{{"A"}};
    ApplicationMenu menu(ports.access(), nullptr, {});
    ports.names.push_back("Nowa");
    // The list is a snapshot from construction, here one port and the back line; the added port
    // shows up after the update below.
    EXPECT_EQ(menu.midi_devices.size(), 2u);
    menu.updateMidiDevices();
    EXPECT_EQ(menu.midi_devices, (Lines{"0: A", "1: Nowa", "Powrot do Menu Glownego"}));
}

TEST(Sf2Files, OnlyLowerCaseSf2ExtensionsAreListed) {
    ScratchDir dir;
    const std::string folder = dir.folder("fonts");
    // The extension starts at the last dot, so "a.b.sf2" counts, while std::filesystem gives a
    // name that is just ".sf2" no extension.
    for (const char* name : {"piano.sf2", "organ.SF2", "a.b.sf2", ".sf2", "notes.txt"})
        write_bytes(folder + name, "x");
    fs::create_directory(folder + "katalog.sf2"); // the kind of entry is not examined

    // In the file system's own order, which the listing must keep.
    Lines want;
    // The standard leaves the iteration order unspecified, so the expected lines are read from the
    // folder instead of being written out.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "piano.sf2" || name == "a.b.sf2" || name == "katalog.sf2")
            want.push_back(name);
    }
    want.push_back("Powrot do Menu Glownego");

    std::string err;
    EXPECT_EQ(files_in({folder}, &err), want);
    EXPECT_EQ(err, "");
}

TEST(Sf2Files, FoldersAreScannedInOrderAndDuplicatesKept) {
    ScratchDir dir;
    const std::string first = dir.folder("pierwszy");
    const std::string second = dir.folder("drugi");
    write_bytes(first + "FluidR3_GM.sf2", "x");
    write_bytes(second + "FluidR3_GM.sf2", "x");
    fs::create_directory_symlink(dir.path() / "pierwszy", dir.path() / "link");
    const std::string missing = (dir.path() / "brak").string() + "/";

    // The missing folder is passed over and the scan goes on to the other two.
    EXPECT_EQ(files_in({missing, first, second}),
              (Lines{"FluidR3_GM.sf2", "FluidR3_GM.sf2", "Powrot do Menu Glownego"}));
    // A link to a folder is a folder.
    EXPECT_EQ(files_in({(dir.path() / "link").string() + "/"}),
              (Lines{"FluidR3_GM.sf2", "Powrot do Menu Glownego"}));
}

TEST(Sf2Files, NoFolderGivesTheNoFilesLine) {
    ScratchDir dir;
    std::string err;
    // Missing folders are an ordinary result that leaves the error stream empty, unlike the link
    // loop in the next test.
    EXPECT_EQ(
        files_in({(dir.path() / "a").string() + "/", (dir.path() / "b").string() + "/"}, &err),
        (Lines{"Brak plikow .sf2 w /usr/share/sounds/sf2/", "Powrot do Menu Glownego"}));
    EXPECT_EQ(err, "");
}

TEST(Sf2Files, AFolderThatCannotBeQueriedStopsTheScan) {
    // Tests run as root, which reads any folder; a symbolic link loop cannot be queried by anyone.
    ScratchDir dir;
    const std::string before = dir.folder("przed");
    const std::string after = dir.folder("po");
    write_bytes(before + "a.sf2", "x");
    write_bytes(after + "b.sf2", "x");
    // The link is its own target, so asking for its status is an error, not the plain "does not
    // exist" of a missing folder.
    fs::create_symlink(dir.path() / "petla", dir.path() / "petla");
    const std::string loop = (dir.path() / "petla").string() + "/";

    struct Case {
        const char* name;
        std::vector<std::string> folders;
        Lines want;
    };
    // Files found before the loop stay listed and "po" is not reached, so the first case has a.sf2
    // but not b.sf2. With the loop in front nothing has been found yet, and the no-files line
    // appears.
    const std::vector<Case> cases = {
        {"after a folder with files", {before, loop, after}, {"a.sf2", "Powrot do Menu Glownego"}},
        {"first folder",
         {loop, after},
         {"Brak plikow .sf2 w /usr/share/sounds/sf2/", "Powrot do Menu Glownego"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(files_in(c.folders, &err), c.want);
        EXPECT_EQ(err, "Blad podczas skanowania katalogu SF2\n");
    }
}

TEST(Sf2Instruments, PresetsOfTheLoadedFontThenTheBackLine) {
    ApplicationMenu menu({}, nullptr, {});
    menu.updateSf2Instruments();
    EXPECT_EQ(menu.sf2_instruments, (Lines{"Powrot do Menu Glownego"})) << "no synthesizer";

    // The menu already exists and is not handed the synthesizer, so the update has to find it at
    // the time of the call.
    SynthScope synth;
    menu.updateSf2Instruments();
    EXPECT_EQ(menu.sf2_instruments, (Lines{"Powrot do Menu Glownego"})) << "no font";

    ASSERT_TRUE(synth->load(TEST_SOUNDFONT, 44100));
    menu.updateSf2Instruments();
    const int count = synth->getPresetCount();
    ASSERT_GT(count, 3);
    // Must stop the test on a mismatch, or the loop below could index past the end of the list.
    ASSERT_EQ(menu.sf2_instruments.size(), static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(menu.sf2_instruments[i], synth->getPresetName(i));
    EXPECT_EQ(menu.sf2_instruments.back(), "Powrot do Menu Glownego");
}
