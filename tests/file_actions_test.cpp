#include "app/file_actions.hpp"

#include "app/note_state.hpp"
#include "files/midi_file.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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

// A file cut short loads what it holds, and says so after the usual line; the window says it too.
TEST_F(FileActions, AFileCutShortLoadsWhatItHoldsAndSaysSo) {
    const Sequence held = {
        {0, 60, 100, true}, {0, 64, 100, true}, {900, 60, 0, false}, {900, 64, 0, false}};
    std::vector<std::uint8_t> bytes = midi_file_bytes(held);
    bytes.resize(bytes.size() - 9); // the last note-off and the end of the track are gone
    const std::string source = path("uciety.mid");
    write_bytes(source, bytes);
    const char* const list[] = {source.c_str(), nullptr};
    OpenFileCallback(nullptr, list, -1);
    ASSERT_FALSE(recorded_sequence.empty());
    ASSERT_LT(recorded_sequence.size(), held.size());
    EXPECT_TRUE(std::equal(recorded_sequence.begin(), recorded_sequence.end(), held.begin()));
    EXPECT_EQ(console.out(), "Pomyslnie wybrano plik MID: " + source +
                                 "\nPomyslnie wczytano plik " + source +
                                 "Gotowy do odtworzenia\nUwaga: plik " + source +
                                 " jest uciety lub uszkodzony, wczytano tylko jego poczatek.\n");
}

// What is lost at exit: only a recording that was neither saved nor loaded as it is now.
TEST_F(FileActions, OnlyAnUnsavedRecordingIsKeptAtExit) {
    const std::string kept = path("ostatnie_nagranie.mid");
    const std::string saved = path("zapisane.mid");
    const char* const save_list[] = {saved.c_str(), nullptr};
    const auto record_a_note = [] {
        run_recorder_action(RecorderAction::Stop);
        run_recorder_action(RecorderAction::StepRecord);
        press_note(67, 100);
        release_note(67);
    };
    struct Step {
        const char* what;
        std::function<void()> action;
        bool kept;
    };
    const Step steps[] = {
        {"a file loaded as it is", [&] { LoadMidiFile(saved); }, false},
        {"a new recording", record_a_note, true},
        {"that recording saved", [&] { SaveFileCallback(nullptr, save_list, -1); }, false},
        {"a note more after the save",
         [] {
             press_note(69, 100);
             release_note(69);
         },
         true},
        {"an empty recording",
         [] {
             run_recorder_action(RecorderAction::Stop);
             run_recorder_action(RecorderAction::Record);
         },
         false},
    };
    ASSERT_TRUE(export_to_midi(saved, OTHER));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        std::lock_guard lock(notes_mutex);
        EXPECT_EQ(recording_unsaved_locked(), step.kept);
    }
    // Nothing to keep: no file.
    ASSERT_TRUE(save_unsaved_recording(kept));
    EXPECT_FALSE(fs::exists(kept));
    // Quitting while recording ends the held notes first, so the kept file has their note-offs.
    fs::remove(kept);
    run_recorder_action(RecorderAction::Stop);
    run_recorder_action(RecorderAction::StepRecord);
    press_note(72, 100);
    ASSERT_TRUE(save_unsaved_recording(kept));
    EXPECT_EQ(current_state, IDLE);
    Sequence back;
    ASSERT_TRUE(import_from_midi(kept, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(back[1].is_note_on);
    EXPECT_NE(console.out().find("Niezapisane nagranie zachowano w pliku " + kept),
              std::string::npos);
}

} // namespace
