// The history's writer thread, its journal, and the statistics worker.
#include "practice/progress_store.hpp"

#include "ui/notices.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The progression drill's figures of a change, by their names in the journal.
template <class Record> auto change_figures(Record& a) {
    return std::array{std::pair{"tempo_bpm", &a.tempo_bpm}, std::pair{"offset_ms", &a.offset_ms},
                      std::pair{"voice_distance", &a.voice_distance},
                      std::pair{"voice_least", &a.voice_least}};
}

std::string journal_line(const PendingAnswer& answer) {
    const AttemptRecord& a = answer.attempt;
    nlohmann::json line = {{"token", answer.token}, {"at", a.at},         {"kind", a.kind},
                           {"item", a.item},        {"target", a.target}, {"correct", a.correct},
                           {"seconds", a.seconds},  {"misses", a.misses}};
    if (a.numeral)
        line["numeral"] = *a.numeral;
    if (a.key_name)
        line["key_name"] = *a.key_name;
    for (const auto& [name, figure] : change_figures(a))
        if (*figure)
            line[name] = **figure;
    if (answer.schedule)
        line["schedule"] = {{"box", answer.schedule->box},
                            {"due_ms", answer.schedule->due_ms},
                            {"reviews", answer.schedule->reviews},
                            {"last_ms", answer.schedule->last_ms}};
    if (!answer.schedule_item.empty())
        line["schedule_item"] = answer.schedule_item;
    return line.dump() + "\n";
}

std::optional<PendingAnswer> parse_journal_line(const std::string& text) {
    try {
        const nlohmann::json line = nlohmann::json::parse(text);
        PendingAnswer answer;
        answer.token = line.at("token").get<std::string>();
        AttemptRecord& a = answer.attempt;
        a.at = line.at("at").get<std::string>();
        a.kind = line.at("kind").get<std::string>();
        a.item = line.at("item").get<std::string>();
        a.target = line.at("target").get<std::string>();
        a.correct = line.at("correct").get<bool>();
        a.seconds = line.at("seconds").get<double>();
        a.misses = line.at("misses").get<int>();
        if (line.contains("numeral"))
            a.numeral = line["numeral"].get<std::string>();
        if (line.contains("key_name"))
            a.key_name = line["key_name"].get<std::string>();
        for (const auto& [name, figure] : change_figures(a))
            if (line.contains(name))
                *figure = line[name].get<int>();
        if (line.contains("schedule")) {
            const nlohmann::json& s = line["schedule"];
            answer.schedule =
                ItemSchedule{s.at("box").get<int>(), s.at("due_ms").get<std::int64_t>(),
                             s.at("reviews").get<int>(), s.at("last_ms").get<std::int64_t>()};
        }
        if (line.contains("schedule_item"))
            answer.schedule_item = line["schedule_item"].get<std::string>();
        return answer;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Opens a regular file without waiting on a FIFO or a device in its place; -1 and errno set
// otherwise.
int open_regular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The answers a journal holds, in order; `unreadable` counts lines that are not whole answers
// (a line cut by a kill or a full disk).
std::vector<PendingAnswer> read_journal(const std::string& path, int& unreadable, bool& exists) {
    std::vector<PendingAnswer> answers;
    unreadable = 0;
    exists = false;
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0)
        return answers;
    exists = true;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin) {
            if (auto answer = parse_journal_line(text.substr(begin, end - begin)))
                answers.push_back(std::move(*answer));
            else
                ++unreadable;
        }
        begin = end + 1;
    }
    return answers;
}

// Appends `text` and syncs it; on a failure the file is cut back to its old length, so a
// half-written line never glues itself to the next one.
bool append_synced(const std::string& path, const std::string& text, std::string& error) {
    const int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    fstat(fd, &st);
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (!ok) {
        error = std::strerror(errno != 0 ? errno : ENOSPC);
        if (::ftruncate(fd, st.st_size) != 0) {
            // The cut line is skipped at the next start as unreadable.
        }
    }
    ::close(fd);
    return ok;
}

