// How long asking whether a JACK server answers takes (jack_server_answers: a client opened and
// closed), with no server running: what the live sound's look for a returning server costs each
// second after a server stopped, and why it runs off the main thread. Run with
// JACK_DEFAULT_SERVER naming a server that does not run, e.g.
// `JACK_DEFAULT_SERVER=none JACK_NO_START_SERVER=1 build-bench/bench/jack_look_bench`.
#include "platform/jack_client.hpp"

#include <benchmark/benchmark.h>

static void BM_JackServerLookWithoutServer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(jack_server_answers());
}
BENCHMARK(BM_JackServerLookWithoutServer)->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();
