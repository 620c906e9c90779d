// File dialogs on zenity. Each dialog gets a thread that spawns zenity, reads the chosen path
// from its standard output and calls the callback. The threads are kept in a registry so that
// shutdown can end the dialogs still open and wait for every callback before the program's
// state is destroyed.
#include "platform/file_dialog.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

thread_local std::string dialog_error_text;

struct DialogEntry {
    std::thread thread;
    pid_t pid = 0;     // zenity while it runs and is not yet reaped
    bool done = false; // the thread has nothing left to do but end
};

// Guards everything below with `mutex`; touched by callers of show_file_dialog, the dialog
// threads and close_file_dialogs.
struct DialogRegistry {
    std::mutex mutex;
    bool closing = false;
    std::list<DialogEntry> entries; // a list: each thread keeps a pointer to its entry

    void closeAll() {
        std::list<DialogEntry> running;
        {
            std::lock_guard lock(mutex);
            closing = true;
            for (const DialogEntry& entry : entries)
                if (entry.pid > 0)
                    ::kill(-entry.pid, SIGTERM);
            running.splice(running.end(), entries);
        }
        for (DialogEntry& entry : running)
            if (entry.thread.joinable())
                entry.thread.join();
    }

    ~DialogRegistry() { closeAll(); }
};

DialogRegistry& registry() {
    static DialogRegistry instance;
    return instance;
}

void deliver(const DialogOutcome& outcome, DialogFileCallback callback, void* userdata) {
    switch (outcome.kind) {
    case DialogOutcome::Kind::Chosen: {
        std::vector<const char*> list;
        for (const std::string& path : outcome.paths)
            list.push_back(path.c_str());
        list.push_back(nullptr);
        dialog_error_text.clear();
        callback(userdata, list.data(), -1);
        break;
    }
    case DialogOutcome::Kind::Cancelled: {
        const char* const none[] = {nullptr};
        dialog_error_text.clear();
        callback(userdata, none, -1);
        break;
    }
    case DialogOutcome::Kind::Failed:
        dialog_error_text = outcome.error;
        callback(userdata, nullptr, -1);
        break;
    }
}

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Starts zenity with its standard output on `out_fd`, or gives the reason it could not start.
std::string spawn_zenity(const FileDialogRequest& request, int out_fd, pid_t& pid) {
    const std::vector<std::string> args = zenity_arguments(request);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    // GTK's warnings would only clutter the program's console.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A process group of its own, so that shutdown can end zenity and anything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int err = posix_spawnp(&pid, "zenity", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err == ENOENT)
        return "nie znaleziono programu zenity";
    if (err != 0)
        return "nie udalo sie uruchomic programu zenity: " + std::generic_category().message(err);
    return {};
}

// The whole life of one dialog, on its own thread.
void run_dialog(FileDialogRequest request, DialogFileCallback callback, void* userdata,
                DialogEntry* entry) {
    DialogRegistry& reg = registry();
    try {
        DialogOutcome outcome{DialogOutcome::Kind::Failed, {}, {}};
        int fds[2];
        pid_t pid = 0;
        bool closing = false;
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            outcome.error = "pipe: " + std::generic_category().message(errno);
        } else {
            {
                // Spawned under the lock, so close_file_dialogs either sees the pid or stops
                // the spawn.
                std::lock_guard lock(reg.mutex);
                closing = reg.closing;
                if (!closing)
                    outcome.error = spawn_zenity(request, fds[1], pid);
                entry->pid = pid;
            }
            ::close(fds[1]);
            const std::string output = pid > 0 ? read_all(fds[0]) : std::string();
            ::close(fds[0]);
            if (pid > 0) {
                // Waited for without reaping, so the pid cannot be reused while close_file_dialogs
                // may still signal it.
                siginfo_t info{};
                while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
                       errno == EINTR) {
                }
                {
                    std::lock_guard lock(reg.mutex);
                    entry->pid = 0;
                    closing = reg.closing;
                }
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                outcome = interpret_zenity_result(status, output, request.allow_many);
            }
        }
        if (!closing)
            deliver(outcome, callback, userdata);
    } catch (...) {
        // Nothing may leave a dialog thread; a failed allocation loses this one answer.
    }
    std::lock_guard lock(reg.mutex);
    entry->done = true;
}

} // namespace

const char* file_dialog_error() {
    return dialog_error_text.c_str();
}

void show_file_dialog(const FileDialogRequest& request, DialogFileCallback callback,
                      void* userdata) {
    DialogRegistry& reg = registry();
    std::string failure;
    {
        std::lock_guard lock(reg.mutex);
        if (reg.closing)
            return;
        for (auto it = reg.entries.begin(); it != reg.entries.end();) {
            if (it->done) {
                it->thread.join();
                it = reg.entries.erase(it);
            } else {
                ++it;
            }
        }
        DialogEntry& entry = reg.entries.emplace_back();
        try {
            entry.thread = std::thread(run_dialog, request, callback, userdata, &entry);
        } catch (const std::system_error& e) {
            reg.entries.pop_back();
            failure = e.what();
        }
    }
    if (!failure.empty())
        deliver({DialogOutcome::Kind::Failed, {}, "nie udalo sie uruchomic watku: " + failure},
                callback, userdata);
}

void close_file_dialogs() {
    registry().closeAll();
}

namespace {

// The non-empty pieces of `text` between separators.
std::vector<std::string_view> non_empty_pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

std::string zenity_filter_patterns(std::string_view pattern) {
    std::string result;
    for (const std::string_view item : non_empty_pieces(pattern, ';')) {
        if (!result.empty())
            result += ' ';
        if (item == "*")
            result += "*";
        else
            result.append("*.").append(item);
    }
    return result;
}

std::vector<std::string> zenity_arguments(const FileDialogRequest& request) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.kind == DialogKind::Save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    } else if (request.allow_many) {
        args.emplace_back("--multiple");
        args.emplace_back("--separator=\n");
    }
    if (!request.title.empty())
        args.push_back("--title=" + request.title);
    if (!request.default_location.empty())
        args.push_back("--filename=" + request.default_location);
    for (const DialogFileFilter& filter : request.filters)
        args.push_back("--file-filter=" + filter.name + " | " +
                       zenity_filter_patterns(filter.pattern));
    return args;
}

DialogOutcome interpret_zenity_result(int wait_status, std::string_view output, bool allow_many) {
    if (WIFSIGNALED(wait_status))
        return {DialogOutcome::Kind::Failed,
                {},
                "zenity przerwany sygnalem " + std::to_string(WTERMSIG(wait_status))};
    const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (code == 1)
        return {DialogOutcome::Kind::Cancelled, {}, {}};
    if (code != 0)
        return {
            DialogOutcome::Kind::Failed, {}, "zenity zakonczyl sie kodem " + std::to_string(code)};

    // zenity ends its answer with one line end; anything else belongs to the path.
    if (!output.empty() && output.back() == '\n')
        output.remove_suffix(1);
    std::vector<std::string> paths;
    if (allow_many) {
        for (const std::string_view path : non_empty_pieces(output, '\n'))
            paths.emplace_back(path);
    } else if (!output.empty()) {
        paths.emplace_back(output);
    }
    if (paths.empty())
        return {DialogOutcome::Kind::Failed, {}, "zenity nie podal sciezki"};
    return {DialogOutcome::Kind::Chosen, std::move(paths), {}};
}
