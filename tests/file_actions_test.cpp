/*
 * Checks how recordings travel between the recorder's shared state and MIDI files: through the
 * save and open dialog callbacks, through a file named at start, and through the copy kept at
 * exit. The fixture puts a known sequence in recorded_sequence before a test runs; the test then
 * loads, records or saves, and judges the result by the console text, by that global, or by
 * reading files back with import_from_midi. Console text piles up during a test, so expected
 * output follows the order of the calls. The last test saves in a child process and learns the
 * outcome from its exit status.
 */
#include "app/file_actions.hpp"

#include "files/midi_file.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"
#include "ui/notices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Sequence = std::vector<RecordedNote>;

// The two sequences share no event, so a comparison after a load tells whether the recording was
// replaced or kept. OTHER is a lone note-on without its note-off and must survive the trip through
// a file as it is.
const Sequence RECORDING = {{1500, 60, 100, true}, {2250, 60, 0, false}};
const Sequence OTHER = {{10, 72, 90, true}};

// Captures both console streams and runs each test on a known recording in a fresh folder.
class FileActions : public RecorderFixture {
protected:
    // The base class goes first so that the values set here are the ones a test starts with.
    // PLAYING is there to be disturbed: a load that touched the player would show up in
    // current_state.
    void SetUp() override {
        RecorderFixture::SetUp();
        recorded_sequence = RECORDING;
        current_state = PLAYING;
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    // Has to be declared before dir, which is initialised from it; members are built in order of
    // declaration.
    const ScratchDir scratch;
    const fs::path dir = scratch.path();
    ConsoleCapture console;
};

TEST_F(FileActions, SaveWritesTheRecordingToTheChosenPath) {
    const std::string target = path("bez_rozszerzenia");
    // The array borrows the characters of target, so the string must outlive the callback. A null
    // pointer ends the list.
    const char* const list[] = {target.c_str(), nullptr};
    SaveFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Wybrana sciezka do zapisu: " + target +
                                 "\nWyeksportowano melodie do pliku " + target + "\n");
    EXPECT_EQ(console.err(), "");
    Sequence loaded;
    // Reading the file back at the very path given also shows that no extension was added to a
    // name without one.
    ASSERT_TRUE(import_from_midi(target, loaded));
    EXPECT_EQ(loaded, RECORDING);
}

TEST_F(FileActions, SaveReportsAFailedWriteOnTheErrorStream) {
    const std::string target = path("no/such/folder.mid");
    const char* const list[] = {target.c_str(), nullptr};
    SaveFileCallback(nullptr, list, -1);
    EXPECT_EQ(console.out(), "Wybrana sciezka do zapisu: " + target + "\n");
    // rfind with position 0 is a "starts with" test: the path and colon are fixed, the system's
    // reason after them is not.
    EXPECT_EQ(console.err().rfind("Nie udalo sie zapisac pliku " + target + ": ", 0), 0u)
        << console.err();
}

TEST_F(FileActions, SaveCancelledOrFailedWritesNothing) {
    const char* const cancelled[] = {nullptr};
    SaveFileCallback(nullptr, cancelled, -1);
    SaveFileCallback(nullptr, nullptr, -1);
    // A list that starts with null and a null list give the same line when saving; opening tells
    // them apart, as a later test shows.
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
    // An empty choice is reported as a cancel on the output stream, a null list as an error on the
    // error stream, and neither touches the recording.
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
    // Still OTHER from the first load: a file that cannot be opened leaves the recording in place.
    EXPECT_EQ(recorded_sequence, OTHER);
    EXPECT_EQ(console.out(),
              "Otwieranie pliku skojarzonego: " + source + "\nPomyslnie wczytano plik" + source +
                  "Gotowy do odtworzenia\nOtwieranie pliku skojarzonego: " + missing +
                  "\nBlad podczas wczytywania pliku " + missing + ": No such file or directory\n");
    EXPECT_EQ(console.err(), "Nie udalo sie otworzyc pliku: " + missing + "\n");
}

