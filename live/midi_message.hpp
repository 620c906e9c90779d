// The channel messages a MIDI keyboard's notes, pedals and controllers come in, read the same way
// on both roads of the keyboard: RtMidi's callback and JACK's thread. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace midi {

inline constexpr std::uint8_t NOTE_OFF = 0x80;
inline constexpr std::uint8_t NOTE_ON = 0x90;
inline constexpr std::uint8_t CONTROL_CHANGE = 0xB0;
inline constexpr std::uint8_t PITCH_BEND = 0xE0;

inline constexpr std::uint8_t CC_MODULATION = 1;
inline constexpr std::uint8_t CC_VOLUME = 7;
inline constexpr std::uint8_t CC_EXPRESSION = 11;
inline constexpr std::uint8_t CC_SUSTAIN = 64;
inline constexpr std::uint8_t CC_SOFT_PEDAL = 67;
inline constexpr std::uint8_t CC_ALL_SOUND_OFF = 120;
inline constexpr std::uint8_t CC_RESET_ALL_CONTROLLERS = 121;
inline constexpr std::uint8_t CC_ALL_NOTES_OFF = 123;

// The controllers passed to the synthesizer as they are, the held notes untouched: the
// synthesizer keeps a note released under the sustain pedal sounding by itself, and the lit keys
// follow the keys held.
constexpr bool is_synth_controller(std::uint8_t controller) {
    return controller == CC_MODULATION || controller == CC_VOLUME || controller == CC_EXPRESSION ||
           controller == CC_SUSTAIN || controller == CC_SOFT_PEDAL;
}

struct ChannelMessage {
    std::uint8_t kind; // NOTE_OFF, NOTE_ON, CONTROL_CHANGE or PITCH_BEND
    std::uint8_t channel;
    std::uint8_t data1;
    std::uint8_t data2;
    // A note-on of velocity 0 is a note-off.
    bool isNoteOn() const { return kind == NOTE_ON && data2 != 0; }
    bool isNoteOff() const { return kind == NOTE_OFF || (kind == NOTE_ON && data2 == 0); }
};

// A note, controller or pitch-bend message of at least three bytes whose data bytes are 0..127;
// nothing for anything else. A note of 200 would sound nowhere, and once recorded it would end
// the track of a saved file there, losing every note after it.
inline std::optional<ChannelMessage> read_channel_message(const std::uint8_t* bytes,
                                                          std::size_t size) {
    if (bytes == nullptr || size < 3)
        return std::nullopt;
    const std::uint8_t kind = bytes[0] & 0xF0;
    if (kind != NOTE_OFF && kind != NOTE_ON && kind != CONTROL_CHANGE && kind != PITCH_BEND)
        return std::nullopt;
    if (bytes[1] > 127 || bytes[2] > 127)
        return std::nullopt;
    return ChannelMessage{kind, static_cast<std::uint8_t>(bytes[0] & 0x0F), bytes[1], bytes[2]};
}

} // namespace midi
