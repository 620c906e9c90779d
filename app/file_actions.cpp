// Saving and loading the recording as a MIDI file.
#include "app/file_actions.hpp"

#include "files/midi_file.hpp"
#include "files/safe_write.hpp"
#include "files/user_dirs.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "platform/file_dialog.hpp"
#include "recorder/recorder.hpp"
#include "ui/i18n.hpp"
#include "ui/notices.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<DialogFileFilter> MIDI_FILTERS = {
    {N_("Pliki MIDI (.mid, .midi)"), "mid;midi"},
    {N_("Wszystkie pliki (.)"), "*"},
};

// The filters with their names in the window's language, as the dialog opens.
std::vector<DialogFileFilter> translated(std::vector<DialogFileFilter> filters) {
    for (DialogFileFilter& filter : filters)
        filter.name = _(filter.name.c_str());
    return filters;
}

// Reads outside the lock and swaps the result in under it; a failed load leaves the recording
// and the recorder's state as they were. A file cut short loads what it holds and says so.
bool load_into_recording(const std::string& path, bool& cut_short) {
    std::vector<RecordedNote> loaded;
    if (!import_from_midi(path, loaded, &cut_short))
        return false;
    // A recording in progress goes on in this buffer: the MIDI thread's room comes with it.
    loaded.reserve(loaded.size() + RECORDING_ROOM);
    {
        NotesLock lock(notes_mutex);
        replace_recording_locked(loaded);
    }
    return true; // the old recording is freed here, outside the lock
}

// Why a file did not load, looked for after the reader refused it: the system's words for a
// file that cannot be opened, else what the file is.
std::string load_failure_reason(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::generic_category().message(errno);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known)
        return "nie mozna odczytac pliku";
    if (S_ISDIR(st.st_mode))
        return std::generic_category().message(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "to nie jest zwykly plik";
    if (st.st_size == 0)
        return "plik jest pusty";
    return "to nie jest plik MIDI (albo jest uszkodzony)";
}

// The lines after a load, on the console as they always were, and in the window. The file
// named on the command line has its reason on the console too.
void report_load(const std::string& path, bool loaded, bool cut_short, bool from_command_line) {
    const char* joint = from_command_line ? "" : " ";
    if (!loaded) {
        const std::string reason = load_failure_reason(path);
        if (from_command_line)
            std::cout << "Blad podczas wczytywania pliku " << path << ": " << reason << std::endl;
        else
            std::cout << "Blad podczas wczytywania pliku " << path << std::endl;
        post_notice(NoticeKind::Failure,
                    _("Blad podczas wczytywania pliku ") + path + ": " + reason);
        return;
    }
    std::cout << "Pomyslnie wczytano plik" << joint << path << "Gotowy do odtworzenia" << std::endl;
    if (cut_short) {
        const std::string line =
            "Uwaga: plik " + path + " jest uciety lub uszkodzony, wczytano tylko jego poczatek.";
        std::cout << line << std::endl;
        post_notice(NoticeKind::Failure,
                    _("Uwaga: plik ") + path +
                        _(" jest uciety lub uszkodzony, wczytano tylko jego poczatek."));
        return;
    }
    post_notice(NoticeKind::Success,
                _("Pomyslnie wczytano plik ") + path + _(" - gotowy do odtworzenia"));
}

constexpr const char* KEPT_RECORDING_NAME = "ostatnie_nagranie.mid";

// "name.N.mid" beside "name.mid".
std::string numbered_kept_recording(const std::string& path, int n) {
    const std::string::size_type dot = path.rfind('.');
    const std::string::size_type slash = path.rfind('/');
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    const std::string extension = has_extension ? path.substr(dot) : "";
    return stem + "." + std::to_string(n) + extension;
}

// Moves a recording kept at `path` before to the first numbered name, shifting the numbered
// ones up and letting the oldest go. False, and `reason`, when the one at `path` could not be
// moved: writing there would lose it.
bool make_room_for_kept_recording(const std::string& path, std::string& moved_to,
                                  std::string& reason) {
    struct stat st {};
    // Only a regular file (or a link to one) is a recording of ours; anything else in the way
    // is left alone and refused by the write.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    for (int n = KEPT_RECORDINGS - 2; n >= 1; --n) {
        const std::string from = numbered_kept_recording(path, n);
        if (::lstat(from.c_str(), &st) == 0)
            ::rename(from.c_str(), numbered_kept_recording(path, n + 1).c_str());
    }
    moved_to = numbered_kept_recording(path, 1);
    if (::rename(path.c_str(), moved_to.c_str()) != 0) {
        reason = "nie mozna przeniesc poprzedniego nagrania do " + moved_to + ": " +
                 std::generic_category().message(errno);
        moved_to.clear();
        return false;
    }
    return true;
}

} // namespace

void start_save_dialog() {
    std::cout << "Otwieranie okna zapisu pliku..." << std::endl;
    FileDialogRequest request;
    request.kind = DialogKind::Save;
    request.title = _("Zapisz nagranie");
    request.filters = translated(MIDI_FILTERS);
    request.default_location = "nagranie.mid";
    show_file_dialog(request, SaveFileCallback, nullptr);
}

