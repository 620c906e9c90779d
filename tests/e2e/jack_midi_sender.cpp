// A MIDI keyboard for the end-to-end tests: a virtual JACK output port that sends the notes read
// from standard input, one per line: "on NOTE VELOCITY [CHANNEL]" or "off NOTE [VELOCITY
// [CHANNEL]]" (channels 1..16, default 1). Prints "ready" once the port exists and "sent" after
// each message; ends at the end of its input. Exit status 1 when the port cannot be made or a line
// is wrong.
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
            int note = -1;
            int velocity = 0;
            int channel = 1;
            words >> kind >> note;
            if (kind == "on")
                words >> velocity;
            else if (!(words >> velocity))
                velocity = 0;
            if (!(words >> channel))
                channel = 1;
            if ((kind != "on" && kind != "off") || note < 0 || note > 127 || velocity < 0 ||
                velocity > 127 || channel < 1 || channel > 16) {
                std::cerr << "jack_midi_sender: cannot read \"" << line << "\"" << std::endl;
                return 1;
            }
            const auto status =
                static_cast<unsigned char>((kind == "on" ? 0x90 : 0x80) | (channel - 1));
            std::vector<unsigned char> message = {status, static_cast<unsigned char>(note),
                                                  static_cast<unsigned char>(velocity)};
            out.sendMessage(&message);
            std::cout << "sent" << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "jack_midi_sender: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