void remove_journal(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // Cannot remove it (a read-only folder): empty it, so nothing is replayed twice.
        if (::truncate(path.c_str(), 0) != 0)
            std::cerr << "[Cwiczenia] Nie udalo sie usunac dziennika " << path << ": "
                      << std::strerror(errno) << std::endl;
    }
}

std::string session_id() {
    std::random_device device;
    const std::uint64_t value =
        (std::uint64_t{device()} << 32) ^ device() ^ static_cast<std::uint64_t>(wall_ms());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::string ProgressStore::journalPath(const std::string& db_path) {
    return db_path + ".oczekujace";
}

ProgressStore::ProgressStore(std::string path, std::int64_t now_ms, ProgressStoreOptions options)
    : path_(std::move(path)), journal_(journalPath(path_)), options_(options),
      session_(session_id()) {
    writer_ = std::thread([this, now_ms] { writerLoop(now_ms); });
}

ProgressStore::~ProgressStore() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        if (statistics_connection_ != nullptr)
            statistics_connection_->interrupt();
    }
    wake_.notify_all();
    work_.notify_all();
    writer_.join();
    if (statistics_.joinable())
        statistics_.join();
}

// ---------------------------------------------------------------------------------------------
// Main thread

bool ProgressStore::waitForStart(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return started_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return start_.has_value(); });
}

bool ProgressStore::startWaiting() const {
    std::lock_guard lock(mutex_);
    return start_ && !start_taken_;
}

bool ProgressStore::takeStart(std::map<std::string, ItemSchedule>& schedules) {
    std::lock_guard lock(mutex_);
    if (!start_ || start_taken_)
        return false;
    for (const auto& [item, schedule] : start_->schedules)
        schedules.emplace(item, schedule);
    start_counts_ = start_->counts;
    start_taken_ = true;
    return true;
}

AnswerCounts ProgressStore::counts(const std::string& kind) const {
    AnswerCounts session;
    if (const auto found = session_counts_.find(kind); found != session_counts_.end())
        session = found->second;
    if (!start_counts_)
        return session;
    AnswerCounts total;
    if (const auto found = start_counts_->find(kind); found != start_counts_->end())
        total = found->second;
    total.streak =
        session.streak == session.answers ? total.streak + session.streak : session.streak;
    total.answers += session.answers;
    total.correct += session.correct;
    return total;
}

void ProgressStore::recordAnswer(const AttemptRecord& attempt, std::optional<ItemSchedule> schedule,
                                 std::string schedule_item) {
    add_answer(session_counts_[attempt.kind], attempt.correct);
    PendingAnswer answer{session_ + "-" + std::to_string(next_token_++), attempt, schedule,
                         std::move(schedule_item)};
    {
        std::lock_guard lock(mutex_);
        unwritten_.push_back(std::move(answer));
    }
    wake_.notify_one();
}

void ProgressStore::requestStatistics(const std::string& kind, std::int64_t now_ms) {
    {
        std::lock_guard lock(mutex_);
        statistics_request_ = StatisticsRequest{kind, now_ms, ++statistics_generation_};
        statistics_busy_ = true;
        chord_result_.reset();
        progression_result_.reset();
        if (!statistics_.joinable())
            statistics_ = std::thread([this] { statisticsLoop(); });
    }
    work_.notify_one();
}

bool ProgressStore::takeStatistics(PracticeStats& chords, ProgressionStatistics& progressions) {
    std::lock_guard lock(mutex_);
    if (chord_result_) {
        chords = std::move(*chord_result_);
        chord_result_.reset();
        return true;
    }
    if (progression_result_) {
        progressions = std::move(*progression_result_);
        progression_result_.reset();
        return true;
    }
    return false;
}

std::string ProgressStore::notice() const {
    std::lock_guard lock(mutex_);
    if (!start_)
        return "Wczytywanie historii...";
    if (!failing_)
        return {};
    if (unwritten_.empty())
        return "Historia niedostępna: " + problem_;
    return "Historia czeka (" + std::to_string(unwritten_.size()) + " odp." +
           (journal_failing_ ? ", w pamięci" : "") + "): " + problem_;
}

std::size_t ProgressStore::waiting() const {
    std::lock_guard lock(mutex_);
    return unwritten_.size();
}

