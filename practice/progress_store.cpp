// The history's writer thread, its journal, and the statistics worker.
#include "practice/progress_store.hpp"

#include "practice/journal.hpp"

#include "files/user_dirs.hpp"
#include "ui/notices.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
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

// Everything a file descriptor reads.
std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Appends `text` at the end of an open file and syncs its data; on a failure the file is cut
// back to its old length, so a half-written line never glues itself to the next one.
bool append_synced(int fd, const std::string& text, std::string& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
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
    if (ok && ::fdatasync(fd) != 0)
        ok = false;
    if (!ok) {
        error = std::strerror(errno != 0 ? errno : ENOSPC);
        if (::ftruncate(fd, st.st_size) != 0) {
            // The cut line is kept aside at the next start as unreadable.
        }
    }
    return ok;
}

// A journal of this process: created, and locked for the process's life so that no other
// process takes it in while it lives; -1 and `error` when the folder will not have it.
int create_journal(const std::string& path, std::string& error) {
    const int fd = open_regular(path, O_RDWR | O_APPEND | O_CREAT);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Lines refused from a journal, added to "<journal>.nieczytelne" beside it and synced; the
// path, or empty when they could not be kept (the journal then stays as it is).
std::string keep_aside(const std::string& journal, const std::vector<std::string>& lines) {
    const std::string aside = journal + ".nieczytelne";
    const int fd = open_regular(aside, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return {};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string error;
    const bool ok = append_synced(fd, text, error);
    ::close(fd);
    return ok ? aside : std::string();
}

// The session of an answer's token ("<session>-<n>").
std::string token_session(const std::string& token) {
    return token.substr(0, token.rfind('-'));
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
    : path_(std::move(path)), journal_(journalPath(path_)), options_(std::move(options)),
      session_(session_id()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> folders{fs::path(path_).parent_path().string()};
    if (folders.front().empty())
        folders.front() = ".";
    if (options_.fallback_folders) {
        folders.insert(folders.end(), options_.fallback_folders->begin(),
                       options_.fallback_folders->end());
    } else {
        folders.push_back(fs::current_path(ec).string());
        if (const std::string temporary = user_temporary_folder(false); !temporary.empty())
            folders.push_back(temporary);
    }
    // One folder named twice (the working folder holds the database) is tried once.
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
        const bool seen =
            std::any_of(journal_folders_.begin(), journal_folders_.end(), [&](const auto& f) {
                std::error_code e;
                return fs::weakly_canonical(fs::absolute(f, e), e) == canonical;
            });
        if (!seen)
            journal_folders_.push_back(folder);
    }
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

bool ProgressStore::startComplete() const {
    std::lock_guard lock(mutex_);
    return journals_read_;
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
        if (session_items_.count(item) == 0)
            schedules[item] = schedule;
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

std::uint64_t ProgressStore::recordAnswer(const AttemptRecord& attempt,
                                          std::optional<ItemSchedule> schedule,
                                          std::string schedule_item) {
    add_answer(session_counts_[attempt.kind], attempt.correct);
    if (schedule)
        session_items_.insert(schedule_item.empty() ? attempt.item : schedule_item);
    PendingAnswer answer{session_ + "-" + std::to_string(next_token_++), attempt, schedule,
                         std::move(schedule_item)};
    {
        std::lock_guard lock(mutex_);
        unwritten_.push_back(std::move(answer));
    }
    wake_.notify_one();
    return next_token_;
}

bool ProgressStore::kept(std::uint64_t answer) const {
    std::lock_guard lock(mutex_);
    return kept_ >= answer;
}

std::string ProgressStore::journal() const {
    std::lock_guard lock(mutex_);
    return journal_path_;
}

void ProgressStore::startAfresh(std::int64_t now_ms) {
    session_counts_.clear();
    session_items_.clear();
    start_counts_ = std::map<std::string, AnswerCounts>{};
    {
        std::lock_guard lock(mutex_);
        reset_ms_ = now_ms;
        reset_before_ = unwritten_.size();
        start_taken_ = true; // the old file's state is not the fresh one's
        reset_done_.reset();
    }
    wake_.notify_one();
}

std::optional<std::string> ProgressStore::takeReset(std::string& problem) {
    std::lock_guard lock(mutex_);
    if (!reset_done_)
        return std::nullopt;
    std::optional<std::string> done = std::move(reset_done_);
    reset_done_.reset();
    problem = reset_problem_;
    return done;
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
    return unwritten_.empty() && !statistics_busy_ && !reset_ms_;
}

// ---------------------------------------------------------------------------------------------
// The writer thread

bool ProgressStore::appendJournal(std::size_t count) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = journaled_; i < count; ++i)
            text += journal_line(unwritten_[i]);
    }
    if (text.empty())
        return true;
    std::string error;
    bool ok = journal_fd_ >= 0 && append_synced(journal_fd_, text, error);
    std::string first_error = error;
    // The journal this process writes to now, else the first folder that takes one.
    for (std::size_t i = 0; !ok && i < journal_folders_.size(); ++i) {
        const std::string name = std::filesystem::path(journal_).filename().string();
        std::string folder = journal_folders_[i];
        if (!options_.fallback_folders && i > 0 && folder == user_temporary_folder(false)) {
            folder = user_temporary_folder(true); // made private (0700) when first needed
            if (folder.empty())
                continue;
        }
        const std::string path = folder + "/" + name + "-" + session_;
        if (journal_fd_ >= 0 && path == journal_path_)
            continue; // failed just now
        const int fd = create_journal(path, error);
        if (fd < 0 || !append_synced(fd, text, error)) {
            if (fd >= 0)
                ::close(fd);
            if (i == 0 && first_error.empty())
                first_error = error;
            continue;
        }
        if (journal_fd_ >= 0)
            earlier_fds_.push_back(journal_fd_); // locked until its lines are in the database
        journal_fd_ = fd;
        if (std::find(own_journals_.begin(), own_journals_.end(), path) == own_journals_.end())
            own_journals_.push_back(path);
        {
            std::lock_guard lock(mutex_);
            journal_path_ = path;
        }
        if (i > 0) {
            journal_problem_ = first_error;
            std::cerr << "[Cwiczenia] Folder " << journal_folders_.front()
                      << " nie przyjal dziennika (" << first_error << "); odpowiedzi czekaja w "
                      << path << "." << std::endl;
            // The path last: a long notice keeps its end.
            post_notice(NoticeKind::Failure, "Folder historii nie przyjmuje odpowiedzi (" +
                                                 first_error + "); czekają w " + path);
        }
        ok = true;
    }
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        report = !ok && !journal_failing_;
        journal_failing_ = !ok;
    }
    if (ok)
        journaled_ = count;
    else if (report)
        std::cerr << "[Cwiczenia] Nie udalo sie zapisac dziennika " << journal_ << "-" << session_
                  << " ani w zadnym folderze zapasowym: " << first_error
                  << "; odpowiedzi czekaja w pamieci." << std::endl;
    return ok;
}

