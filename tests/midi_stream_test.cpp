/*
 * Feeds raw MIDI bytes to a MidiStreamParser and compares the messages its callback hands out with
 * the expected ones. Each table row gets a fresh parser, so running status and an open sysex carry
 * over between the events of one row but not between rows. The last test keeps one parser for two
 * feeds to show that a reset drops the sysex state.
 */
#include "live/midi_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds each event in turn, as JACK hands them over, and collects what comes out.
std::vector<Bytes> parse(MidiStreamParser& parser, const std::vector<Bytes>& events) {
    std::vector<Bytes> out;
    for (const Bytes& event : events)
        parser.feed(event.data(), event.size(), [&](const std::uint8_t* bytes, std::size_t size) {
            // Copied, so the collected messages do not depend on the parser's buffer once the
            // callback returns.
            out.emplace_back(bytes, bytes + size);
        });
    return out;
}

} // namespace

// A sysex without its F7 must not deafen the input: the next status byte ends it.
TEST(MidiStreamParserTest, CutsTheStreamIntoWholeMessages) {
    struct Case {
        const char* what;
        std::vector<Bytes> events;
        std::vector<Bytes> messages;
    };
    // Running status puts the last status back: 0x90 60 100 64 100 60 0 gives three messages, each
    // starting with 0x90.
    const Case cases[] = {
        {"notes", {{0x90, 60, 100}, {0x80, 60, 0}}, {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"a sysex with its F7",
         {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0x90, 60, 100}},
         {{0x90, 60, 100}}},
        {"a sysex without its F7, then a note",
         {{0xF0, 0x7E, 0x7F, 0x06}, {0x90, 60, 100}, {0x80, 60, 0}},
         {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"a sysex cut by a note in the same event",
         {{0xF0, 0x7E, 0x7F, 0xB0, 123, 0}},
         {{0xB0, 123, 0}}},
        {"a sysex split over two events",
         {{0xF0, 0x7E, 0x7F}, {0x06, 0x01, 0xF7}, {0x90, 62, 1}},
         {{0x90, 62, 1}}},
        {"a clock inside a sysex", {{0xF0, 0x7E, 0xF8, 0x7F, 0xF7}}, {{0xF8}}},
        {"running status",
         {{0x90, 60, 100, 64, 100, 60, 0}},
         {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 60, 0}}},
        {"a program change and pressure",
         {{0xC0, 5, 6}, {0xD1, 70}},
         {{0xC0, 5}, {0xC0, 6}, {0xD1, 70}}},
        {"data without a status", {{60, 100}, {0x90, 60, 100}}, {{0x90, 60, 100}}},
        {"a stray F7", {{0xF7, 60}, {0x80, 60, 0}}, {{0x80, 60, 0}}},
        {"a note cut short by another status", {{0x90, 60, 0xB0, 64, 127}}, {{0xB0, 64, 127}}},
        {"song position cancels running status",
         {{0x90, 60, 100, 0xF2, 1, 2, 61}},
         {{0x90, 60, 100}, {0xF2, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiStreamParser parser;
        EXPECT_EQ(parse(parser, c.events), c.messages);
    }
}

TEST(MidiStreamParserTest, ResetForgetsASysexInProgress) {
    MidiStreamParser parser;
    // The result is ignored; the call only leaves the parser inside an unfinished sysex.
    parse(parser, {{0xF0, 0x7E}});
    EXPECT_TRUE(parser.inSysex());
    parser.reset();
    EXPECT_FALSE(parser.inSysex());
    // A status byte ends a sysex even without a reset, so the inSysex() checks above are what
    // prove the reset.
    EXPECT_EQ(parse(parser, {{0x90, 60, 100}}), (std::vector<Bytes>{{0x90, 60, 100}}));
}