// A file named at start that does not load says why, on the console and in the window.
TEST_F(FileActions, ACommandLineFileThatDoesNotLoadSaysWhy) {
    const std::string text = path("notatka.txt");
    write_bytes(text, "To nie jest plik MIDI\n");
    const std::string empty = path("pusty.mid");
    write_bytes(empty, "");
    const std::string folder = path("folder.mid");
    fs::create_directory(folder);
    const std::string loop = path("petla.mid");
    // The link names itself, so opening it fails with a reason different from that of a missing
    // file.
    fs::create_symlink("petla.mid", loop);
    const std::pair<std::string, std::string> cases[] = {
        {text, "to nie jest plik MIDI (albo jest uszkodzony)"},
        {empty, "plik jest pusty"},
        {folder, "Is a directory"},
        {loop, "Too many levels of symbolic links"},
    };
    std::uint64_t now = 5'000'000'000;
    // Grows by two lines per file and is compared once after the loop, because the capture keeps
    // the text of earlier files too.
    std::string expected;
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        LoadMidiFile(file);
        expected += "Otwieranie pliku skojarzonego: " + file + "\nBlad podczas wczytywania pliku " +
                    file + ": " + reason + "\n";
        DrawList list;
        // The time moves on before the call, so the first file is asked about at 5'000'100'000 and
        // the next at 5'000'200'000. The notice makes two list entries, of which the second
        // carries the text; the size check guards the access to list[1].
        add_notice(list, now += 100'000);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_NE(list[1].text.find(": " + reason), std::string::npos) << list[1].text;
    }
    EXPECT_EQ(console.out(), expected);
    EXPECT_EQ(recorded_sequence, RECORDING);
}

// A file cut short loads what it holds, and says so after the usual line; the window says it
// too.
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
    // How many events survive is left open: at least one, fewer than four, and matching the start
    // of held. This check also keeps std::equal below from reading past the end of held, since it
    // is given no end for the second range.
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
    // Leaves the recorder in step recording, as no Stop follows the release. The later step "a
    // note more after the save" relies on that: it presses a key without starting a recording
    // itself.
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
    // The steps share one recorder and run in this order, each starting where the one before
    // ended; moving one changes what the next is testing. The last leaves an empty recording,
    // which the check after the loop needs.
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
    // The first step loads this file, so it has to exist before the loop; the third step writes
    // over it.
    ASSERT_TRUE(export_to_midi(saved, OTHER));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        // Taken after the action has returned and released at the end of the turn, so the query
        // runs under notes_mutex and the next action does not.
        NotesLock lock(notes_mutex);
        EXPECT_EQ(recording_unsaved_locked(), step.kept);
    }
    // Nothing to keep: no file.
    ASSERT_TRUE(save_unsaved_recording(kept));
    // The call above returned true without writing: success means that nothing was lost, not that
    // a file was made.
    EXPECT_FALSE(fs::exists(kept));
    // Quitting while recording ends the held notes first, so the kept file has their note-offs.
    fs::remove(kept);
    run_recorder_action(RecorderAction::Stop);
    run_recorder_action(RecorderAction::StepRecord);
    // Left without a release on purpose. The file must then hold two events, this note-on and a
    // note-off that the save itself brought about, and the recorder must end up IDLE.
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

