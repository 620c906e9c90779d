// The MusicXML reader: harmonies placed by divisions, kinds, degrees, bass and inversion, the
// time, key, tempo and simple repeats; .mxl archives read in memory, a zip bomb and a path in the
// archive refused or kept harmless.
#include "songs/song.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Assembles MusicXML from small string helpers and checks the changes that read_musicxml and
// read_mxl find in it. harmony and note make the contents of a measure, measure wraps them, and
// score wraps the measures in a document with one part. The helpers paste their arguments in as
// they are, so callers must pass well-formed XML. For .mxl the score is packed by make_zip,
// usually beside a container that names it, and read_mxl gets the archive as bytes. Refused input
// gives false and a reason.
std::string measure(const std::string& body, const std::string& extra = "") {
    return "<measure>" + extra + body + "</measure>";
}

std::string score(const std::string& measures) {
    return "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><movement-title>Test"
           "</movement-title><part-list/><part id=\"P1\">" +
           measures + "</part></score-partwise>";
}

// kind is a whole element, so a case can add attributes to it. more goes after the kind and
// carries degrees, a bass or an inversion. alter is in semitones, -1 for a flat, and 0 leaves the
// element out.
std::string harmony(const std::string& step, const std::string& kind, const std::string& more = "",
                    int alter = 0) {
    std::string root = "<root><root-step>" + step + "</root-step>";
    if (alter != 0)
        root += "<root-alter>" + std::to_string(alter) + "</root-alter>";
    return "<harmony>" + root + "</root>" + kind + more + "</harmony>";
}

// The pitch is always the same: notes serve only to move the position on by their duration,
// counted in divisions.
std::string note(int duration) {
    return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" +
           std::to_string(duration) + "</duration></note>";
}

std::vector<std::string> lines(const Song& song) {
    std::vector<std::string> result;
    for (const ChordChange& change : song.changes)
        result.push_back(chart_line(change));
    return result;
}

using Lines = std::vector<std::string>;

TEST(MusicXmlTest, HarmoniesArePlacedByDivisionsWithTheirKindsDegreesAndBass) {
    // With 2 divisions a beat, a duration of 2 is one beat and 1 is half a beat.
    const std::string attributes =
        "<attributes><divisions>2</divisions><key><fifths>-3</fifths><mode>minor</mode></key>"
        "<time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
        "<direction><sound tempo=\"132\"/></direction>";
    // In bar 1, Cm7 is at 0 and F7b9 at 2, which is beat 2. The backup returns from 4 to 0, a note
    // of 1 follows, and Bbmaj7 lands half a beat in, at 1.1.5. In bar 2, A7add#9 comes after 3
    // divisions, at 2.2.5, and the forward of 1 brings Gm to 4, beat 3. In bar 3 the three
    // harmonies have no note between them, so they share 3.1.
    const std::string xml = score(
        measure(harmony("C", "<kind>minor-seventh</kind>") + note(2) +
                    harmony("F", "<kind text=\"7\">dominant</kind>",
                            "<degree><degree-value>9</degree-value><degree-alter>-1</degree-alter>"
                            "<degree-type>alter</degree-type></degree>") +
                    note(2) + "<backup><duration>4</duration></backup>" + note(1) +
                    harmony("B", "<kind>major-seventh</kind>", "", -1) + note(3),
                attributes) +
        measure(harmony("E", "<kind>half-diminished</kind>", "", -1) + note(3) +
                harmony("A", "<kind>dominant</kind>",
                        "<degree><degree-value>9</degree-value><degree-alter>1</degree-alter>"
                        "<degree-type>add</degree-type></degree>") +
                "<forward><duration>1</duration></forward>" +
                harmony("G", "<kind>minor</kind>", "<inversion>1</inversion>") + note(2)) +
        measure(harmony("C", "<kind>none</kind>") + harmony("D", "<kind>Tristan</kind>") +
                harmony("G", "<kind>major</kind>",
                        "<bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass>") +
                note(6)));
    Song song;
    std::string reason;
    ASSERT_TRUE(read_musicxml(xml, song, reason)) << reason;
    EXPECT_EQ(song.title, "Test");
    // Three flats in minor make C minor.
    EXPECT_EQ(song.key, "Cm");
    EXPECT_EQ(song.time, (TimeSignature{3, 4}));
    EXPECT_EQ(song.tempo, 132.0);
    // Changes keep the order of the document, so 1.1.5 stands after 1.2. The first inversion puts
    // the third of Gm, Bb, in the bass. A kind the reader does not know stays in the list with its
    // name and a question mark.
    EXPECT_EQ(lines(song),
              (Lines{"1.1 Cm7 C Eb Bb", "1.2 F7b9 F A Eb Gb", "1.1.5 Bbmaj7 Bb D A",
                     "2.1 Ebm7b5 Eb Gb Bbb Db", "2.2.5 A7add#9 A C# G B#", "2.3 Gm/Bb G Bb D",
                     "3.1 N.C. -", "3.1 DTristan ?", "3.1 G/Bb G B D Bb"}));
    // Only DTristan counts as unknown; N.C. does not.
    EXPECT_EQ(unknown_changes(song), 1);
}

