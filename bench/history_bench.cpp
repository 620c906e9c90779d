// The practice mode on a long history: a progress.db of N rows (10^6 by default; the first
// argument changes it) made in a scratch folder, then, through PracticeMode as the program drives
// it, the time the main thread spends in each call (what freezes the window) and the time until
// the result is there:
//   start   enter(): the drill's first target shown
//   answer  the first right answer, until its row is in the file
//   stats   Tab, Tab: the statistics screen, until its figures are shown
// Each step runs on a fresh PracticeMode over the same file, so the file's pages are in the
// page cache (a warm start, as after the first launch of the day).
#include "practice/chords.hpp"
#include "practice/practice_mode.hpp"
#include "practice/progress_db.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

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
    return 0;
}