void ProgressStore::markKept(std::size_t count) {
    if (count <= seen_)
        return;
    {
        std::lock_guard lock(mutex_);
        kept_ += count - seen_;
    }
    seen_ = count;
}

bool ProgressStore::writeFront(ProgressDb& db, std::size_t count, std::size_t& done) {
    // Small transactions: the lock the window takes for a frame is held for a few hundred
    // answers at a time, never for a whole journal of a long session.
    constexpr std::size_t BATCH = 256;
    while (count > 0) {
        std::vector<PendingAnswer> batch;
        {
            std::lock_guard lock(mutex_);
            const std::size_t n = std::min(count, BATCH);
            batch.assign(unwritten_.begin(), unwritten_.begin() + static_cast<long>(n));
        }
        if (!db.writeRecovering(batch, wall_ms()))
            return false;
        const std::size_t n = batch.size();
        done += n;
        std::size_t arrived = 0;
        {
            std::lock_guard lock(mutex_);
            unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<long>(n));
            front_ += static_cast<std::int64_t>(n);
            reset_before_ -= std::min(reset_before_, n);
            arrived = unwritten_.size();
        }
        batch.clear();
        count -= n;
        journaled_ -= std::min(journaled_, n);
        seen_ -= std::min(seen_, n);
        if (adopted_ > 0) {
            adopted_ -= std::min(adopted_, n);
            if (adopted_ == 0)
                dropAdopted();
        }
        // An answer given meanwhile is journaled now, not after the rest of a long backlog.
        if (arrived > seen_) {
            const bool journaled = appendJournal(arrived);
            if (journaled)
                markKept(arrived);
        }
    }
    return true;
}

