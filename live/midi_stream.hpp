// MidiStreamParser: the bytes of a MIDI input cut into whole messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A system exclusive message runs until F7, or until any other status byte but a real-time one
// (F8..FF), which ends it as the MIDI standard says: a sysex whose F7 never came cannot swallow
// the messages after it. Its contents are dropped (nothing in the program reads them). Real-time
// bytes are delivered as one-byte messages wherever they come; running status is honoured; data
// bytes without a status are dropped. Allocates nothing, so it runs on an audio thread.
class MidiStreamParser {
public:
    // Calls emit(const std::uint8_t* bytes, std::size_t size) for each whole message, in order.
    template <class Emit> void feed(const std::uint8_t* data, std::size_t size, Emit&& emit) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t byte = data[i];
            if (byte >= 0xF8) {
                emit(&data[i], std::size_t{1});
                continue;
            }
            if (byte >= 0x80) {
                in_sysex_ = false;
                have_ = 0;
                if (byte == 0xF0 || byte == 0xF7) {
                    in_sysex_ = byte == 0xF0;
                    running_ = 0;
                    continue;
                }
                message_[0] = byte;
                have_ = 1;
                need_ = length(byte);
                running_ = byte < 0xF0 ? byte : 0; // system common cancels running status
            } else {
                if (in_sysex_)
                    continue;
                if (have_ == 0) {
                    if (running_ == 0)
                        continue;
                    message_[0] = running_;
                    have_ = 1;
                    need_ = length(running_);
                }
                message_[have_++] = byte;
            }
            if (have_ == need_) {
                emit(message_.data(), need_);
                have_ = 0;
            }
        }
    }

    // Forgets a message or sysex in progress and the running status (a new connection).
    void reset() {
        in_sysex_ = false;
        have_ = 0;
        running_ = 0;
    }

    // Whether a sysex is in progress; for tests.
    bool inSysex() const { return in_sysex_; }

private:
    static std::size_t length(std::uint8_t status) {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        case 0xF0:
            return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
        default:
            return 3;
        }
    }

    std::array<std::uint8_t, 3> message_{};
    std::size_t have_ = 0;
    std::size_t need_ = 0;
    std::uint8_t running_ = 0;
    bool in_sysex_ = false;
};
