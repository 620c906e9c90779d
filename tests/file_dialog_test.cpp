/*
 * Checks how a file dialog request becomes a zenity command line, how zenity's exit status and
 * output become an outcome, and how that outcome reaches a callback. The first three tests call
 * the conversion functions on fixed tables and start no process. The others put a shell script
 * named zenity first on PATH, open a dialog through show_file_dialog and wait on an AnswerBox that
 * the callback fills. PATH belongs to the whole process, so the fixture changes it before each
 * test and puts it back afterwards.
 */
#include "platform/file_dialog.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Two tests spell these labels and patterns out in their expected arguments, so a change here must
// be made there too.
const std::vector<DialogFileFilter> MIDI_FILTERS = {
    {"Pliki MIDI (.mid, .midi)", "mid;midi"},
    {"Wszystkie pliki (.)", "*"},
};

TEST(ZenityArguments, ConvertsFilterPatterns) {
    struct Case {
        const char* pattern;
        const char* zenity;
    };
    // Empty pieces between semicolons are dropped: "mid;;midi;" splits into mid, nothing, midi,
    // nothing and gives "*.mid *.midi". A lone "*" stays as it is instead of becoming "*.*".
    const Case cases[] = {
        {"mid;midi", "*.mid *.midi"},   {"*", "*"}, {"wav", "*.wav"},
        {"mid;;midi;", "*.mid *.midi"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zenity_filter_patterns(c.pattern), c.zenity) << c.pattern;
}

TEST(ZenityArguments, BuildsTheVectorForSaveAndOpen) {
    FileDialogRequest save{DialogKind::Save, "Zapisz", MIDI_FILTERS, "nagranie.mid", false};
    EXPECT_EQ(
        zenity_arguments(save),
        (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                  "--title=Zapisz", "--filename=nagranie.mid",
                                  "--file-filter=Pliki MIDI (.mid, .midi) | *.mid *.midi",
                                  "--file-filter=Wszystkie pliki (.) | *"}));
    // An empty title and file name leave out their options altogether. Choosing many files asks
    // for a newline separator, the form in which the result test below feeds in several paths.
    FileDialogRequest open{DialogKind::Open, "", {{"WAV", "wav"}}, "", true};
    EXPECT_EQ(zenity_arguments(open),
              (std::vector<std::string>{"zenity", "--file-selection", "--multiple",
                                        "--separator=\n", "--file-filter=WAV | *.wav"}));
}

TEST(ZenityResult, TellsChoiceCancelAndError) {
    using Kind = DialogOutcome::Kind;
    struct Case {
        // Raw wait status, built by W_EXITCODE from an exit code and a signal number.
        int status;
        const char* output;
        bool many;
        Kind kind;
        std::vector<std::string> paths;
        const char* error;
    };
    // Just the final newline is cut from a path, so the space ending "/a/with space.mid "
    // survives. Exit code 1 means cancelled, while code 0 with no output counts as a failure,
    // because a choice must name a path.
    const Case cases[] = {
        {W_EXITCODE(0, 0),
         "/home/a/nagranie.mid\n",
         false,
         Kind::Chosen,
         {"/home/a/nagranie.mid"},
         ""},
        {W_EXITCODE(0, 0), "/a/with space.mid \n", false, Kind::Chosen, {"/a/with space.mid "}, ""},
        {W_EXITCODE(0, 0), "/a/x\n/b/y\n", true, Kind::Chosen, {"/a/x", "/b/y"}, ""},
        {W_EXITCODE(0, 0), "", false, Kind::Failed, {}, "zenity nie podal sciezki"},
        {W_EXITCODE(1, 0), "", false, Kind::Cancelled, {}, ""},
        {W_EXITCODE(5, 0), "", false, Kind::Failed, {}, "zenity zakonczyl sie kodem 5"},
        {W_EXITCODE(0, 9), "", false, Kind::Failed, {}, "zenity przerwany sygnalem 9"},
    };
    for (const Case& c : cases) {
        const DialogOutcome outcome = interpret_zenity_result(c.status, c.output, c.many);
        EXPECT_EQ(outcome.kind, c.kind) << c.output;
        EXPECT_EQ(outcome.paths, c.paths) << c.output;
        EXPECT_EQ(outcome.error, c.error) << c.output;
    }
}

// What one dialog handed its callback.
struct Answer {
    // Tells failure from cancelling: a failed dialog hands over a null list, a cancelled one a
    // list with no entries.
    bool null_list = false;
    std::vector<std::string> paths;
    int filter = 0;
    std::string error;
};

// Passed to the dialog as userdata, so it must outlive the callback. The mutex guards the answer,
// which stays empty until the callback has run.
struct AnswerBox {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Answer> answer;

