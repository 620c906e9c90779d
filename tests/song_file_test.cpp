// Songs read from files: the format by the name, and files that are no chart refused with their
// reason while the song held stays as it was.
#include "songs/song.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Pins down how a path picks a reader and what read_song_file does when it fails. The first test
// checks the name-to-format table on bare strings, with no file on disk. The others write small
// files into a ScratchDir and read them back: a true result fills the song, a false one fills the
// reason. Each read starts from its own Song and reason, so nothing carries over from one case to
// the next.
TEST(SongFileTest, TheFormatFollowsTheExtension) {
    struct Case {
        const char* path;
        std::optional<SongFormat> format;
    };
    // Upper case must match too. In "folder.cho/song" the dot belongs to the folder, so the file
    // itself has no extension and no format.
    const Case cases[] = {
        {"a.cho", SongFormat::ChordPro},    {"a.CHORDPRO", SongFormat::ChordPro},
        {"a.chopro", SongFormat::ChordPro}, {"a.crd", SongFormat::ChordPro},
        {"a.pro", SongFormat::ChordPro},    {"a.txt", SongFormat::Chart},
        {"a.chart", SongFormat::Chart},     {"a.musicxml", SongFormat::MusicXml},
        {"a.XML", SongFormat::MusicXml},    {"a.mxl", SongFormat::CompressedMusicXml},
        {"a.mid", SongFormat::Midi},        {"a.midi", SongFormat::Midi},
        {"a.kar", SongFormat::Midi},        {"a.doc", std::nullopt},
        {"noextension", std::nullopt},      {"folder.cho/song", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(song_format_for(c.path), c.format) << c.path;
}

// The stream is a temporary, closed at the end of the statement, so the content is on disk before
// the reader opens it. Binary mode keeps every newline as one byte on any platform.
void write(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SongFileTest, EachFormatIsReadByItsName) {
    ScratchDir dir;
    // The same bar in each text format; a name no format claims is read as a plain chart.
    write(dir.path() / "a.cho", "{start_of_grid}\n| Dm7 . G7 . |\n{end_of_grid}\n");
    write(dir.path() / "a.txt", "| Dm7 G7 |\n");
    write(dir.path() / "a.song", "| Dm7 G7 |\n");
    for (const char* name : {"a.cho", "a.txt", "a.song"}) {
        Song song;
        std::string reason;
        ASSERT_TRUE(read_song_file((dir.path() / name).string(), song, reason)) << reason;
        // Two chords share the four beats of the bar, so G7 falls on beat 3; in the grid the dots
        // fill beats 2 and 4 and give the same place. The closing line counts two changes, none of
        // them unknown.
        EXPECT_EQ(chart_listing(song), "1.1 Dm7 D F C\n1.3 G7 G B F\n# zmiany 2 nieznane 0\n")
            << name;
    }
    // A chart in a file named as MusicXML is read as MusicXML, and refused.
    write(dir.path() / "chart.xml", "| Dm7 G7 |\n");
    Song song;
    std::string reason;
    EXPECT_FALSE(read_song_file((dir.path() / "chart.xml").string(), song, reason));
    // Only the start is compared, which leaves room for details after it.
    EXPECT_TRUE(reason.starts_with("uszkodzony plik XML")) << reason;
}

TEST(SongFileTest, WhatIsNoChartIsRefusedAndTheSongKept) {
    ScratchDir dir;
    write(dir.path() / "empty.txt", "");
    // Spaces and line ends alone count as an empty file, with the same reason as zero bytes.
    write(dir.path() / "blank.cho", "  \n\n ");
    write(dir.path() / "letter.txt", "Dear friend,\nhow are you?\n");
    {
        // Seeking to the limit and writing one byte makes a file of SONG_FILE_LIMIT + 1 bytes, the
        // smallest size over it, without writing the rest. The block closes the stream before the
        // size is looked at.
        std::ofstream big(dir.path() / "big.txt", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(SONG_FILE_LIMIT));
        big.put('x');
    }
    // The folder has a chart's extension, so its name alone would not get it refused.
    std::filesystem::create_directory(dir.path() / "folder.cho");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(dir.path() / "missing.txt").string(), "nie ma takiego pliku"},
        {"", "nie ma takiego pliku"},
        {(dir.path() / "folder.cho").string(), "to jest folder, nie plik"},
        {(dir.path() / "empty.txt").string(), "plik jest pusty"},
        {(dir.path() / "blank.cho").string(), "plik jest pusty"},
        {(dir.path() / "letter.txt").string(), "w pliku nie ma akordow"},
        {(dir.path() / "big.txt").string(), "plik za duzy (ponad 16 MB)"},
    };
    for (const Case& c : cases) {
        Song song;
        // The title and one change mark the song; both must still be there after the refusal.
        song.title = "kept";
        song.changes.push_back({});
        std::string reason;
        EXPECT_FALSE(read_song_file(c.path, song, reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(song.title, "kept");
        EXPECT_EQ(song.changes.size(), 1u);
    }
}

} // namespace