void ProgressStore::emptyOwnJournals() {
    if (journaled_ > 0)
        return;
    for (const std::string& path : own_journals_) {
        if (journal_fd_ >= 0 && path == journal_path_) {
            if (::ftruncate(journal_fd_, 0) != 0)
                std::cerr << "[Cwiczenia] Nie udalo sie oproznic dziennika " << path << ": "
                          << std::strerror(errno) << std::endl;
        } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            // Left there: its answers are in the database with their tokens, so taking it in
            // again adds nothing.
        }
    }
    std::erase_if(own_journals_, [this](const std::string& p) { return p != journal_path_; });
    for (const int fd : earlier_fds_)
        ::close(fd);
    earlier_fds_.clear();
}

void ProgressStore::dropAdopted() {
    // Their tokens stay in the file until a later start finds no journal of their session.
    for (Adopted& file : adopted_files_) {
        ::unlink(file.path.c_str());
        ::close(file.fd);
    }
    adopted_files_.clear();
}

std::set<std::string> ProgressStore::journalSessions() const {
    namespace fs = std::filesystem;
    const std::string base = fs::path(journal_).filename().string();
    std::set<std::string> sessions{session_};
    for (const std::string& folder : journal_folders_) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with(base + "-") && !name.ends_with(".nieczytelne"))
                sessions.insert(name.substr(base.size() + 1));
        }
    }
    // An older version's journal, shared by its sessions.
    for (const Adopted& file : adopted_files_)
        sessions.insert(file.sessions.begin(), file.sessions.end());
    return sessions;
}

void ProgressStore::finish() {
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        waiting = unwritten_.size();
        if (reset_ms_)
            std::cerr << "[Cwiczenia] Historii " << path_
                      << " nie odlozono: jej odpowiedzi nie zostaly zapisane; zostaje bez zmian."
                      << std::endl;
    }
    if (waiting == 0) {
        for (const std::string& path : own_journals_)
            ::unlink(path.c_str());
    } else if (waiting > journaled_) {
        std::cerr << "[Cwiczenia] Utracono " << waiting - journaled_
                  << " odpowiedzi: ani baza, ani dziennik " << journal_ << "-" << session_
                  << ", ani foldery zapasowe ich nie przyjely." << std::endl;
    } else {
        const std::string where = journal_path_.empty() && !adopted_files_.empty()
                                      ? adopted_files_.front().path
                                      : journal_path_;
        std::cout << "[Cwiczenia] " << waiting << " odpowiedzi czeka w " << where
                  << "; nastepne uruchomienie zapisze je w " << path_ << "." << std::endl;
        post_notice(NoticeKind::Failure, std::to_string(waiting) +
                                             " odp. zapisze następne uruchomienie; czekają w " +
                                             where);
    }
    if (journal_fd_ >= 0)
        ::close(journal_fd_);
    for (const int fd : earlier_fds_)
        ::close(fd);
    for (Adopted& file : adopted_files_)
        ::close(file.fd);
}

void ProgressStore::writerLoop(std::int64_t now_ms) {
    ProgressDb db(path_, now_ms, false, options_.busy_ms);
    handOverStart(db, now_ms);
    writeUntilStopped(db);
    finish();
}

