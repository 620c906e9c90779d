// The program's JACK client and the MIDI input on JACK with a real server (jackd on its dummy
// driver) that stops and starts again while they run: the loss is told once with JACK's reason,
// the dead client answers every call without reaching into JACK, and a server that comes back is
// reached again, its keyboard played once per message. A keyboard of its own process
// (jack_midi_sender) plays into the program's input.
#include "live/jack_midi.hpp"
#include "live/note_state.hpp"
#include "midi/midi_input.hpp"
#include "platform/jack_client.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* KEYBOARD = "SorvenaTestKeyboard";
constexpr const char* KEYBOARD_PORT = "SorvenaTestKeyboard:keys";
// Real processes start and stop: a generous bound, never reached when all is well.
constexpr auto DEADLINE = std::chrono::seconds(20);

// Waits until `done`, calling it between short pauses; false at the deadline. The pauses only
// give the other processes the processor; no result depends on their length.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + DEADLINE;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(5000);
    }
    return true;
}

// Starts a program with standard input and output on the given descriptors (-1: the test's
// own); it is ended with the test process, should the test be killed.
pid_t spawn(std::vector<std::string> argv, int in = -1, int out = -1) {
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    if (in >= 0)
        dup2(in, 0);
    if (out >= 0)
        dup2(out, 1);
    execvp(args[0], args.data());
    _exit(127);
}