bool ProgressStore::settled() const {
    std::lock_guard lock(mutex_);
    return unwritten_.empty() && !statistics_busy_;
}

// ---------------------------------------------------------------------------------------------
// The writer thread

void ProgressStore::appendJournal(std::size_t count) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = journaled_; i < count; ++i)
            text += journal_line(unwritten_[i]);
    }
    if (text.empty())
        return;
    std::string error;
    const bool ok = append_synced(journal_, text, error);
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        report = !ok && !journal_failing_;
        journal_failing_ = !ok;
    }
    if (ok)
        journaled_ = count;
    else if (report)
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac dziennika " << journal_ << ": " << error
                  << "; odpowiedzi czekaja w pamieci." << std::endl;
}

bool ProgressStore::writeFront(ProgressDb& db, std::size_t count) {
    std::vector<PendingAnswer> batch;
    {
        std::lock_guard lock(mutex_);
        batch.assign(unwritten_.begin(), unwritten_.begin() + static_cast<long>(count));
    }
    return db.writeRecovering(batch, wall_ms());
}

void ProgressStore::writerLoop(std::int64_t now_ms) {
    ProgressDb db(path_, now_ms, false, options_.busy_ms);
    handOverStart(db, now_ms);
    writeUntilStopped(db);
    std::lock_guard lock(mutex_);
    if (unwritten_.size() > journaled_)
        std::cerr << "[Cwiczenia] Utracono " << unwritten_.size() - journaled_
                  << " odpowiedzi: ani baza, ani dziennik " << journal_ << " ich nie przyjely."
                  << std::endl;
}

// Reads the journal an earlier session left, hands the start state (the file's and the journal's)
// to the main thread, then checks the whole file; writer thread.
void ProgressStore::handOverStart(ProgressDb& db, std::int64_t now_ms) {
    int unreadable = 0;
    bool journal_exists = false;
    std::vector<PendingAnswer> left = read_journal(journal_, unreadable, journal_exists);
    if (unreadable > 0)
        std::cerr << "[Cwiczenia] Dziennik " << journal_ << ": pominieto " << unreadable
                  << " niepelnych wierszy." << std::endl;
    StartState state;
    if (db.persistent()) {
        state = db.startState();
        if (!left.empty()) {
            const std::set<std::string> stored = db.storedTokens();
            std::erase_if(left, [&](const PendingAnswer& a) { return stored.count(a.token) > 0; });
        }
        if (left.empty()) {
            // Nothing waits from an earlier session: the journal and its tokens have done their
            // work (the journal first, so a crash between the two replays nothing twice).
            if (journal_exists)
                remove_journal(journal_);
            db.forgetTokens();
        }
    }
    for (const PendingAnswer& answer : left) {
        add_answer(state.counts[answer.attempt.kind], answer.attempt.correct);
        if (answer.schedule)
            state.schedules[answer.schedule_item.empty() ? answer.attempt.item
                                                         : answer.schedule_item] = *answer.schedule;
    }
    const bool open = db.persistent();
    const std::string problem = db.problem();
    {
        std::lock_guard lock(mutex_);
        unwritten_.insert(unwritten_.begin(), left.begin(), left.end());
        journaled_ = left.size();
        seen_ = left.size();
        start_ = std::move(state);
        problem_ = problem;
        failing_ = !open || !problem.empty();
    }
    started_.notify_all();
    if (!left.empty())
        std::cout << "[Cwiczenia] Dziennik " << journal_ << ": " << left.size()
                  << " odpowiedzi czeka na zapis w bazie." << std::endl;
    const std::string moved_at_open = db.movedAside();
    if (!moved_at_open.empty())
        post_notice(NoticeKind::Failure,
                    "Uszkodzoną historię przeniesiono do " + moved_at_open + "; zaczynam nową.");
    else if (!open)
        post_notice(NoticeKind::Failure, "Historia niedostępna (" + problem +
                                             "): plik zostaje, odpowiedzi zaczekają na zapis.");
    // The quick_check reads the whole file, so it runs after the drill has its start state;
    // answers wait for it in the journal.
    if (open && !db.verify(now_ms)) {
        std::lock_guard lock(mutex_);
        failing_ = true;
        problem_ = db.problem();
    }
    if (db.movedAside() != moved_at_open)
        post_notice(NoticeKind::Failure,
                    "Uszkodzoną historię przeniesiono do " + db.movedAside() + "; zaczynam nową.");
}

