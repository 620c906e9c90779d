// Saving and loading the recording as a MIDI file.
#include "app/file_actions.hpp"

#include "app/note_state.hpp"
#include "files/midi_file.hpp"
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
// and the recorder's state as they were.
bool load_into_recording(const std::string& path) {
    std::vector<RecordedNote> loaded;
    if (!import_from_midi(path, loaded))
        return false;
    {
        std::lock_guard lock(notes_mutex);
        replace_recording_locked(loaded);
    }
    return true; // the old recording is freed here, outside the lock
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
    {
        std::lock_guard lock(notes_mutex);
        copy = recorded_sequence;
    }
    std::string reason;
    if (export_to_midi(path, copy, &reason))
        std::cout << "Wyeksportowano melodie do pliku " << path << std::endl;
    else
        std::cerr << "Nie udalo sie zapisac pliku " << path << ": " << reason << std::endl;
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
    if (load_into_recording(path))
        std::cout << "Pomyslnie wczytano plik " << path << "Gotowy do odtworzenia" << std::endl;
    else
        std::cout << "Blad podczas wczytywania pliku " << path << std::endl;
}

void LoadMidiFile(const std::string& path) {
    std::cout << "Otwieranie pliku skojarzonego: " << path << std::endl;
    if (load_into_recording(path))
        std::cout << "Pomyslnie wczytano plik" << path << "Gotowy do odtworzenia" << std::endl;
    else
        std::cout << "Blad podczas wczytywania pliku" << path << std::endl;
}