// SIGTERM, or nothing when `ask` is false (the program ends by itself); SIGKILL if it has not
// ended after the deadline.
void stop(pid_t& pid, bool ask = true) {
    if (pid <= 0)
        return;
    if (ask)
        kill(pid, SIGTERM);
    if (!eventually([&] { return waitpid(pid, nullptr, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

bool server_answers() {
    jack_client_t* probe = jack_client_open("sorvena test probe", JackNoStartServer, nullptr);
    if (probe == nullptr)
        return false;
    jack_client_close(probe);
    return true;
}

// jackd on its dummy driver under a name of this test's own.
class Server {
public:
    void start() {
        // --sync: the server waits for every client each period, so a client of a loaded machine
        // is not left out of a period (the end-to-end harness does the same).
        pid_ = spawn({"jackd", "--no-realtime", "--sync", "-n", std::getenv("JACK_DEFAULT_SERVER"),
                      "-d", "dummy", "-r", "48000", "-p", "256"});
        ASSERT_GT(pid_, 0) << "jackd did not start";
        const JackQuiet quiet;
        ASSERT_TRUE(eventually(server_answers)) << "the JACK server did not answer";
    }
    void stop() { ::stop(pid_); }
    ~Server() { stop(); }

private:
    pid_t pid_ = -1;
};

// The tests' keyboard program, fed one message a line; "sent" once it is on its way.
class Keyboard {
public:
    void start() {
        int in[2];
        int out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_ = spawn({SORVENA_JACK_MIDI_SENDER, KEYBOARD}, in[0], out[1]);
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        ASSERT_GT(pid_, 0);
        ASSERT_EQ(line(), "ready");
    }
    void send(const std::string& message) {
        std::fprintf(to_, "%s\n", message.c_str());
        std::fflush(to_);
        ASSERT_EQ(line(), "sent");
    }
    // The program ends at the end of its input.
    void stop() {
        if (to_ != nullptr)
            std::fclose(to_);
        if (from_ != nullptr)
            std::fclose(from_);
        to_ = from_ = nullptr;
        ::stop(pid_, false);
    }
    ~Keyboard() { stop(); }

private:
    std::string line() {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, from_) == nullptr)
            return "(ended)";
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

std::vector<RecordedNote> recorded() {
    apply_queued_midi_messages();
    NotesLock lock(notes_mutex);
    return recorded_sequence;
}

class JackServerTest : public RecorderFixture {
protected:
    static void SetUpTestSuite() {
        const std::string name = "sorvena_test_jack_" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    }
    void SetUp() override {
        if (std::system("command -v jackd >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no jackd";
        RecorderFixture::SetUp();
        install_jack_filter();
        server_.start();
        NotesLock lock(notes_mutex);
        current_state = RECORDING;
        recording_start_time = 0;
    }
    void TearDown() override {
        keyboard_.stop();
        server_.stop();
        RecorderFixture::TearDown();
    }

    // Plays one note through the keyboard and waits until it is recorded; the notes recorded.
    std::vector<RecordedNote> playNote(std::uint8_t note) {
        waitPeriods(); // a connection just made takes effect in a later period
        const std::size_t before = recorded().size();
        keyboard_.send("on " + std::to_string(note) + " 100");
        keyboard_.send("off " + std::to_string(note));
        EXPECT_TRUE(eventually([&] { return recorded().size() >= before + 2; }));
        waitPeriods(); // time for a message played twice to come in as well
        const std::vector<RecordedNote> all = recorded();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    // Waits for eight of the server's periods to pass, by its frame clock.
    static void waitPeriods() {
        jack_client_t* clock = nullptr;
        jack_status_t status{};
        // A loaded machine's server may turn an open away (it times out); it is asked again.
        eventually([&] {
            clock = jack_client_open("sorvena test clock", JackNoStartServer, &status);
            return clock != nullptr;
        });
        ASSERT_NE(clock, nullptr) << "JACK status " << status;
        const jack_nframes_t start = jack_frame_time(clock);
        EXPECT_TRUE(eventually([&] { return jack_frame_time(clock) - start > 8 * 256; }));
        jack_client_close(clock);
    }

    Server server_;
    Keyboard keyboard_;
};

const std::vector<RecordedNote> note_pair(std::uint8_t note) {
    return {{0, note, 100, true}, {0, note, 0, false}};
}

TEST_F(JackServerTest, ALostServerIsToldOnceAndAServerThatComesBackIsReachedAgain) {
    std::shared_ptr<JackClient> client = JackClient::shared();
    ASSERT_NE(client, nullptr);
    client->setDelivering(true);
    keyboard_.start();
    std::string error;
    ASSERT_TRUE(client->connect(KEYBOARD_PORT, error)) << error;
    EXPECT_EQ(playNote(60), note_pair(60));

    keyboard_.stop();
    server_.stop();
    ASSERT_TRUE(eventually([&] { return client->serverGone(); }));
    // Until the loss is taken no new client is opened in its place.
    EXPECT_EQ(JackClient::shared(), nullptr);
    const std::optional<std::string> reason = JackClient::takeServerLoss();
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->empty());
    EXPECT_EQ(JackClient::takeServerLoss(), std::nullopt) << "told once";
    EXPECT_TRUE(client->closed());
    // Every call answers as without a server, none reaches into JACK.
    EXPECT_FALSE(client->connect(KEYBOARD_PORT, error));
    EXPECT_FALSE(client->connectedTo(KEYBOARD_PORT));
    EXPECT_TRUE(client->midiOutputPorts().empty());
    EXPECT_FALSE(client->startAudio());
    EXPECT_EQ(client->sampleRate(), 0);
    EXPECT_EQ(client->bufferSize(), 0u);
    client->disconnect();
    client->close();
    EXPECT_EQ(JackClient::shared(), nullptr) << "no server runs";

    server_.start();
    keyboard_.start();
    std::shared_ptr<JackClient> again = JackClient::shared();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, client);
    EXPECT_EQ(JackClient::shared(), again);
    again->setDelivering(true);
    EXPECT_EQ(again->midiOutputPorts(), std::vector<std::string>{KEYBOARD_PORT});
    ASSERT_TRUE(again->connect(KEYBOARD_PORT, error)) << error;
    // The client's view of the graph follows a connection a little later.
    EXPECT_TRUE(eventually([&] { return again->connectedTo(KEYBOARD_PORT); }));
    EXPECT_EQ(playNote(62), note_pair(62)) << "each message once";
    EXPECT_TRUE(again->startAudio());
    EXPECT_EQ(again->sampleRate(), 48000);
}

TEST_F(JackServerTest, TheKeyboardOnJackIsLostWithItsServerAndOpenedOnTheNextOne) {
    keyboard_.start();
    std::unique_ptr<MidiInput> input = MidiInput::create();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->usesJack());
    std::string error;
    ASSERT_TRUE(input->setCallback(error)) << error;
    ASSERT_TRUE(input->openPortNamed(KEYBOARD_PORT, error)) << error;
    EXPECT_TRUE(eventually([&] { return !input->connectionLost(); }));
    EXPECT_EQ(playNote(60), note_pair(60));

    server_.stop();
    ASSERT_TRUE(eventually([] { return JackClient::takeServerLoss().has_value(); }));
    EXPECT_TRUE(input->connectionLost());
    EXPECT_TRUE(input->closePort(error));
    EXPECT_EQ(input->getPortCount(), 0u);
    EXPECT_FALSE(input->openPortNamed(KEYBOARD_PORT, error));
    keyboard_.stop();

    server_.start();
    keyboard_.start();
    ASSERT_TRUE(input->openPortNamed(KEYBOARD_PORT, error)) << error;
    EXPECT_TRUE(eventually([&] { return !input->connectionLost(); }));
    EXPECT_EQ(playNote(64), note_pair(64)) << "each message once";
}

} // namespace