TEST(MusicXmlTest, SimpleRepeatsArePlayedAgain) {
    const std::string four = "<attributes><divisions>1</divisions></attributes>";
    // times="3" is the number of passes in all, not of extra ones. Measures 2 and 3 are played
    // three times, so the order is 1, 2, 3, 2, 3, 2, 3, 4 and the bars are numbered afresh from 1
    // to 8.
    const std::string xml =
        score(measure(harmony("C", "<kind>major</kind>") + note(4), four) +
              measure(harmony("D", "<kind>minor</kind>") + note(4),
                      "<barline location=\"left\"><repeat direction=\"forward\"/></barline>") +
              measure(harmony("G", "<kind>dominant</kind>") + note(4) +
                      "<barline location=\"right\"><repeat direction=\"backward\" times=\"3\"/>"
                      "</barline>") +
              measure(harmony("C", "<kind>major-sixth</kind>") + note(4)));
    Song song;
    std::string reason;
    ASSERT_TRUE(read_musicxml(xml, song, reason)) << reason;
    EXPECT_EQ(lines(song), (Lines{"1.1 C C E G", "2.1 Dm D F A", "3.1 G7 G B F", "4.1 Dm D F A",
                                  "5.1 G7 G B F", "6.1 Dm D F A", "7.1 G7 G B F", "8.1 C6 C E A"}));
    EXPECT_DOUBLE_EQ(song.changes[0].length, 4);
}

TEST(MusicXmlTest, BadFilesAreRefusedWithAReason) {
    struct Case {
        std::string xml;
        std::string reason_starts;
    };
    // Text that is not XML, an unclosed document and an empty string share one reason. A score
    // with notes and no harmony is refused too, as chords are not worked out from the notes here.
    const Case cases[] = {
        {"<score-partwise><part><measure>", "uszkodzony plik XML"},
        {"plain words", "uszkodzony plik XML"},
        {"<html><body/></html>", "to nie jest plik MusicXML"},
        {"<score-timewise/>", "MusicXML w ukladzie timewise"},
        {score(measure(note(4))), "w pliku nie ma akordow"},
        {"", "uszkodzony plik XML"},
    };
    for (const Case& c : cases) {
        Song song;
        std::string reason;
        EXPECT_FALSE(read_musicxml(c.xml, song, reason)) << c.xml;
        EXPECT_TRUE(reason.starts_with(c.reason_starts)) << reason;
    }
}

// An archive made with libzip in a temporary folder, returned as bytes.
std::vector<std::uint8_t>
make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The process id keeps runs at the same time apart; a file left under this name is removed
    // before the archive is made.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("sorvena_mxl_test_" + std::to_string(::getpid()) + ".zip");
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        // The last argument, 0, leaves the memory with the caller. libzip reads it only when the
        // archive is closed, so entries must stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // Closing is what packs the entries and writes the file, so it has to come before the bytes
    // are read back.
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    std::filesystem::remove(path);
    return bytes;
}