// Writes what the main thread hands over, in order, until the store stops; what cannot be
// written waits in the journal and is tried again; writer thread.
void ProgressStore::writeUntilStopped(ProgressDb& db) {
    auto next_try = SteadyClock::now();
    bool reported = false; // a failure to write was reported and not yet its end
    for (;;) {
        std::size_t count = 0;
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] {
                return stop_ || unwritten_.size() > seen_ ||
                       (!unwritten_.empty() && SteadyClock::now() >= next_try);
            };
            while (!ready()) {
                if (unwritten_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_until(lock, next_try);
            }
            count = unwritten_.size();
            stopping = stop_;
        }
        appendJournal(count);
        seen_ = count;
        if (count == 0 || (!stopping && SteadyClock::now() < next_try)) {
            if (stopping)
                break;
            continue;
        }
        const bool written = (db.persistent() || db.reopen(wall_ms())) && writeFront(db, count);
        if (written) {
            {
                std::lock_guard lock(mutex_);
                unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<long>(count));
                failing_ = false;
                problem_.clear();
            }
            // Every answer the journal held is in the database now.
            journaled_ = 0;
            seen_ = 0;
            remove_journal(journal_);
            if (reported) {
                std::cout << "[Cwiczenia] Zapisano oczekujace odpowiedzi w " << path_ << "."
                          << std::endl;
                post_notice(NoticeKind::Success, "Zapisano oczekujące odpowiedzi w historii.");
                reported = false;
            }
        } else {
            next_try = SteadyClock::now() + std::chrono::milliseconds(options_.retry_ms);
            const int code = db.errorCode();
            const std::string words = history_problem_words(code, true);
            {
                std::lock_guard lock(mutex_);
                failing_ = true;
                problem_ = db.persistent() ? words : db.problem();
            }
            if (!reported)
                std::cerr << "[Cwiczenia] Nie udalo sie zapisac odpowiedzi w " << path_ << " ("
                          << history_problem_words(code, false) << ": " << db.error()
                          << "); czekaja w " << journal_ << " na zapis." << std::endl;
            reported = true;
        }
        if (stopping)
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The statistics worker

void ProgressStore::statisticsLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || statistics_request_.has_value(); });
        if (stop_)
            return;
        const StatisticsRequest request = *statistics_request_;
        statistics_request_.reset();
        // Taken before the rows are read: an answer written meanwhile is in the rows with its
        // token stored, and is then skipped here.
        const std::vector<PendingAnswer> waiting(unwritten_.begin(), unwritten_.end());
        std::optional<PracticeStats> chords;
        std::optional<ProgressionStatistics> progressions;
        {
            // Everything read is dropped before the lock is taken again, so no frame waits
            // for a million rows to be freed.
            SqliteConnection connection;
            statistics_connection_ = &connection;
            lock.unlock();
            std::vector<AttemptRecord> rows;
            std::set<std::string> stored;
            if (connection.open(path_, options_.busy_ms, true)) {
                connection.exec("BEGIN");
                rows = read_attempts(connection, request.kind);
                SqliteStatement tokens(connection, "SELECT token FROM journal_done");
                while (tokens.step())
                    stored.insert(tokens.text(0));
                tokens.reset();
                connection.exec("COMMIT");
            }
            for (const PendingAnswer& answer : waiting)
                if (answer.attempt.kind == request.kind && stored.count(answer.token) == 0)
                    rows.push_back(answer.attempt);
            {
                std::lock_guard guard(mutex_);
                statistics_connection_ = nullptr;
                if (stop_)
                    return;
            }
            if (request.kind == "progresja")
                progressions = compute_progression_statistics(rows, request.now_ms);
            else
                chords = compute_practice_statistics(rows, request.now_ms);
        }
        lock.lock();
        if (stop_)
            return;
        if (request.generation == statistics_generation_) {
            chord_result_ = std::move(chords);
            progression_result_ = std::move(progressions);
            statistics_busy_ = false;
        }
    }
}