namespace {

// Sets an environment variable for a scope and puts back what it was.
class ScopedEnv {
public:
    // Copies the old value before changing it, since the pointer from getenv may not stay valid
    // after setenv. An unset variable leaves old_ empty, which the destructor can tell from one
    // set to an empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A new recording of one note, not saved: what quitting keeps.
void record_unsaved_note(int note) {
    // Stop ends whatever was under way, so the new recording does not continue the previous one.
    // The Stop at the end leaves no recording running when the caller saves.
    run_recorder_action(RecorderAction::Stop);
    run_recorder_action(RecorderAction::StepRecord);
    press_note(note, 100);
    release_note(note);
    run_recorder_action(RecorderAction::Stop);
}

// Gives -1 both for a file that cannot be read and for one without events. No MIDI note has that
// number, so a comparison fails with a message instead of calling front() on an empty sequence.
int first_note_of(const fs::path& file) {
    Sequence back;
    if (!import_from_midi(file.string(), back) || back.empty())
        return -1;
    return back.front().note;
}

// Quitting twelve times, each with its own recording: the newest under the name, the nine
// before it numbered from the newest, the oldest two gone.
TEST_F(FileActions, EachKeptRecordingMovesUpAndTheLastTenStay) {
    const fs::path kept = dir / "ostatnie_nagranie.mid";
    // Notes 60 to 71 mark the twelve recordings, so a file's first note tells which turn wrote it.
    for (int i = 0; i < 12; ++i) {
        record_unsaved_note(60 + i);
        ASSERT_TRUE(save_unsaved_recording(kept.string()));
    }
    EXPECT_EQ(first_note_of(kept), 71);
    // With 71 under the plain name, number 1 holds 70 and number 9 holds 62; 60 and 61 have
    // dropped off the end.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(first_note_of(dir / ("ostatnie_nagranie." + std::to_string(n) + ".mid")), 71 - n)
            << n;
    // One plain and nine numbered files; a leftover temporary file would make it eleven.
    EXPECT_EQ(scratch.entries(), 10u);
    const std::string out = console.out();
    EXPECT_NE(out.find("Poprzednie niezapisane nagranie przeniesiono do pliku " +
                       (dir / "ostatnie_nagranie.1.mid").string() +
                       "\nNiezapisane nagranie "
                       "zachowano w pliku " +
                       kept.string() + " (Wczytaj, aby je odzyskac)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(console.err(), "");
}

// Whatever is in the way of the first place, the recording goes to the next one, and the thing
// in the way is left as it was. A pipe nobody reads must not hang the exit.
TEST_F(FileActions, ARecordingWithNowhereToGoFallsBackToTheNextPlace) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> put_in_the_way;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link to /dev/full", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a missing folder", [](const fs::path&) {}},
    };
    int note = 60;
    std::string expected_err, expected_out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The note number makes the folder names differ, so what one case puts in the way cannot
        // affect the next.
        const fs::path first_folder = dir / (std::string("pierwszy-") + std::to_string(note));
        fs::create_directory(first_folder);
        fs::path first = first_folder / "ostatnie_nagranie.mid";
        // Here the blocked path gets one more folder level, "brak", which is not created. The save
        // is expected to fail there and not to make the folder.
        if (std::string(c.what) == "a missing folder")
            first = first_folder / "brak" / "ostatnie_nagranie.mid";
        c.put_in_the_way(first);
        const fs::path second_folder = dir / (std::string("drugi-") + std::to_string(note));
        fs::create_directory(second_folder);
        const fs::path second = second_folder / "ostatnie_nagranie.mid";

        record_unsaved_note(note);
        ASSERT_TRUE(save_unsaved_recording({first.string(), second.string()}));
        EXPECT_EQ(first_note_of(second), note);
        // The reason after the path differs from case to case, so the expected text stops at the
        // path and the helper further down cuts the real lines at the same point.
        expected_err += "Nie udalo sie zachowac niezapisanego nagrania w pliku " + first.string();
        expected_out += "Niezapisane nagranie zachowano w pliku " + second.string();
        std::error_code ec;
        // symlink_status looks at the link itself, not at what it points to, so a link replaced by
        // a real file would be noticed. The error code keeps a failed query from throwing.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(first, ec)));
        ++note;
    }
    // Nowhere at all: false, and a line for each place tried.
    record_unsaved_note(80);
    EXPECT_FALSE(save_unsaved_recording({(dir / "a/b.mid").string(), (dir / "c/d.mid").string()}));
    expected_err +=
        "Nie udalo sie zachowac niezapisanego nagrania w pliku " + (dir / "a/b.mid").string();
    expected_err +=
        "Nie udalo sie zachowac niezapisanego nagrania w pliku " + (dir / "c/d.mid").string();

    // Each line in its order, with its reason after the path.
    const auto without_rest_of_lines = [](const std::string& text, const char* start) {
        std::string kept;
        // Starting the next search one character further on finds the following line; the loop
        // ends when the text has no more.
        for (std::size_t at = text.find(start); at != std::string::npos;
             at = text.find(start, at + 1)) {
            // An error line has ": " after the path and a success line " (", so the nearer mark
            // ends the path. A mark that is absent gives npos, the largest value, and loses the
            // comparison.
            const std::size_t cut = std::min(text.find(": ", at), text.find(" (", at));
            kept += text.substr(at, cut - at);
        }
        return kept;
    };
    EXPECT_EQ(without_rest_of_lines(console.err(), "Nie udalo sie zachowac"), expected_err);
    EXPECT_EQ(without_rest_of_lines(console.out(), "Niezapisane nagranie"), expected_out);
}