std::vector<PendingAnswer> ProgressStore::adoptJournals() {
    namespace fs = std::filesystem;
    const std::string base = fs::path(journal_).filename().string();
    std::vector<PendingAnswer> answers;
    for (const std::string& folder : journal_folders_) {
        std::error_code ec;
        std::vector<std::string> found;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if ((name == base || name.starts_with(base + "-")) && !name.ends_with(".nieczytelne"))
                found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        for (const std::string& path : found) {
            const int fd = open_regular(path, O_RDWR);
            if (fd < 0)
                continue;
            // Locked: its process is still running, and writes it itself.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            JournalContents contents = parse_journal(read_all(fd));
            if (!contents.refused.empty()) {
                const std::string aside = keep_aside(path, contents.refused);
                if (aside.empty()) {
                    std::cerr << "[Cwiczenia] Dziennik " << path << ": " << contents.refused.size()
                              << " wierszy nie jest odpowiedziami, a nie mozna ich odlozyc; "
                                 "dziennik zostaje."
                              << std::endl;
                    ::close(fd);
                    continue;
                }
                std::cerr << "[Cwiczenia] Dziennik " << path << ": " << contents.refused.size()
                          << " wierszy nie jest odpowiedziami; odlozono je do " << aside << "."
                          << std::endl;
            }
            Adopted file{path, fd, {}, contents.answers.size()};
            for (PendingAnswer& answer : contents.answers) {
                file.sessions.insert(token_session(answer.token));
                answers.push_back(std::move(answer));
            }
            adopted_files_.push_back(std::move(file));
        }
    }
    return answers;
}

// Hands the file's start state to the main thread, then takes in the journals that ended
// processes left and hands their answers over too (a long journal never holds up the drill's
// start), then checks the whole file; writer thread.
void ProgressStore::handOverStart(ProgressDb& db, std::int64_t now_ms) {
    StartState state;
    if (db.persistent())
        state = db.startState();
    const bool open = db.writable();
    const std::string problem = db.problem();
    {
        std::lock_guard lock(mutex_);
        start_ = state;
        start_taken_ = reset_ms_.has_value();
        problem_ = problem;
        failing_ = !open || !problem.empty();
    }
    started_.notify_all();

    std::vector<PendingAnswer> left = adoptJournals();
    if (db.persistent() && !left.empty()) {
        const std::set<std::string> stored = db.storedTokens();
        std::erase_if(left, [&](const PendingAnswer& a) { return stored.count(a.token) > 0; });
    }
    if (left.empty() && db.writable())
        dropAdopted(); // everything in them is in the file already
    for (const PendingAnswer& answer : left) {
        add_answer(state.counts[answer.attempt.kind], answer.attempt.correct);
        if (answer.schedule)
            state.schedules[answer.schedule_item.empty() ? answer.attempt.item
                                                         : answer.schedule_item] = *answer.schedule;
    }
    // Built here, so that the window's frames never wait on a long journal's answers being
    // copied under the lock.
    std::deque<PendingAnswer> merged(std::make_move_iterator(left.begin()),
                                     std::make_move_iterator(left.end()));
    const std::size_t taken_in = merged.size();
    left.clear();
    left.shrink_to_fit();
    if (taken_in > 0) {
        std::lock_guard lock(mutex_);
        journals_read_ = true;
        for (PendingAnswer& answer : unwritten_)
            merged.push_back(std::move(answer)); // this session's, given meanwhile
        unwritten_.swap(merged);
        front_ -= static_cast<std::int64_t>(taken_in);
        journaled_ = taken_in;
        seen_ = taken_in;
        adopted_ = taken_in;
        reset_before_ += reset_ms_ ? taken_in : 0;
        if (!reset_ms_) {
            // The journals' answers count, and their schedules are the newest.
            start_ = std::move(state);
            start_taken_ = false;
        }
    }
    {
        std::lock_guard lock(mutex_);
        journals_read_ = true;
    }
    merged.clear(); // the few answers moved out of it
    if (taken_in > 0)
        for (const Adopted& file : adopted_files_)
            if (file.answers > 0)
                std::cout << "[Cwiczenia] Dziennik " << file.path << ": " << file.answers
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
    if (db.persistent() && !db.verify(now_ms)) {
        std::lock_guard lock(mutex_);
        failing_ = true;
        problem_ = db.problem();
    }
    if (db.movedAside() != moved_at_open)
        post_notice(NoticeKind::Failure,
                    "Uszkodzoną historię przeniesiono do " + db.movedAside() + "; zaczynam nową.");
    // Tokens kept for journals that are gone now: nothing can replay them any more.
    db.forgetTokensExcept([this] { return journalSessions(); });
}

