// Saving and loading the recording as a MIDI file.
#include "app/file_actions.hpp"

#include "app/note_state.hpp"
#include "app/notices.hpp"
#include "files/midi_file.hpp"
#include "files/user_dirs.hpp"
#include "platform/file_dialog.hpp"
#include "recorder/recorder.hpp"

#include <iostream>
#include <vector>

namespace {

const std::vector<DialogFileFilter> MIDI_FILTERS = {
    {"Pliki MIDI (.mid, .midi)", "mid;midi"},
    {"Wszystkie pliki (.)", "*"},
};

// Reads outside the lock and swaps the result in under it; a failed load leaves the recording
// and the recorder's state as they were. A file cut short loads what it holds and says so.
bool load_into_recording(const std::string& path, bool& cut_short) {
    std::vector<RecordedNote> loaded;
    if (!import_from_midi(path, loaded, &cut_short))
        return false;
    {
        std::lock_guard lock(notes_mutex);
        replace_recording_locked(loaded);
    }
    return true; // the old recording is freed here, outside the lock
}

// The lines after a load, on the console as they always were, and in the window.
void report_load(const std::string& path, bool loaded, bool cut_short, const char* joint) {
    if (!loaded) {
        std::cout << "Blad podczas wczytywania pliku" << joint << path << std::endl;
        post_notice(NoticeKind::Failure, "Blad podczas wczytywania pliku " + path);
        return;
    }
    std::cout << "Pomyslnie wczytano plik" << joint << path << "Gotowy do odtworzenia" << std::endl;
    if (cut_short) {
        const std::string line =
            "Uwaga: plik " + path + " jest uciety lub uszkodzony, wczytano tylko jego poczatek.";
        std::cout << line << std::endl;
        post_notice(NoticeKind::Failure, line);
        return;
    }
    post_notice(NoticeKind::Success,
                "Pomyslnie wczytano plik " + path + " - gotowy do odtworzenia");
}

} // namespace

void start_save_dialog() {
    std::cout << "Otwieranie okna zapisu pliku..." << std::endl;
    FileDialogRequest request;
    request.kind = DialogKind::Save;
    request.title = "Zapisz nagranie";
    request.filters = MIDI_FILTERS;
    request.default_location = "nagranie.mid";
    show_file_dialog(request, SaveFileCallback, nullptr);
}

void start_open_dialog() {
    FileDialogRequest request;
    request.kind = DialogKind::Open;
    request.title = "Wczytaj nagranie";
    request.filters = MIDI_FILTERS;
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
    std::uint64_t version = 0;
    {
        std::lock_guard lock(notes_mutex);
        copy = recorded_sequence;
        version = recording_version_locked();
    }
    std::string reason;
    if (export_to_midi(path, copy, &reason)) {
        {
            std::lock_guard lock(notes_mutex);
            mark_recording_saved_locked(version);
        }
        std::cout << "Wyeksportowano melodie do pliku " << path << std::endl;
        post_notice(NoticeKind::Success, "Wyeksportowano melodie do pliku " + path);
    } else {
        std::cerr << "Nie udalo sie zapisac pliku " << path << ": " << reason << std::endl;
        post_notice(NoticeKind::Failure, "Nie udalo sie zapisac pliku " + path + ": " + reason);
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
    report_load(path, loaded, cut_short, " ");
}

void LoadMidiFile(const std::string& path) {
    std::cout << "Otwieranie pliku skojarzonego: " << path << std::endl;
    bool cut_short = false;
    const bool loaded = load_into_recording(path, cut_short);
    // The start-up lines have always joined the words and the path without a space.
    report_load(path, loaded, cut_short, "");
}

std::string unsaved_recording_path() {
    return user_data_file("ostatnie_nagranie.mid", "./ostatnie_nagranie.mid");
}

bool save_unsaved_recording(const std::string& path) {
    const int state = current_state.load();
    if (state == RECORDING || state == RECORDING_PAUSED || state == STEP_RECORDING)
        run_recorder_action(RecorderAction::Stop);
    std::vector<RecordedNote> copy;
    {
        std::lock_guard lock(notes_mutex);
        if (!recording_unsaved_locked())
            return true;
        copy = recorded_sequence;
    }
    std::string reason;
    if (!export_to_midi(path, copy, &reason)) {
        std::cerr << "Nie udalo sie zachowac niezapisanego nagrania w pliku " << path << ": "
                  << reason << std::endl;
        return false;
    }
    std::cout << "Niezapisane nagranie zachowano w pliku " << path << " (Wczytaj, aby je odzyskac)"
              << std::endl;
    return true;
}