// The places tried: the data folder first, then the working folder, then a folder of this user's
// own under the temporary folder, each once.
TEST_F(FileActions, KeptRecordingPlacesEndInTheUsersOwnTemporaryFolder) {
    const fs::path data = dir / "data";
    const fs::path work = dir / "praca";
    const fs::path tmp = dir / "tmp";
    fs::create_directories(work);
    fs::create_directories(tmp);
    // The working folder belongs to the whole process, so it is put back as soon as the paths have
    // been collected. The two variables stay changed until the test ends.
    const fs::path old_cwd = fs::current_path();
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    ScopedEnv tmpdir("TMPDIR", tmp.string());
    fs::current_path(work);
    const std::vector<std::string> paths = unsaved_recording_paths();
    fs::current_path(old_cwd);
    const std::string own = (tmp / ("sorvena-" + std::to_string(::getuid()))).string();
    // The data folder was not created, yet its path is listed: a place need not exist to be
    // offered.
    EXPECT_EQ(paths, (std::vector<std::string>{(data / "sorvena/ostatnie_nagranie.mid").string(),
                                               (work / "ostatnie_nagranie.mid").string(),
                                               own + "/ostatnie_nagranie.mid"}));
    EXPECT_FALSE(fs::exists(own)) << "made only when a recording goes there";

    record_unsaved_note(62);
    // Passing the third place alone forces the recording there instead of letting an earlier place
    // take it.
    ASSERT_TRUE(save_unsaved_recording({paths[2]}));
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_EQ(first_note_of(paths[2]), 62);

    // A link someone put in its place is not followed.
    fs::remove_all(own);
    // The link leads to a folder this same test could write to, so a save that followed it would
    // succeed; the check on work below shows that nothing got through.
    fs::create_symlink(work, own);
    record_unsaved_note(63);
    EXPECT_FALSE(save_unsaved_recording({paths[2]}));
    EXPECT_FALSE(fs::exists(work / "ostatnie_nagranie.mid"));
    EXPECT_NE(console.err().find("Nie udalo sie zachowac niezapisanego nagrania w pliku " +
                                 paths[2] + ": folder nie nalezy do uzytkownika\n"),
              std::string::npos)
        << console.err();
}

} // namespace

namespace {

// In a folder the user may not write, the kept recording goes to the next place, and one kept
// there before is never written over in place (the writer's fallback for saves). Run as a user
// whom permission bits bind (root becomes nobody in a child process).
TEST_F(FileActions, AReadOnlyFolderSendsTheRecordingToTheNextPlace) {
    // The child may run as another user, who must be able to pass through this folder to reach the
    // two inside it.
    fs::permissions(dir, fs::perms(0755));
    const fs::path read_only = dir / "tylko_do_odczytu";
    const fs::path next = dir / "zapasowy";
    fs::create_directory(read_only);
    fs::create_directory(next);
    fs::permissions(next, fs::perms(0777));
    const fs::path earlier = read_only / "ostatnie_nagranie.mid";
    ASSERT_TRUE(export_to_midi(earlier.string(), OTHER));
    // The file is writable by everyone while its folder, from the next line on, is not. The child
    // could write over the contents but cannot rename the file, which is exactly the situation
    // where an in-place write must not happen.
    fs::permissions(earlier, fs::perms(0666));
    fs::permissions(read_only, fs::perms(0555));
    const std::vector<std::uint8_t> earlier_bytes = read_bytes(earlier);

    // Recorded before the fork, so that the child starts with its own copy of the unsaved note.
    record_unsaved_note(65);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user has changed, the process no longer has the right to
        // change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        // A user who may still create files there has no read-only folder to test.
        if (::access(read_only.c_str(), W_OK) == 0)
            std::_Exit(3);
        // _Exit ends the child without running destructors, so it does not clean up the scratch
        // folder the parent still needs, nor carry on with the remaining tests.
        std::_Exit(
            save_unsaved_recording({earlier.string(), (next / "ostatnie_nagranie.mid").string()})
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something just for a child that ended by exiting; one killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "no user here for whom a folder is read-only";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Compared byte by byte, as even a rewrite that still loads would mean the earlier recording
    // had been touched.
    EXPECT_EQ(read_bytes(earlier), earlier_bytes);
    EXPECT_EQ(first_note_of(next / "ostatnie_nagranie.mid"), 65);
    EXPECT_NE(console.err().find("Nie udalo sie zachowac niezapisanego nagrania w pliku " +
                                 earlier.string() + ": nie mozna przeniesc poprzedniego nagrania"),
              std::string::npos)
        << console.err();
}

} // namespace
