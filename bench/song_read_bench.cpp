// Reading songs: a 500-bar MusicXML score (a melody part with a chord symbol on beats 1 and 3 of
// every bar, about 1 MB) and a 10,000-line plain chart (four bars a line, jazz symbols), each
// from memory; the chord-symbol reader alone on a mix of spellings. Goal: under 50 ms a read.
#include "songs/song.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr std::array<const char*, 12> SYMBOLS = {"Cmaj7",  "Dm7",  "G7(b9,#11)", "Em7b5",
                                                 "A7alt",  "Dm9",  "G13",        "C6/9",
                                                 "F#m7b5", "B7#9", "Bbmaj7#11",  "Eb7sus4"};

std::string musicxml_score(int bars) {
    std::string xml = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><work><work-title>"
                      "Bench</work-title></work><part-list/><part id=\"P1\">";
    for (int bar = 0; bar < bars; ++bar) {
        xml += "<measure number=\"" + std::to_string(bar + 1) + "\">";
        // Four divisions make a quarter note, so the notes' duration of 2 is an eighth. Four of
        // them fill half a bar, which puts the second harmony on beat 3.
        if (bar == 0)
            xml += "<attributes><divisions>4</divisions><key><fifths>-2</fifths></key><time>"
                   "<beats>4</beats><beat-type>4</beat-type></time></attributes>";
        for (int half = 0; half < 2; ++half) {
            xml += "<harmony><root><root-step>";
            // The modulus keeps the index off the literal's closing null. Bar 0 gets C and D, bar
            // 1 gets D and E: a chord is repeated across each bar line.
            xml += "CDEFGAB"[(bar + half) % 7];
            xml += "</root-step></root><kind text=\"7\">dominant</kind><degree><degree-value>9"
                   "</degree-value><degree-alter>-1</degree-alter><degree-type>alter"
                   "</degree-type></degree></harmony>";
            for (int note = 0; note < 4; ++note)
                xml += "<note><pitch><step>E</step><octave>4</octave></pitch><duration>2"
                       "</duration><voice>1</voice><type>eighth</type></note>";
        }
        xml += "</measure>";
    }
    return xml + "</part></score-partwise>";
}

std::string plain_chart(int lines) {
    std::string chart = "Title: Bench\nKey: Bb\nTime: 4/4\nTempo: 160\n";
    for (int line = 0; line < lines; ++line) {
        chart += "|";
        for (int bar = 0; bar < 4; ++bar) {
            chart += " ";
            chart += SYMBOLS[static_cast<std::size_t>(line * 4 + bar) % SYMBOLS.size()];
            if (bar % 2 == 1) {
                chart += " ";
                chart += SYMBOLS[static_cast<std::size_t>(line + bar) % SYMBOLS.size()];
            }
            chart += " |";
        }
        chart += "\n";
    }
    return chart;
}

void BM_MusicXml500Bars(benchmark::State& state) {
    const std::string xml = musicxml_score(500);
    for (auto _ : state) {
        // A fresh song in each pass, so building and freeing it are part of the time.
        Song song;
        std::string reason;
        // 500 bars with two chords each. The count includes the chords repeated across bar lines,
        // so a reader that merged equal neighbours would fail here.
        if (!read_musicxml(xml, song, reason) || song.changes.size() != 1000)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(song);
    }
    state.counters["MB"] = static_cast<double>(xml.size()) / 1e6;
}
BENCHMARK(BM_MusicXml500Bars)->Unit(benchmark::kMillisecond);

void BM_Chart10000Lines(benchmark::State& state) {
    const std::string chart = plain_chart(10000);
    for (auto _ : state) {
        Song song;
        std::string reason;
        if (!read_chord_chart(chart, song, reason) || song.changes.size() != 60000)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(song);
    }
    state.counters["MB"] = static_cast<double>(chart.size()) / 1e6;
}
BENCHMARK(BM_Chart10000Lines)->Unit(benchmark::kMillisecond);

void BM_ChordSymbol(benchmark::State& state) {
    // Runs on through the passes, so the time reported is an average over the twelve spellings,
    // simple and altered alike, not the cost of one symbol.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_chord_symbol(SYMBOLS[i++ % SYMBOLS.size()]));
    }
}
BENCHMARK(BM_ChordSymbol);

} // namespace

BENCHMARK_MAIN();
