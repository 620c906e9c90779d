// A JACK probe for the end-to-end tests: a MIDI keyboard that sends at a chosen frame of a period,
// and a recorder of two audio ports, as two clients so the graph runs keyboard, program, recorder
// in one period. Arguments: the file to write (interleaved stereo 32-bit floats from the first
// period on) and the two ports to record. Reads lines from standard input: "send OFFSET HEX..."
// sends those bytes at frame OFFSET of the next period and answers "sent FRAME", the absolute
// frame of the event; "start" answers "start FRAME", the absolute frame of the file's first
// frame. Prints "ready" once both clients run. Frames are placed by JACK's frame time, so a
// period the recorder missed is written as NaNs.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Keys {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<unsigned char> bytes;
    std::atomic<int> offset{-1}; // set by the main thread, cleared once sent
    std::atomic<long long> sent_frame{-1};
};

struct Recorder {
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    std::FILE* file = nullptr;
    std::atomic<long long> first_frame{-1};
    long long written = 0; // frames in the file; the process thread's
};

int keys_process(jack_nframes_t frames, void* arg) {
    auto* keys = static_cast<Keys*>(arg);
    void* buffer = jack_port_get_buffer(keys->port, frames);
    jack_midi_clear_buffer(buffer);
    const int offset = keys->offset.load();
    if (offset >= 0 && static_cast<jack_nframes_t>(offset) < frames) {
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(offset), keys->bytes.data(),
                              keys->bytes.size());
        keys->sent_frame = static_cast<long long>(jack_last_frame_time(keys->client)) + offset;
        keys->offset = -1;
    }
    return 0;
}

int recorder_process(jack_nframes_t frames, void* arg) {
    auto* rec = static_cast<Recorder*>(arg);
    const auto* left = static_cast<const float*>(jack_port_get_buffer(rec->in[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(rec->in[1], frames));
    const auto now = static_cast<long long>(jack_last_frame_time(rec->client));
    if (rec->first_frame.load() < 0)
        rec->first_frame = now;
    // A test probe: a file write in the process thread is good enough at the dummy's pace. Each
    // period goes where its frames belong; one the recorder missed (a dummy server without real
    // time skips late clients) is written as NaNs, which say "not recorded".
    const float missing[2] = {std::nanf(""), std::nanf("")};
    for (; rec->written < now - rec->first_frame.load(); ++rec->written)
        std::fwrite(missing, sizeof(float), 2, rec->file);
    rec->written += frames;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        const float frame[2] = {left[i], right[i]};
        std::fwrite(frame, sizeof(float), 2, rec->file);
    }
    std::fflush(rec->file);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: jack_probe FILE LEFT_PORT RIGHT_PORT" << std::endl;
        return 2;
    }
    Keys keys;
    Recorder rec;
    rec.file = std::fopen(argv[1], "wb");
    keys.client = jack_client_open("SorvenaProbeKeys", JackNoStartServer, nullptr);
    rec.client = jack_client_open("SorvenaProbeRecorder", JackNoStartServer, nullptr);
    if (rec.file == nullptr || keys.client == nullptr || rec.client == nullptr) {
        std::cerr << "jack_probe: no JACK server or no file" << std::endl;
        return 1;
    }
    keys.port =
        jack_port_register(keys.client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    rec.in[0] = jack_port_register(rec.client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    rec.in[1] = jack_port_register(rec.client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(keys.client, keys_process, &keys);
    jack_set_process_callback(rec.client, recorder_process, &rec);
    if (jack_activate(keys.client) != 0 || jack_activate(rec.client) != 0 ||
        jack_connect(rec.client, argv[2], jack_port_name(rec.in[0])) != 0 ||
        jack_connect(rec.client, argv[3], jack_port_name(rec.in[1])) != 0) {
        std::cerr << "jack_probe: cannot connect to " << argv[2] << " and " << argv[3] << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "start") {
            while (rec.first_frame.load() < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::cout << "start " << rec.first_frame.load() << std::endl;
            continue;
        }
        int offset = -1;
        words >> offset;
        std::vector<unsigned char> bytes;
        unsigned value = 0;
        while (words >> std::hex >> value)
            bytes.push_back(static_cast<unsigned char>(value));
        if (kind != "send" || offset < 0 || bytes.empty()) {
            std::cerr << "jack_probe: cannot read \"" << line << "\"" << std::endl;
            return 1;
        }
        keys.bytes = bytes;
        keys.sent_frame = -1;
        keys.offset = offset;
        while (keys.offset.load() >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::cout << "sent " << keys.sent_frame.load() << std::endl;
    }
    jack_client_close(keys.client);
    jack_client_close(rec.client);
    std::fclose(rec.file);
    return 0;
}