// The path is the name of an entry in the archive, which read_mxl then looks up.
std::string container(const std::string& path) {
    return "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"" + path +
           "\"/></rootfiles></container>";
}

TEST(MxlTest, TheScoreNamedByTheContainerIsRead) {
    const std::string xml = score(measure(harmony("A", "<kind>minor</kind>") + note(4),
                                          "<attributes><divisions>1</divisions></attributes>"));
    // other.xml is XML but no score; it is there to show that the container decides which entry is
    // read.
    const std::vector<std::uint8_t> bytes =
        make_zip({{"META-INF/container.xml", container("score/song.musicxml")},
                  {"score/song.musicxml", xml},
                  {"other.xml", "<nothing/>"}});
    Song song;
    std::string reason;
    ASSERT_TRUE(read_mxl(bytes, song, reason)) << reason;
    EXPECT_EQ(lines(song), (Lines{"1.1 Am A C E"}));

    // Without a container the first score outside META-INF is read.
    Song second;
    ASSERT_TRUE(read_mxl(make_zip({{"song.xml", xml}}), second, reason)) << reason;
    EXPECT_EQ(lines(second), (Lines{"1.1 Am A C E"}));
}

TEST(MxlTest, AZipBombAPathAndBrokenArchivesAreHarmless) {
    // 40 MB of spaces inside a valid score: it packs small and unpacks past the cap.
    std::string bomb = score(measure(harmony("C", "<kind>major</kind>") + note(4)));
    // The first "<part" is the part-list element, so the spaces fall between two elements, where
    // XML allows them.
    bomb.insert(bomb.find("<part"), std::string(40u * 1024 * 1024, ' '));
    const std::vector<std::uint8_t> packed =
        make_zip({{"META-INF/container.xml", container("bomb.xml")}, {"bomb.xml", bomb}});
    // Shows that the archive itself is small, under 1 MB, so the refusal has to come from the
    // unpacked size.
    ASSERT_LT(packed.size(), 1024u * 1024);
    Song song;
    std::string reason;
    EXPECT_FALSE(read_mxl(packed, song, reason));
    EXPECT_EQ(reason, "plik w archiwum za duzy po rozpakowaniu");

    // A path out of the archive is only a name looked up inside it: nothing is written.
    const std::string escaping = "../../sorvena_escaped_" + std::to_string(::getpid()) + ".xml";
    const std::vector<std::uint8_t> sly =
        make_zip({{"META-INF/container.xml", container(escaping)},
                  {escaping, score(measure(harmony("E", "<kind>major</kind>") + note(4)))}});
    Song read;
    // Both outcomes are accepted, reading the entry or refusing it. If it is read, it must give
    // the chord of that entry.
    if (read_mxl(sly, read, reason)) {
        EXPECT_EQ(lines(read), (Lines{"1.1 E E G# B"}));
    }
    // "../../" is six characters, so substr(6) leaves the bare file name. Unpacked relative to the
    // working folder, the file would appear two levels up, and that is where the test looks.
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::current_path().parent_path().parent_path() / escaping.substr(6)));

    // No bytes, a signature with almost nothing after it, an archive cut in half, and a sound
    // archive with no score in it. The cut one lacks its end, where a zip keeps its list of
    // entries.
    for (const std::vector<std::uint8_t>& broken :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'P', 'K', 3, 4, 0, 0},
          std::vector<std::uint8_t>(packed.begin(), packed.begin() + packed.size() / 2),
          make_zip({{"readme.txt", "no score here"}})}) {
        Song nothing;
        EXPECT_FALSE(read_mxl(broken, nothing, reason));
        EXPECT_FALSE(reason.empty());
    }
}

} // namespace
