// The plain chart reader on any text: it never crashes, its bars run in order, a change lies
// inside its bar, and a song it reads has a change.
#include "songs/song.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Song song;
    std::string reason;
    if (read_chord_chart(text, song, reason)) {
        if (song.changes.empty())
            std::abort();
        const double beats = song.time ? song.time->beats : 4;
        for (std::size_t i = 0; i < song.changes.size(); ++i) {
            const ChordChange& change = song.changes[i];
            if (change.beat < 1 || change.beat >= 1 + beats + 1e-9 || change.length <= 0)
                std::abort();
            if (i > 0 && change.bar < song.changes[i - 1].bar)
                std::abort();
        }
        (void)chart_listing(song);
    } else if (reason.empty()) {
        std::abort();
    }
    return 0;
}
