// The ChordPro reader on any text: it never crashes, and a song it reads has changes in order.
#include "songs/song.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Song song;
    std::string reason;
    if (read_chordpro(text, song, reason)) {
        if (song.changes.empty())
            std::abort();
        for (std::size_t i = 1; i < song.changes.size(); ++i)
            if (song.changes[i].bar < song.changes[i - 1].bar)
                std::abort();
        (void)chart_listing(song);
        (void)chart_remarks(song);
    } else if (reason.empty()) {
        std::abort();
    }
    return 0;
}