void ProgressStore::moveAside(ProgressDb& db, std::int64_t now_ms) {
    namespace fs = std::filesystem;
    std::string stamp = utc_iso8601(now_ms);
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    db.close();
    std::error_code ec;
    std::optional<std::string> done;
    std::string problem;
    if (fs::exists(fs::symlink_status(path_, ec))) {
        std::string aside = path_ + ".historia-" + stamp;
        for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n)
            aside = path_ + ".historia-" + stamp + "-" + std::to_string(n);
        fs::rename(path_, aside, ec);
        if (ec) {
            problem = ec.message();
        } else {
            // The log and index go with their file, so the fresh one does not read them.
            for (const char* suffix : {"-wal", "-shm"}) {
                std::error_code ignored;
                if (fs::exists(fs::symlink_status(path_ + suffix, ignored)))
                    fs::rename(path_ + suffix, aside + suffix, ignored);
            }
            done = aside;
        }
    }
    db.reopen(wall_ms());
    std::lock_guard lock(mutex_);
    reset_ms_.reset();
    reset_done_ = done.value_or("");
    reset_problem_ = problem;
}

// Writes what the main thread hands over, in order, until the store stops; what cannot be
// written waits in the journal and is tried again; writer thread.
void ProgressStore::writeUntilStopped(ProgressDb& db) {
    auto next_try = SteadyClock::now();
    bool reported = false; // a failure to write was reported and not yet its end
    for (;;) {
        std::size_t total = 0;
        std::size_t count = 0;
        bool stopping = false;
        std::optional<std::int64_t> reset;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] {
                return stop_ || unwritten_.size() > seen_ || (reset_ms_ && reset_before_ == 0) ||
                       (!unwritten_.empty() && SteadyClock::now() >= next_try);
            };
            while (!ready()) {
                if (unwritten_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_until(lock, next_try);
            }
            total = unwritten_.size();
            count = total;
            stopping = stop_;
            if (reset_ms_) {
                reset = reset_ms_;
                // Only the old file's answers go before the move.
                count = std::min(count, reset_before_);
            }
        }
        // Every answer handed over is journaled first, the fresh history's too.
        const bool journaled = appendJournal(total);
        if (journaled)
            markKept(total);
        if (reset && count == 0 && !stopping) {
            moveAside(db, *reset);
            continue;
        }
        if (count == 0 || (!stopping && SteadyClock::now() < next_try)) {
            if (!journaled)
                markKept(total); // in memory, and the window says so
            if (stopping)
                break;
            continue;
        }
        std::size_t done = 0;
        const bool written = (db.writable() || db.reopen(wall_ms())) && writeFront(db, count, done);
        if (!journaled)
            markKept(total - done); // committed, or in memory and the window says so
        if (written) {
            {
                std::lock_guard lock(mutex_);
                failing_ = false;
                problem_.clear();
            }
            // Every answer this process journaled is in the database now.
            emptyOwnJournals();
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
                          << "); czekaja w " << journal() << " na zapis." << std::endl;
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
        // token stored, and is then skipped here. A few hundred at a time, so that a long
        // journal being taken in never holds the lock a frame waits for; answers the writer
        // erases meanwhile are in the rows.
        std::vector<PendingAnswer> waiting;
        for (std::int64_t next = front_;;) {
            const auto from = static_cast<std::size_t>(std::max<std::int64_t>(next - front_, 0));
            if (from >= unwritten_.size())
                break;
            const std::size_t to = std::min(unwritten_.size(), from + 256);
            for (std::size_t i = from; i < to; ++i)
                if (unwritten_[i].attempt.kind == request.kind)
                    waiting.push_back(unwritten_[i]);
            next = front_ + static_cast<std::int64_t>(to);
            lock.unlock();
            lock.lock();
            if (stop_)
                return;
        }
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
            // A folder where SQLite cannot make the -shm: the file as it stands.
            if ((connection.open(path_, options_.busy_ms, true) &&
                 connection.text("SELECT count(*) FROM sqlite_master")) ||
                connection.openImmutable(path_)) {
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
