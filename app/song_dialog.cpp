// "Wczytaj piosenkę": the song dialog, whose choice the next frame opens.
#include "app/song_view.hpp"

#include "platform/file_dialog.hpp"

#include <iostream>
#include <mutex>

namespace {

// The file chosen in the dialog, handed from its thread to the next frame.
std::mutex chosen_mutex;
std::optional<std::string> chosen_song;

void song_chosen(void* /*userdata*/, const char* const* filelist, int /*filter*/) {
    if (filelist == nullptr || filelist[0] == nullptr) {
        std::cout << "[Piosenka] Anulowano wczytanie piosenki" << std::endl;
        return;
    }
    std::lock_guard<std::mutex> lock(chosen_mutex);
    chosen_song = filelist[0];
}

} // namespace

void start_song_dialog() {
    FileDialogRequest request;
    request.kind = DialogKind::Open;
    request.title = "Wczytaj piosenkę";
    request.filters = {
        {"Piosenki", "cho;chordpro;chopro;crd;pro;txt;chart;musicxml;xml;mxl;mid;midi;kar"},
        {"Wszystkie pliki", "*"}};
    request.default_location = own_songs_folder() + "/";
    show_file_dialog(request, song_chosen, nullptr);
}

std::optional<std::string> take_chosen_song() {
    std::lock_guard<std::mutex> lock(chosen_mutex);
    std::optional<std::string> path;
    path.swap(chosen_song);
    return path;
}
