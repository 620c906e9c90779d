// Cost of one frame of the song screen with SDL's software renderer, as frame_bench measures the
// main screen's: a 500-bar chart played in tempo (the clock moved on 16 ms a frame, so the bar
// and beat counter and the change lit move on), its draw list built with the chord on the grand
// staff and painted into a surface of the layout's size (1170 x 480). "frame_%" is the share of
// the 16 ms frame period. Needs no display.
#include "app/song_view.hpp"
#include "platform/screen_painter.hpp"
#include "platform/video.hpp"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

std::int64_t fake_now = 0;

void BM_SongScreenFrame(benchmark::State& state) {
    SDL_Init(0);
    TTF_Init();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1170, 480, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    const auto paths = font_search_paths(nullptr);
    if (renderer == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    {
        ScreenPainter painter(renderer, paths, music_font_path());
        std::ostringstream console;
        SongScreen screen([] { return fake_now; }, console);
        Song song;
        std::string reason;
        std::string text = "Tempo: 240\n";
        const char* bars[] = {"| Cmaj7 Am7 |", "| Dm7 G7 |", "| Bbmaj7/D Eb7(b9,#11) |",
                              "| F#m7b5 B7alt |"};
        for (int bar = 0; bar < 500; ++bar)
            text += std::string(bars[bar % 4]) + "\n";
        read_chord_chart(text, song, reason);
        screen.open({});
        screen.player().load(std::move(song));
        screen.player().start(SongPlayMode::Tempo);
        DrawList frame;
        for (auto _ : state) {
            fake_now += 16;
            screen.tick();
            build_song_screen(frame, screen, static_cast<std::uint64_t>(fake_now));
            painter.draw(frame);
            SDL_RenderPresent(renderer);
        }
        state.counters["frame_%"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 0.016 / 100.0,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    TTF_Quit();
    SDL_Quit();
}
BENCHMARK(BM_SongScreenFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
