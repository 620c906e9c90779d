#include "app/file_actions.hpp"

#include "app/note_state.hpp"
#include "files/midi_file.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Sequence = std::vector<RecordedNote>;

const Sequence RECORDING = {{1500, 60, 100, true}, {2250, 60, 0, false}};
const Sequence OTHER = {{10, 72, 90, true}};

// Captures both console streams and runs each test on a known recording in a fresh folder.
class FileActions : public ::testing::Test {
protected:
    void SetUp() override {
        recorded_sequence = RECORDING;
        current_state = PLAYING;
    }
    void TearDown() override {
        recorded_sequence.clear();
        current_state = IDLE;
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    const ScratchDir scratch;
    const fs::path dir = scratch.path();
    ConsoleCapture console;
};

TEST_F(FileActions, SaveWritesTheRecordingToTheChosenPath) {
    const std::string target = path("bez_rozszerzenia");
    const char* const list[] = {target.c_str(), nullptr};
    SaveFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Wybrana sciezka do zapisu: " + target +
                                 "\nWyeksportowano melodie do pliku " + target + "\n");
    EXPECT_EQ(console.err(), "");
    Sequence loaded;
    ASSERT_TRUE(import_from_midi(target, loaded));
    EXPECT_EQ(loaded, RECORDING);
}

TEST_F(FileActions, SaveReportsAFailedWriteOnTheErrorStream) {
    const std::string target = path("no/such/folder.mid");
    const char* const list[] = {target.c_str(), nullptr};
    SaveFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Wybrana sciezka do zapisu: " + target + "\n");
    EXPECT_EQ(console.err().rfind("Nie udalo sie zapisac pliku " + target + ": ", 0), 0u)
        << console.err();
}

TEST_F(FileActions, SaveCancelledOrFailedWritesNothing) {
    const char* const cancelled[] = {nullptr};
    SaveFileCallback(nullptr, cancelled, -1);
    SaveFileCallback(nullptr, nullptr, -1);
    EXPECT_EQ(console.out(), "Anulowano zapis pliku lub wystapil blad: \n"
                             "Anulowano zapis pliku lub wystapil blad: \n");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileActions, OpenReplacesTheRecordingAndLeavesThePlayerAlone) {
    const std::string source = path("inna.mid");
    ASSERT_TRUE(export_to_midi(source, OTHER));
    const char* const list[] = {source.c_str(), nullptr};
    OpenFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Pomyslnie wybrano plik MID: " + source +
                                 "\nPomyslnie wczytano plik " + source + "Gotowy do odtworzenia\n");
    EXPECT_EQ(recorded_sequence, OTHER);
    EXPECT_EQ(current_state, PLAYING);
}

TEST_F(FileActions, OpenKeepsTheRecordingWhenTheFileDoesNotLoad) {
    const std::string text = path("notatka.txt");
    write_bytes(text, "To nie jest plik MIDI\n");
    const char* const list[] = {text.c_str(), nullptr};
    OpenFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Pomyslnie wybrano plik MID: " + text +
                                 "\nBlad podczas wczytywania pliku " + text + "\n");
    EXPECT_EQ(recorded_sequence, RECORDING);
}

TEST_F(FileActions, OpenTellsCancelFromError) {
    const char* const cancelled[] = {nullptr};
    OpenFileCallback(nullptr, cancelled, -1);
    OpenFileCallback(nullptr, nullptr, -1);
    EXPECT_EQ(console.out(), "Uzytkownik anulowal wybor pliku.\n");
    EXPECT_EQ(console.err(), "Wystapil blad okna dialogowego: \n");
    EXPECT_EQ(recorded_sequence, RECORDING);
}

TEST_F(FileActions, CommandLineFileLoadsWithItsOwnLines) {
    const std::string source = path("start.mid");
    ASSERT_TRUE(export_to_midi(source, OTHER));
    LoadMidiFile(source);
    EXPECT_EQ(recorded_sequence, OTHER);
    const std::string missing = path("brak.mid");
    LoadMidiFile(missing);
    EXPECT_EQ(recorded_sequence, OTHER);
    EXPECT_EQ(console.out(),
              "Otwieranie pliku skojarzonego: " + source + "\nPomyslnie wczytano plik" + source +
                  "Gotowy do odtworzenia\nOtwieranie pliku skojarzonego: " + missing +
                  "\nBlad podczas wczytywania pliku" + missing + "\n");
    EXPECT_EQ(console.err(), "Nie udalo sie otworzyc pliku: " + missing + "\n");
}

} // namespace
