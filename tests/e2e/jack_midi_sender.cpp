// A MIDI keyboard for the end-to-end tests: a virtual JACK output port that sends the messages read
// from standard input, one per line: "on NOTE VELOCITY [CHANNEL]", "off NOTE [VELOCITY
// [CHANNEL]]", "cc CONTROLLER VALUE [CHANNEL]" or "bend VALUE14 [CHANNEL]" (channels 1..16,
// default 1). Prints "ready" once the port exists and "sent" after each message; ends at the end of
// its input, so notes stay held while its input stays open (a keyboard pulled out is a kill).
// Exit status 1 when the port cannot be made or a line is wrong.
#include <RtMidi.h>

#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::string client = argc > 1 ? argv[1] : "SorvenaTestKeyboard";
    try {
        RtMidiOut out(RtMidi::UNIX_JACK, client);
        out.openVirtualPort("keys");
        std::cout << "ready" << std::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string kind;
            int first = -1;
            int second = 0;
            int channel = 1;
            words >> kind;
            if (kind == "raw") {
                std::vector<unsigned char> bytes;
                unsigned value = 0;
                while (words >> std::hex >> value && value <= 0xFF)
                    bytes.push_back(static_cast<unsigned char>(value));
                if (bytes.empty() || !words.eof()) {
                    std::cerr << "jack_midi_sender: cannot read \"" << line << "\"" << std::endl;
                    return 1;
                }
                out.sendMessage(&bytes);
                std::cout << "sent" << std::endl;
                continue;
            }
            words >> first;
            const bool two_values = kind == "on" || kind == "cc";
            if (two_values)
                words >> second;
            else if (kind == "off" && !(words >> second))
                second = 0;
            if (!(words >> channel))
                channel = 1;
            const int first_limit = kind == "bend" ? 16383 : 127;
            const bool known = kind == "on" || kind == "off" || kind == "cc" || kind == "bend";
            if (!known || first < 0 || first > first_limit || second < 0 || second > 127 ||
                channel < 1 || channel > 16) {
                std::cerr << "jack_midi_sender: cannot read \"" << line << "\"" << std::endl;
                return 1;
            }
            const int status = kind == "on"    ? 0x90
                               : kind == "off" ? 0x80
                               : kind == "cc"  ? 0xB0
                                               : 0xE0;
            std::vector<unsigned char> message = {
                static_cast<unsigned char>(status | (channel - 1)),
                static_cast<unsigned char>(kind == "bend" ? first & 0x7F : first),
                static_cast<unsigned char>(kind == "bend" ? first >> 7 : second)};
            out.sendMessage(&message);
            std::cout << "sent" << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "jack_midi_sender: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