void start_open_dialog() {
    FileDialogRequest request;
    request.kind = DialogKind::Open;
    request.title = _("Wczytaj nagranie");
    request.filters = translated(MIDI_FILTERS);
    show_file_dialog(request, OpenFileCallback, nullptr);
}

void SaveFileCallback(void* /*userdata*/, const char* const* filelist, int /*filter*/) {
    if (filelist == nullptr || filelist[0] == nullptr) {
        std::cout << "Anulowano zapis pliku lub wystapil blad: " << file_dialog_error()
                  << std::endl;
        return;
    }
    const std::string path = filelist[0];
    std::cout << "Wybrana sciezka do zapisu: " << path << std::endl;
    std::vector<RecordedNote> copy;
    const std::uint64_t version = copy_recording(copy);
    std::string reason;
    if (export_to_midi(path, copy, &reason)) {
        {
            NotesLock lock(notes_mutex);
            mark_recording_saved_locked(version);
        }
        std::cout << "Wyeksportowano melodie do pliku " << path << std::endl;
        post_notice(NoticeKind::Success, _("Wyeksportowano melodie do pliku ") + path);
    } else {
        std::cerr << "Nie udalo sie zapisac pliku " << path << ": " << reason << std::endl;
        post_notice(NoticeKind::Failure, _("Nie udalo sie zapisac pliku ") + path + ": " + reason);
    }
}

void OpenFileCallback(void* /*userdata*/, const char* const* filelist, int /*filter*/) {
    if (filelist == nullptr) {
        std::cerr << "Wystapil blad okna dialogowego: " << file_dialog_error() << std::endl;
        return;
    }
    if (filelist[0] == nullptr) {
        std::cout << "Uzytkownik anulowal wybor pliku." << std::endl;
        return;
    }
    const std::string path = filelist[0];
    std::cout << "Pomyslnie wybrano plik MID: " << path << std::endl;
    bool cut_short = false;
    const bool loaded = load_into_recording(path, cut_short);
    report_load(path, loaded, cut_short, false);
}

void LoadMidiFile(const std::string& path) {
    std::cout << "Otwieranie pliku skojarzonego: " << path << std::endl;
    bool cut_short = false;
    const bool loaded = load_into_recording(path, cut_short);
    // The start-up success line has always joined the words and the path without a space.
    report_load(path, loaded, cut_short, true);
}

std::string unsaved_recording_path() {
    return user_data_file(KEPT_RECORDING_NAME, std::string("./") + KEPT_RECORDING_NAME);
}

std::vector<std::string> unsaved_recording_paths() {
    std::vector<std::string> paths{unsaved_recording_path()};
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec)
        paths.push_back((here / KEPT_RECORDING_NAME).string());
    // Made only when a recording goes there.
    if (const std::string folder = user_temporary_folder(false); !folder.empty())
        paths.push_back(folder + "/" + KEPT_RECORDING_NAME);
    // The data folder is the working folder without a home: one try is enough.
    std::vector<std::string> distinct;
    for (const std::string& path : paths) {
        const fs::path folder = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const std::string& p) {
            std::error_code e;
            return fs::weakly_canonical(fs::absolute(p, e).parent_path(), e) == folder;
        });
        if (!seen)
            distinct.push_back(path);
    }
    return distinct;
}

bool save_unsaved_recording(const std::vector<std::string>& paths) {
    const int state = current_state.load();
    if (state == RECORDING || state == RECORDING_PAUSED || state == STEP_RECORDING)
        run_recorder_action(RecorderAction::Stop);
    std::vector<RecordedNote> copy;
    {
        NotesLock lock(notes_mutex);
        if (!recording_unsaved_locked())
            return true;
        copy = recorded_sequence;
    }
    const std::vector<std::uint8_t> bytes = midi_file_bytes(copy);
    for (const std::string& path : paths) {
        std::string reason;
        std::string moved_to;
        if (fs::path(path).parent_path() == user_temporary_folder(false) &&
            user_temporary_folder().empty())
            reason = "folder nie nalezy do uzytkownika";
        else if (make_room_for_kept_recording(path, moved_to, reason) &&
                 write_file_replacing(path, bytes, &reason, TargetKind::RegularFileOnly)) {
            if (!moved_to.empty())
                std::cout << "Poprzednie niezapisane nagranie przeniesiono do pliku " << moved_to
                          << std::endl;
            std::cout << "Niezapisane nagranie zachowano w pliku " << path
                      << " (Wczytaj, aby je odzyskac)" << std::endl;
            return true;
        }
        std::cerr << "Nie udalo sie zachowac niezapisanego nagrania w pliku " << path << ": "
                  << reason << std::endl;
    }
    return false;
}

bool save_unsaved_recording(const std::string& path) {
    return save_unsaved_recording(std::vector<std::string>{path});
}
