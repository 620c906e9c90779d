// The "Export WAV" action, its dialog callback and the shutdown of a running export. The action
// runs on the main thread, the callback on a dialog thread.
#pragma once

// "Export WAV": opens the save dialog for a WAV file offering "nagranie.wav", then sets the
// caption of the button to "Eksport..." while an export runs and to "Export WAV" otherwise.
void start_export_wav_dialog();

// The caption update alone: every button labelled "Export WAV" that has a caption.
void update_export_wav_caption();

// Takes the chosen path through the extension rule, copies the recording under notes_mutex and
// starts the worker on it. A cancel, a running export or an empty recording start nothing.
void ExportWavCallback(void* userdata, const char* const* filelist, int filter);

// Lives in main from before the loop until before the synthesizer and the audio output go: at
// the end closes the dialogs (so no callback can start another export) and waits for a running
// export to finish its file, which reads the live synthesizer's font.
class WavExportSession {
public:
    WavExportSession();
    ~WavExportSession();
    WavExportSession(const WavExportSession&) = delete;
    WavExportSession& operator=(const WavExportSession&) = delete;
};
