// The practice mode on a long history: a progress.db of N rows (10^6 by default; the first
// argument changes it) made in a scratch folder, then, through PracticeMode as the program drives
// it, the time the main thread spends in each call (what freezes the window) and the time until
// the result is there:
//   start   enter(): the drill's first target shown
//   answer  the first right answer, until its row is in the file
//   stats   Tab, Tab: the statistics screen, until its figures are shown
// Then, on a fresh history in the folder given as the second argument (the temporary folder by
// default; give one on the disk the data folder is on):
//   kept     an answer handed to the history until it is safe (its journal line fdatasynced)
//   verdict  the last note of a right chord until "DOBRZE!" is on screen, with 16 ms frames
//   journal  a 50 MB journal left by a killed session taken in: the longest frame meanwhile
// Each step runs on a fresh PracticeMode over the same file, so the file's pages are in the
// page cache (a warm start, as after the first launch of the day).
#include "practice/chords.hpp"
#include "practice/journal.hpp"
#include "practice/practice_mode.hpp"
#include "practice/progress_db.hpp"
#include "practice/progress_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Rows spread over a year and over every item of the default pool, one schedule row per item.
void fill(const std::string& path, long rows) {
    { ProgressDb schema(path, wall_ms()); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Filled as an older version would have: the totals are added afterwards, as for a learner's
    // file (and a bulk insert is quicker without the trigger).
    sqlite3_exec(db,
                 "DROP TRIGGER IF EXISTS answer_totals_on_insert; DROP TABLE IF EXISTS "
                 "answer_totals; PRAGMA cache_size = -200000; BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO attempts (at, kind, item, target, correct, seconds, misses) "
                       "VALUES (?, 'akord', ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    const std::int64_t start = wall_ms() - 365LL * 24 * 3600'000;
    const std::int64_t step = 365LL * 24 * 3600'000 / rows;
    for (long i = 0; i < rows; ++i) {
        const PracticeItem item{static_cast<int>(i % 12), static_cast<int>((i / 12) % 4), 0};
        const std::string id = practice_item_id(item);
        const std::string at = utc_iso8601(start + i * step);
        const bool correct = i % 5 != 0;
        sqlite3_bind_text(insert, 1, at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, correct ? 1 : 0);
        sqlite3_bind_double(insert, 5, 1.0 + static_cast<double>(i % 40) / 10);
        sqlite3_bind_int(insert, 6, correct ? 0 : 1);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (int root = 0; root < 12; ++root)
        for (int type = 0; type < 4; ++type) {
            const std::string sql = "INSERT OR REPLACE INTO schedule VALUES ('" +
                                    practice_item_id({root, type, 0}) + "', 3, " +
                                    std::to_string(wall_ms() + 3600'000) + ", 20, 0)";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

long rows_in(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT MAX(id) FROM attempts", -1, &count, nullptr);
    const long n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
}

// Calls `frame` until `done`, as the frame loop would; returns the longest call in ms.
double frames_until(const std::function<void()>& frame, const std::function<bool()>& done) {
    double longest = 0;
    while (!done()) {
        const auto start = Clock::now();
        frame();
        longest = std::max(longest, ms_since(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

std::unique_ptr<PracticeMode> mode_on(const fs::path& dir) {
    return std::make_unique<PracticeMode>((dir / "practice.json").string(),
                                          (dir / "progress.db").string(), wall_ms, 7);
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

AttemptRecord bench_row() {
    const PracticeItem c_major{0, 0, 0};
    AttemptRecord row;
    row.at = utc_iso8601(wall_ms());
    row.item = practice_item_id(c_major);
    row.target = practice_symbol(c_major);
    row.correct = true;
    row.seconds = 1.0;
    return row;
}

bool verdict_shown(const PracticeMode& mode) {
    for (const DrawCommand& item : mode.render(60))
        if (item.text.find("DOBRZE!") == 0)
            return true;
    return false;
}

// What keeping each answer safe before it is shown costs, and a long journal taken in.
void safety_costs(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string path = (dir / "progress.db").string();
    {
        ProgressStore store(path, wall_ms());
        store.waitForStart(10'000);
        std::vector<double> kept;
        for (int i = 0; i < 200; ++i) {
            const AttemptRecord row = bench_row();
            const auto start = Clock::now();
            const std::uint64_t n = store.recordAnswer(row, ItemSchedule{2, wall_ms(), 1, 0});
            while (!store.kept(n))
                std::this_thread::yield();
            kept.push_back(ms_since(start));
        }
        std::printf("kept: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (200 "
                    "answers)\n",
                    percentile(kept, 0.5), percentile(kept, 0.99), percentile(kept, 1.0));
    }
    {
        auto mode = mode_on(dir);
        mode->enter({});
        std::vector<double> verdicts;
        for (int i = 0; i < 20; ++i) {
            frames_until([&] { mode->tick(); }, [&] { return mode->target().has_value(); });
            const std::set<int> chord = practice_hint_notes(*mode->target(), 60);
            for (int note : chord)
                mode->noteOn(note);
            const auto last_note = Clock::now();
            // The window's frames: 16 ms apart, the first at a random point of the period.
            auto frame = last_note + std::chrono::microseconds(800 * (i % 20));
            const int answers = mode->counts().answers;
            while (mode->counts().answers == answers || !verdict_shown(*mode)) {
                std::this_thread::sleep_until(frame);
                mode->tick();
                frame += std::chrono::milliseconds(16);
            }
            verdicts.push_back(ms_since(last_note));
            for (int note : chord)
                mode->noteOff(note);
        }
        std::printf("verdict after the last note: median %.1f ms, longest %.1f ms (20 answers, "
                    "16 ms frames)\n",
                    percentile(verdicts, 0.5), percentile(verdicts, 1.0));
    }
    {
        // A killed session's journal of about 50 MB.
        std::ofstream journal(ProgressStore::journalPath(path) + "-bench");
        long lines = 0;
        for (std::size_t written = 0; written < 50'000'000; ++lines) {
            const AttemptRecord row = bench_row();
            const std::string line = journal_line(
                {"bench-" + std::to_string(lines), row, ItemSchedule{2, wall_ms(), 1, 0}, {}});
            journal << line;
            written += line.size();
        }
        journal.close();
        auto mode = mode_on(dir);
        const auto start = Clock::now();
        mode->enter({});
        const double enter_ms = ms_since(start);
        const double longest =
            frames_until([&] { mode->tick(); },
                         [&] { return mode->counts().answers >= lines && mode->historySettled(); });
        std::printf("a 50 MB journal (%ld answers) taken in: enter() %.1f ms, longest frame "
                    "%.1f ms, all written in %.1f s\n",
                    lines, enter_ms, longest, ms_since(start) / 1000);
    }
    fs::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path dir = fs::temp_directory_path() / ("history_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "progress.db").string();
    auto start = Clock::now();
    fill(path, rows);
    std::printf("%ld rows written in %.0f ms, file %.1f MB\n", rows, ms_since(start),
                static_cast<double>(fs::file_size(path)) / 1e6);

    // A file of an older version gains its totals table once, on the history's writer thread.
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const int dropped = sqlite3_exec(
            db,
            "DROP TRIGGER IF EXISTS answer_totals_on_insert; DROP TABLE IF EXISTS answer_totals",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (dropped == SQLITE_OK) {
            start = Clock::now();
            ProgressDb upgraded(path, wall_ms(), false);
            std::printf("totals added to an older file in %.0f ms (writer thread, once)\n",
                        ms_since(start));
        }
    }

    for (int run = 0; run < 3; ++run) {
        // Start: enter() until a target is shown.
        auto mode = mode_on(dir);
        start = Clock::now();
        mode->enter({});
        const double enter_ms = ms_since(start);
        const double start_frame =
            frames_until([&] { mode->tick(); }, [&] { return mode->target().has_value(); });
        const double start_ms = ms_since(start);

        // The first answer: the target's notes down, until its row is in the file.
        const long before = rows_in(path);
        const std::set<int> chord = practice_hint_notes(*mode->target(), 60);
        start = Clock::now();
        double answer_call = 0;
        for (int note : chord) {
            const auto call = Clock::now();
            mode->noteOn(note);
            answer_call = std::max(answer_call, ms_since(call));
        }
        const double answer_frame =
            frames_until([&] { mode->tick(); }, [&] { return rows_in(path) > before; });
        const double answer_ms = ms_since(start);
        for (int note : chord)
            mode->noteOff(note);

        // Statistics: Tab to the settings, Tab to the statistics, until the figures are there.
        mode->handleKey(Key::Tab);
        start = Clock::now();
        mode->handleKey(Key::Tab);
        const double stats_call = ms_since(start);
        const double stats_frame = frames_until([&] { mode->tick(); },
                                                [&] {
                                                    const DrawList list = mode->render(60);
                                                    for (const DrawCommand& item : list)
                                                        if (item.text.find("STATYSTYKI (") == 0)
                                                            return true;
                                                    return false;
                                                });
        const double stats_ms = ms_since(start);
        mode.reset();
        std::printf("run %d: start %.1f ms (enter() %.1f ms, longest frame %.1f ms); first answer "
                    "%.1f ms (longest call %.1f ms, frame %.1f ms); statistics %.1f ms (Tab %.1f "
                    "ms, longest frame %.1f ms)\n",
                    run + 1, start_ms, enter_ms, start_frame, answer_ms, answer_call, answer_frame,
                    stats_ms, stats_call, stats_frame);
    }
    fs::remove_all(dir);
    const fs::path disk = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    safety_costs(disk / ("history_bench_safety_" + std::to_string(getpid())));
    return 0;
}
