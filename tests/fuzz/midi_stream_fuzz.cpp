// The JACK keyboard's byte stream parser on any bytes, cut into pieces anywhere: every message it
// gives is whole (a status byte, then its data bytes below 0x80, as many as the status takes),
// and the messages are the same however the bytes were cut. Input: the first byte seeds the
// cuts, the rest is the stream.
#include "live/midi_stream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Messages = std::vector<std::vector<std::uint8_t>>;

std::size_t expected_length(std::uint8_t status) {
    if (status >= 0xF8)
        return 1;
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

Messages parse(const std::uint8_t* data, std::size_t size, std::uint32_t cuts) {
    MidiStreamParser parser;
    Messages out;
    const auto emit = [&](const std::uint8_t* bytes, std::size_t n) {
        if (n == 0 || n > 3 || bytes[0] < 0x80 || bytes[0] == 0xF0 || bytes[0] == 0xF7 ||
            n != expected_length(bytes[0]))
            std::abort();
        for (std::size_t i = 1; i < n; ++i)
            if (bytes[i] >= 0x80)
                std::abort();
        out.emplace_back(bytes, bytes + n);
    };
    std::size_t at = 0;
    while (at < size) {
        // A small xorshift picks each piece's length, 0 to 7 bytes (0: a period with no event).
        cuts ^= cuts << 13;
        cuts ^= cuts >> 17;
        cuts ^= cuts << 5;
        const std::size_t piece = std::min<std::size_t>(cuts % 8, size - at);
        parser.feed(data + at, piece, emit);
        at += piece;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint32_t seed = 0x9E3779B9u ^ data[0];
    ++data;
    --size;
    MidiStreamParser whole;
    Messages at_once;
    whole.feed(data, size, [&](const std::uint8_t* bytes, std::size_t n) {
        at_once.emplace_back(bytes, bytes + n);
    });
    if (parse(data, size, seed) != at_once)
        std::abort();
    // Each real-time byte comes out as a message of its own, wherever it stood.
    std::size_t realtime = 0;
    for (std::size_t i = 0; i < size; ++i)
        realtime += data[i] >= 0xF8;
    std::size_t realtime_out = 0;
    for (const auto& message : at_once)
        realtime_out += message[0] >= 0xF8;
    if (realtime_out != realtime)
        std::abort();
    return 0;
}
