// Cost of drawing one frame of the main screen with SDL's software renderer, the renderer the
// program picks on a machine without a GPU: the draw list built from the note state (C major
// held and written on the grand staff, the recorder's status line changing every frame, so one
// text is made anew each time) and painted into a surface of the layout's size (1170 x 480) or
// twice it (2340 x 960, a window maximised on a large screen: every rectangle scaled and the texts
// rendered at twice the size). "frame_%" is the share of the 16 ms frame period. Needs no display:
// the renderer draws into memory, as it does into the unaccelerated window surface.
#include "app/main_screen.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "platform/screen_painter.hpp"
#include "platform/video.hpp"
#include "recorder/recorder.hpp"

#include <benchmark/benchmark.h>

namespace {

std::uint64_t fake_now = 0;
std::uint64_t fake_clock() {
    return fake_now;
}

void BM_MainScreenFrame(benchmark::State& state) {
    SDL_Init(0);
    TTF_Init();
    const int scale = static_cast<int>(state.range(0));
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 1170 * scale, 480 * scale, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    const auto paths = font_search_paths(nullptr);
    FontPtr main_font = open_program_font(paths, 24);
    if (renderer == nullptr || main_font == nullptr) {
        state.SkipWithError("no software renderer or no font");
        return;
    }
    {
        ScreenPainter painter(renderer, paths, music_font_path());
        recorder_clock = fake_clock;
        for (int note : {60, 64, 67})
            press_note(static_cast<std::uint8_t>(note), 100);
        run_recorder_action(RecorderAction::Record);
        DrawList frame;
        for (auto _ : state) {
            fake_now += 16; // the status line's timer moves on every frame
            build_main_screen(frame, fake_now);
            painter.draw(frame);
            SDL_RenderPresent(renderer);
        }
        state.counters["frame_%"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 0.016 / 100.0,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        run_recorder_action(RecorderAction::Stop);
    }
    main_font.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    TTF_Quit();
    SDL_Quit();
}
BENCHMARK(BM_MainScreenFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
