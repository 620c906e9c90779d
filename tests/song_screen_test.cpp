// The song screen: its songs folder, the files it refuses (the song shown stays as it was, the
// reason in the window and on the console), unknown symbols named once with their bars, and the
// keys that set the mode, the tempo and the loop.
#include "practice/song_screen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scratch directory named after the process id, emptied on construction and removed on
// destruction. Two alive at once in one process get the same path, so the second constructor wipes
// what the first had written; a test that needs two must change one path before it writes.
struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("song_screen_test_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before a reader gets the path. Binary mode and the string's own length keep "\r\n"
        // and zero bytes as given.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// Each command's text is searched on its own, so a phrase that the screen splits between two
// commands is not found.
bool drawn(const DrawList& list, const std::string& text) {
    for (const DrawCommand& command : list)
        if (command.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(SongScreenTest, BadFilesLeaveTheSongAsItWasWithTheReasonShownAndSaid) {
    Folder folder;
    std::int64_t now = 0;
    std::ostringstream out;
    SongScreen screen([&] { return now; }, out);
    screen.open({});
    ASSERT_TRUE(
        screen.openFile(folder.write("blues.txt", "Title: Blues\n| C7 | F7 | C7 | G7 |\n")));
    const std::string big = (folder.path / "big.txt").string();
    {
        std::ofstream(big) << "| C |\n";
        // The file begins with a readable chart line and is then stretched with zero bytes to 50
        // MiB (52,428,800 bytes), so its first line alone gives no ground for refusal.
        fs::resize_file(big, 50u * 1024 * 1024);
    }
    fs::create_directories(folder.path / "folder.txt");
    // The picture's length, 11, is spelled out because a string built from the bare literal would
    // stop at the first zero byte and hold 8.
    const std::string bad[] = {
        folder.write("picture.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)),
        folder.write("broken.musicxml", "<score-partwise><part><measure><harmony><root>"),
        folder.write("lyrics.cho", "{title: Nothing}\nOnly words here\n"),
        folder.write("empty.txt", ""),
        (folder.path / "folder.txt").string(),
        big,
        (folder.path / "missing.cho").string(),
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // Emptied for each path so that the prefix test below, rfind at position 0, sees this
        // refusal and not the one before.
        out.str("");
        EXPECT_FALSE(screen.openFile(path));
        EXPECT_EQ(screen.player().song().title, "Blues");
        EXPECT_EQ(screen.player().song().changes.size(), 4u);
        EXPECT_EQ(screen.path(), folder.path.string() + "/blues.txt");
        EXPECT_EQ(out.str().rfind("[Piosenka] Nie moge wczytac " + path + ": ", 0), 0u)
            << out.str();
        EXPECT_NE(screen.message().find("Nie można wczytać piosenki: "), std::string::npos);
        EXPECT_TRUE(drawn(screen.render(), "Nie można wczytać piosenki"));
    }
    EXPECT_TRUE(drawn(screen.render(), "C7"));
}

TEST(SongScreenTest, AChartWithManyUnknownSymbolsOpensNamingEachOnceWithItsBar) {
    Folder folder;
    std::int64_t now = 0;
    std::ostringstream out;
    SongScreen screen([&] { return now; }, out);
    screen.open({});
    std::string text = "| C | Xyz | F |\n";
    // The first line fills bars 1 to 3 and each further line adds two, Xyz and then a Qq symbol.
    // So Qq0 first stands in bar 5, Qq1 in 7 and Qq2 in 9, and later repeats must add nothing to
    // the list.
    for (int i = 0; i < 100; ++i)
        text += "| Xyz | Qq" + std::to_string(i % 3) + " |\n";
    ASSERT_TRUE(screen.openFile(folder.write("odd.txt", text)));
    EXPECT_EQ(unknown_symbols_text(screen.player().song()),
              "Xyz (takt 2), Qq0 (takt 5), Qq1 (takt 7), "
              "Qq2 (takt 9)");
    EXPECT_NE(out.str().find("[Piosenka] Nieznane akordy (pominiete): Xyz (takt 2), Qq0"),
              std::string::npos);
    EXPECT_TRUE(drawn(screen.render(), "Nieznane akordy (pominięte): Xyz (takt 2)"));
    // The waiting mode started; only C and F are played.
    EXPECT_TRUE(screen.player().running());
    EXPECT_EQ(screen.player().song().changes[*screen.player().current()].written, "C");
}

TEST(SongScreenTest, ListsTheShippedSongsThenTheLearnersOwn) {
    Folder shipped;
    Folder own;
    // Both folders were built on one path. The suffix separates them, and from here own's
    // destructor removes the suffixed directory while shipped's removes the other.
    own.path += "_own";
    fs::create_directories(own.path);
    shipped.write("b.cho", "[C]x");
    shipped.write("a.txt", "| C |");
    shipped.write("notes.pdf", "x");
    // A directory with a song's extension, which the listing must leave out just as it does the
    // pdf.
    fs::create_directories(shipped.path / "sub.txt");
    own.write("moja.musicxml", "<x/>");
    const std::vector<SongEntry> songs = list_song_folder(shipped.path.string(), own.path.string());
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0].name, "a.txt");
    EXPECT_EQ(songs[1].name, "b.cho");
    EXPECT_EQ(songs[2].name, "moja.musicxml");
    EXPECT_TRUE(songs[2].own);
    // A folder that does not exist and an empty path both give an empty list, not an exception.
    EXPECT_TRUE(list_song_folder("/no/such/folder", "").empty());
    fs::remove_all(own.path);

    // Return on the list opens the song chosen.
    std::int64_t now = 0;
    std::ostringstream out;
    SongScreen screen([&] { return now; }, out);
    screen.setFolders(shipped.path.string(), "");
    screen.open({});
    EXPECT_TRUE(drawn(screen.render(), "> a.txt"));
    EXPECT_TRUE(screen.handleKey(Key::Down));
    EXPECT_TRUE(screen.handleKey(Key::Return));
    EXPECT_EQ(screen.path(), (shipped.path / "b.cho").string());
}

TEST(SongScreenTest, KeysChooseTheModeTheTempoAndTheLoop) {
    Folder folder;
    std::int64_t now = 0;
    std::ostringstream out;
    SongScreen screen([&] { return now; }, out);
    screen.open({});
    ASSERT_TRUE(screen.openFile(folder.write("s.txt", "Tempo: 100\n| C | F | G | C | F |\n"),
                                SongPlayMode::Tempo));
    EXPECT_FALSE(screen.player().running()); // in tempo Space or a note counts in
    EXPECT_TRUE(screen.handleKey(Key::PageDown));
    EXPECT_EQ(screen.player().bpm(), 90);
    // The chosen bar starts at 1: one Down makes the loop start at 2, and two more put its end at
    // 4.
    EXPECT_TRUE(screen.handleKey(Key::Down));
    EXPECT_TRUE(screen.handleKey(key_from_char('[')));
    EXPECT_TRUE(screen.handleKey(Key::Down));
    EXPECT_TRUE(screen.handleKey(Key::Down));
    EXPECT_TRUE(screen.handleKey(key_from_char(']')));
    EXPECT_EQ(screen.player().loop(), (std::pair<int, int>(2, 4)));
    EXPECT_TRUE(drawn(screen.render(), "Pętla: takty 2-4"));
    EXPECT_TRUE(screen.handleKey(Key::Delete));
    EXPECT_FALSE(screen.player().loop());
    // A piano key is not the screen's; the first note starts the count-in.
    EXPECT_FALSE(screen.handleKey(key_from_char('z')));
    screen.noteOn(60, NoteInput::MidiKeyboard);
    EXPECT_TRUE(screen.player().running());
    EXPECT_EQ(screen.player().mode(), SongPlayMode::Tempo);
    EXPECT_TRUE(screen.handleKey(Key::Space));
    EXPECT_FALSE(screen.player().running());
    EXPECT_TRUE(screen.handleKey(Key::Tab));
    EXPECT_EQ(screen.mode(), SongPlayMode::Waiting);
}

TEST(SongScreenTest, ChordsOverLyricsArePlayedWaiting) {
    Folder folder;
    std::int64_t now = 0;
    std::ostringstream out;
    SongScreen screen([&] { return now; }, out);
    screen.open({});
    ASSERT_TRUE(
        screen.openFile(folder.write("kotek.cho", "[C]Wlazl [G7]kotek\n"), SongPlayMode::Tempo));
    EXPECT_EQ(screen.mode(), SongPlayMode::Waiting);
    EXPECT_TRUE(screen.player().running());
    // Tab is still taken as the screen's key, but the mode stays: chords over lyrics carry no
    // beats to grade against.
    EXPECT_TRUE(screen.handleKey(Key::Tab));
    EXPECT_EQ(screen.mode(), SongPlayMode::Waiting);
}
