// The MusicXML readers on any bytes: the first byte picks the plain XML reader, the .mxl
// reader or the MIDI song reader for the rest. None crashes, exhausts memory or writes a file.
#include "songs/song.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    Song song;
    std::string reason;
    bool read = false;
    switch (data[0] % 3) {
    case 0:
        read =
            read_musicxml(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()),
                          song, reason);
        break;
    case 1:
        read = read_mxl(rest, song, reason);
        break;
    default:
        read = read_midi_song(rest, song, reason);
        break;
    }
    if (read != reason.empty() || (read && song.changes.empty()))
        std::abort();
    for (const ChordChange& change : song.changes)
        if (change.bar < 1 || change.beat < 1 || change.length < 0)
            std::abort();
    (void)chart_listing(song);
    return 0;
}