    static void Callback(void* userdata, const char* const* filelist, int filter) {
        auto* box = static_cast<AnswerBox*>(userdata);
        Answer a;
        a.null_list = filelist == nullptr;
        // The list ends with a null pointer, and its strings are copied for use after the callback
        // returns.
        for (; filelist != nullptr && *filelist != nullptr; ++filelist)
            a.paths.emplace_back(*filelist);
        a.filter = filter;
        a.error = file_dialog_error();
        std::lock_guard lock(box->mutex);
        box->answer = a;
        // Notifying under the lock keeps wait() from returning, and the test from destroying the
        // box, while the condition variable is still in use here.
        box->changed.notify_all();
    }

    // A generous deadline for a busy machine; the dialog itself is instant.
    Answer wait() {
        std::unique_lock lock(mutex);
        // The predicate also covers an answer stored before the wait began.
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); });
        // After a timeout the error is "no answer", which no test expects, so the test fails
        // instead of hanging.
        return answer.value_or(Answer{true, {}, 0, "no answer"});
    }
};

// A stand-in zenity first on PATH that records its arguments and answers as told.
class StandInZenity : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        old_path = path != nullptr ? path : "";
        setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }

    void install(const std::string& body) {
        const fs::path script = dir / "zenity";
        // The arguments are written one per line before the body runs, so the args file also shows
        // that the script has started. The body decides the output and the exit status.
        write_bytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() +
                                "'\n" + body + "\n");
        fs::permissions(script, fs::perms(0755));
    }

    std::string recorded_args() { return read_bytes<std::string>(dir / "args"); }

    const ScratchDir scratch;
    // Initialised from scratch, which must therefore stay declared above it.
    const fs::path dir = scratch.path();
    std::string old_path;
};

TEST_F(StandInZenity, HandsTheChosenPathToTheCallback) {
    install("echo /tmp/x/nagranie.mid\nexit 0");
    FileDialogRequest request{DialogKind::Save, "Zapisz", MIDI_FILTERS, "nagranie.mid", false};
    AnswerBox box;
    show_file_dialog(request, AnswerBox::Callback, &box);
    const Answer a = box.wait();
    EXPECT_FALSE(a.null_list);
    EXPECT_EQ(a.paths, std::vector<std::string>{"/tmp/x/nagranie.mid"});
    // The filter index is -1 although two filters were offered.
    EXPECT_EQ(a.filter, -1);
    EXPECT_EQ(a.error, "");
    // "$@" leaves out the program name, so the list starts at --file-selection.
    EXPECT_EQ(recorded_args(), "--file-selection\n--save\n--confirm-overwrite\n--title=Zapisz\n"
                               "--filename=nagranie.mid\n"
                               "--file-filter=Pliki MIDI (.mid, .midi) | *.mid *.midi\n"
                               "--file-filter=Wszystkie pliki (.) | *\n");
}

TEST_F(StandInZenity, TellsCancelFromError) {
    struct Case {
        const char* script; // empty: no zenity at all
        bool null_list;
        const char* error;
    };
    // The warning goes to stderr and is not part of the expected error, which names the exit code
    // alone.
    const Case cases[] = {
        {"exit 1", false, ""},
        {"echo 'Gtk-WARNING: cannot open display' >&2; exit 255", true,
         "zenity zakonczyl sie kodem 255"},
        {"", true, "nie znaleziono programu zenity"},
    };
    for (const Case& c : cases) {
        // The script of the previous round must go, or the last case would still find it. That
        // case also narrows PATH to this directory, so a zenity installed on the machine is not
        // found either.
        fs::remove(dir / "zenity");
        if (*c.script != '\0')
            install(c.script);
        else
            setenv("PATH", dir.c_str(), 1);
        AnswerBox box;
        show_file_dialog({DialogKind::Open, "Wczytaj", MIDI_FILTERS, "", false},
                         AnswerBox::Callback, &box);
        const Answer a = box.wait();
        EXPECT_EQ(a.null_list, c.null_list) << c.script;
        EXPECT_TRUE(a.paths.empty()) << c.script;
        EXPECT_EQ(a.error, c.error) << c.script;
    }
}

// Shutdown ends a dialog that is still open, without calling its callback, and waits for its
// thread. A child process, since dialogs stay closed afterwards.
TEST_F(StandInZenity, ClosingEndsOpenDialogsWithoutAnswer) {
    // Left to finish, the script would print a path, which would count as an answer.
    install("sleep 600\necho /late.mid");
    // The child exits with 0 only if both boxes are empty: the first dialog was ended while open,
    // and the second was requested after close_file_dialogs.
    EXPECT_EXIT(
        {
            AnswerBox box;
            show_file_dialog({DialogKind::Open, "Wczytaj", MIDI_FILTERS, "", false},
                             AnswerBox::Callback, &box);
            // Wait until the stand-in runs, so there is a process to end.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(dir / "args") && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            close_file_dialogs();
            AnswerBox later;
            show_file_dialog({DialogKind::Open, "", {}, "", false}, AnswerBox::Callback, &later);
            std::lock_guard lock(box.mutex);
            std::lock_guard lock_later(later.mutex);
            std::exit(box.answer.has_value() || later.answer.has_value() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
