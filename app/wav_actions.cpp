// Exporting the recording to a WAV file in the background.
#include "app/wav_actions.hpp"

#include "app/buttons.hpp"
#include "audio/soundfont.hpp"
#include "files/wav_export.hpp"
#include "live/note_state.hpp"
#include "platform/file_dialog.hpp"
#include "platform/text.hpp"
#include "recorder/recorder.hpp"
#include "ui/i18n.hpp"
#include "ui/notices.hpp"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by ExportWavCallback's two refusals, the early flag check and start_export's Busy answer,
// so both read the same on the console and in the notice.
void report_busy() {
    std::cout << "Eksport WAV juz trwa, poczekaj na zakonczenie." << std::endl;
    post_notice(NoticeKind::Failure, _("Eksport WAV juz trwa, poczekaj na zakonczenie."));
}

} // namespace

void start_export_wav_dialog() {
    std::cout << "Otwieranie okna zapisu WAV..." << std::endl;
    FileDialogRequest request;
    request.kind = DialogKind::Save;
    request.title = _("Eksport WAV");
    request.filters = {{_("Pliki WAV (.wav)"), "wav"}, {_("Wszystkie pliki (.)"), "*"}};
    request.default_location = "nagranie.wav";
    show_file_dialog(request, ExportWavCallback, nullptr);
    update_export_wav_caption();
}

void update_export_wav_caption() {
    const char* caption = wav_export_in_progress.load() ? N_("Eksport...") : N_("Export WAV");
    // Matched by label, which this function leaves alone; the caption changes with the state, so a
    // search by caption would miss the button once it read "Eksport...".
    for (TopButton& button : top_buttons)
        if (button.label == "Export WAV")
            button.caption = caption;
}

void ExportWavCallback(void* /*userdata*/, const char* const* filelist, int /*filter*/) {
    // A null list and a list without a first entry both end here, before a job is made.
    if (filelist == nullptr || filelist[0] == nullptr) {
        std::cout << "Anulowano eksport WAV: " << file_dialog_error() << std::endl;
        return;
    }
    // Refuses early to spare copying the recording. An export may still begin after this check, so
    // the Busy answer below has to be handled as well.
    if (wav_export_in_progress.load()) {
        report_busy();
        return;
    }
    auto job = std::make_unique<WavExport::ExportJob>();
    job->output_path = WavExport::with_wav_extension(filelist[0]);
    copy_recording(job->notes);
    {
        // Held just long enough to read the pointer; the notes are already copied by now.
        NotesLock lock(notes_mutex);
        job->synth = global_synth;
    }
    // Tests the job's own copy, so what is recorded from now on cannot change the answer.
    // Returning frees the job.
    if (job->notes.empty()) {
        std::cout << "WavExport: brak nagrania do wyeksportowania." << std::endl;
        post_notice(NoticeKind::Failure, _("WavExport: brak nagrania do wyeksportowania."));
        return;
    }
    // start_export receives the unique_ptr itself and can empty it, so the path that announce
    // prints is kept apart from the job.
    const std::string path = job->output_path;
    std::string error;
    const auto announce = [&path] {
        std::cout << "WavExport: eksport uruchomiony w tle -> " << path << std::endl;
    };
    switch (WavExport::start_export(job, error, announce)) {
    case WavExport::ExportStart::Started:
        break;
    case WavExport::ExportStart::Busy:
        report_busy();
        break;
    case WavExport::ExportStart::ThreadFailed:
        std::cerr << "WavExport: nie udalo sie utworzyc watku: " << error << std::endl;
        job.reset();
        std::cout << "WavExport: nie udalo sie uruchomic watku eksportu." << std::endl;
        post_notice(NoticeKind::Failure, _("WavExport: nie udalo sie uruchomic watku eksportu."));
        break;
    }
}

WavExportSession::WavExportSession() = default;

WavExportSession::~WavExportSession() {
    close_file_dialogs();
    // The user asked for that file: finish it rather than lose it. The export runs far faster
    // than real time, so even a long recording keeps the window only seconds longer.
    if (wav_export_in_progress.load())
        std::cout << "WavExport: czekam na zakonczenie eksportu..." << std::endl;
    // Called whatever the flag said; the check above just decides whether to print the message.
    WavExport::wait_for_export_thread();
}
