// Sorvena's entry: start-up, the event-and-draw loop on the main thread, shutdown.
// Handles are declared in teardown order, so leaving main releases them in reverse.
#include "app/buttons.hpp"
#include "app/command_line.hpp"
#include "app/file_actions.hpp"
#include "app/keyboard.hpp"
#include "app/main_screen.hpp"
#include "app/menu_screen.hpp"
#include "app/staff_view.hpp"
#include "app/wav_actions.hpp"
#include "audio/click.hpp"
#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "files/wav_export.hpp"
#include "live/audio_callback.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "midi/midi_hotplug.hpp"
#include "midi/midi_input.hpp"
#include "platform/audio_device.hpp"
#ifdef SORVENA_HAVE_JACK
#include "platform/jack_client.hpp"
#endif
#include "platform/file_dialog.hpp"
#include "platform/keys.hpp"
#include "platform/screen_painter.hpp"
#include "platform/text.hpp"
#include "platform/video.hpp"
#include "platform/window.hpp"
#include "platform/window_control.hpp"
#include "practice/practice_mode.hpp"
#include "recorder/recorder.hpp"
#include "songs/song.hpp"
#include "ui/notices.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <utility>

namespace {

// SoundFonts tried at start when the configuration loaded none.
constexpr std::array<const char*, 4> FALLBACK_SOUNDFONTS = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
    "./sf2/FluidR3_GM.sf2",
};

struct SdlSession {
    ~SdlSession() { SDL_Quit(); }
};

struct TtfSession {
    ~TtfSession() { TTF_Quit(); }
};

// Ends the dialogs still open and waits for callbacks still running; they touch only the
// recording and the console, so this can come last.
struct FileDialogsSession {
    ~FileDialogsSession() { close_file_dialogs(); }
};

// global_synth is cleared under notes_mutex, so the audio callback never sees it half-deleted,
// and taken from JACK's MIDI thread first, which plays it without that lock.
struct GlobalSynthOwner {
    GlobalSynthOwner() {
        {
            NotesLock lock(notes_mutex);
            global_synth = new SoundFontSynth();
        }
        set_keyboard_synth(global_synth);
    }
    ~GlobalSynthOwner() {
        set_keyboard_synth(nullptr);
        NotesLock lock(notes_mutex);
        delete global_synth;
        global_synth = nullptr;
    }
    GlobalSynthOwner(const GlobalSynthOwner&) = delete;
    GlobalSynthOwner& operator=(const GlobalSynthOwner&) = delete;
};

void load_fallback_soundfont() {
    for (const char* path : FALLBACK_SOUNDFONTS) {
        if (global_synth->load(path, audio_sample_rate.load())) {
            std::cout << "[Main] Fallback: zaladowano domyslny SF2: " << path << std::endl;
            return;
        }
    }
}

// The practice history is dated, so its clock is the calendar's.
std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The font start-up will load: the configured one, else the first fallback that exists.
std::string font_to_read_ahead(const ConfigFile& config) {
    const std::string configured = configured_soundfont_path(config, SF2_DIRECTORIES);
    if (!configured.empty())
        return configured;
    for (const char* path : FALLBACK_SOUNDFONTS) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    return {};
}

// What quitting keeps, on the normal way out as on a lost display: the menu's choices and a
// recording not saved. Main thread; once, should the display go during the teardown after it.
void keep_settings_and_recording() {
    static bool kept = false;
    if (std::exchange(kept, true))
        return;
    if (global_menu_ptr != nullptr)
        global_menu_ptr->saveConfiguration();
    // A learner who quits by mistake finds the recording with "Wczytaj".
    save_unsaved_recording(unsaved_recording_paths());
}

// The live sound: the program's own JACK client when a server answers and the user chose no SDL
// driver (SDL_AUDIODRIVER, --audio=sdl), else SDL's device. One line says which plays.
#ifdef SORVENA_HAVE_JACK
std::shared_ptr<JackClient> open_live_sound(bool sdl_asked, std::optional<AudioOutput>& sdl) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!sdl_asked && (driver == nullptr || *driver == '\0')) {
        if (auto jack = JackClient::shared(); jack != nullptr && jack->startAudio()) {
            std::cout << "Dzwiek: JACK (klient sorvena, " << jack->sampleRate() << " Hz, okres "
                      << jack->bufferSize() << " ramek)" << std::endl;
            return jack;
        }
    }
#else
std::shared_ptr<void> open_live_sound(bool, std::optional<AudioOutput>& sdl) {
#endif
    sdl.emplace();
    const char* name = SDL_GetCurrentAudioDriver();
    std::cout << "Dzwiek: SDL (" << (name != nullptr ? name : "brak urzadzenia") << ", "
              << audio_sample_rate.load() << " Hz)" << std::endl;
    return nullptr;
}

void print_synth_diagnostics() {
    const int loaded = global_synth->isLoaded() ? 1 : 0;
    std::cout << "[DEBUG] global_synth ptr = " << static_cast<const void*>(global_synth)
              << std::endl;
    std::cout << "[DEBUG] global_synth->isLoaded() = " << loaded << std::endl;
    std::cout << "[MAIN] global_synth      = " << static_cast<const void*>(global_synth)
              << std::endl;
    std::cout << "[MAIN] isLoaded()        = " << loaded << std::endl;
    std::cout << "[MAIN] &global_synth     = " << static_cast<const void*>(&global_synth)
              << std::endl;
    std::fflush(stdout);
}

// A MIDI note wakes the frame loop through an event of its own, so its key lights at once
// instead of at the next frame's tick. The MIDI library calls from JACK's process thread, which
// must not wait on the window system: it only posts a semaphore, and a thread of ours pushes
// the event. One event at a time: a chord needs no more than one frame.
std::uint32_t midi_wake_event = 0;
std::atomic<bool> midi_wake_pending{false};

class MidiWaker {
public:
    MidiWaker() {
        const std::uint32_t event = SDL_RegisterEvents(1);
        semaphore_ = SDL_CreateSemaphore(0);
        if (event == static_cast<std::uint32_t>(-1) || semaphore_ == nullptr)
            return;
        thread_ = SDL_CreateThread(&MidiWaker::run, "midi wake", this);
        if (thread_ == nullptr)
            return;
        midi_wake_event = event;
        self_ = this;
        midi_wake_hook = &MidiWaker::post;
    }
    ~MidiWaker() {
        midi_wake_hook = nullptr;
        if (thread_ != nullptr) {
            quit_ = true;
            SDL_SemPost(semaphore_);
            SDL_WaitThread(thread_, nullptr);
        }
        if (semaphore_ != nullptr)
            SDL_DestroySemaphore(semaphore_);
        self_ = nullptr;
    }
    MidiWaker(const MidiWaker&) = delete;
    MidiWaker& operator=(const MidiWaker&) = delete;

private:
    static void post() {
        if (!midi_wake_pending.exchange(true))
            SDL_SemPost(self_->semaphore_);
    }
    static int run(void* data) {
        auto* waker = static_cast<MidiWaker*>(data);
        while (SDL_SemWait(waker->semaphore_) == 0 && !waker->quit_) {
            SDL_Event event{};
            event.type = midi_wake_event;
            SDL_PushEvent(&event);
        }
        return 0;
    }

    static inline MidiWaker* self_ = nullptr;
    SDL_sem* semaphore_ = nullptr;
    SDL_Thread* thread_ = nullptr;
    std::atomic<bool> quit_{false};
};

// The next event, waited for until the frame is due; false once it is due and none is queued.
// A MIDI wake-up makes the frame due at once.
bool next_event(SDL_Event& event, std::uint64_t& frame_due) {
    for (;;) {
        const std::uint64_t now = SDL_GetTicks64();
        const int wait = frame_due > now ? static_cast<int>(frame_due - now) : 0;
        if (SDL_WaitEventTimeout(&event, wait) == 0)
            return false;
        if (midi_wake_event == 0 || event.type != midi_wake_event)
            return true;
        midi_wake_pending = false;
        frame_due = 0;
    }
}

// --help, --version, an unknown option and a missing display are answered before SDL starts,
// so they work without a display; the exit status, or nothing to go on.
std::optional<int> answer_without_window(const CommandLine& command_line) {
    if (command_line.action == CommandAction::PrintHelp) {
        std::cout << usage_text() << std::flush;
        return 0;
    }
    if (command_line.action == CommandAction::PrintVersion) {
        std::cout << version_text() << std::flush;
        return 0;
    }
    if (command_line.action == CommandAction::UnknownOption) {
        std::cerr << unknown_option_text(command_line.unknown_option) << usage_text() << std::flush;
        return 2;
    }
    if (command_line.action == CommandAction::PrintChart) {
        Song song;
        std::string reason;
        if (!read_song_file(command_line.chart_file, song, reason)) {
            std::cerr << "Blad: nie moge wczytac piosenki " << command_line.chart_file << ": "
                      << reason << std::endl;
            return 1;
        }
        std::cerr << chart_remarks(song) << std::flush;
        std::cout << chart_listing(song) << std::flush;
        return 0;
    }
    if (!display_named(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                       std::getenv("SDL_VIDEODRIVER"))) {
        std::cerr << NO_DISPLAY_LINE << std::endl;
        return 1;
    }
    return std::nullopt;
}

// TTF, then the window at its remembered size with its renderer; false after a line on the error
// stream.
bool open_window(const WindowSettings& settings, std::optional<TtfSession>& ttf, WindowPtr& window,
                 RendererPtr& renderer) {
    if (TTF_Init() != 0) {
        std::cerr << "Blad TTF_Init: " << SDL_GetError() << std::endl;
        return false;
    }
    ttf.emplace();
    choose_renderer_for_machine();
    window = create_main_window(settings, read_desktop_scale());
    if (window != nullptr)
        renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
    if (window == nullptr || renderer == nullptr) {
        std::cerr << "Blad okna/renderera: " << SDL_GetError() << std::endl;
        return false;
    }
    return true;
}

// Connects the keyboard the menu chose as it comes and goes, and says so in the window too.
void watch_midi_ports(std::optional<MidiPortWatcher>& watcher, MidiInput& input,
                      ApplicationMenu& menu) {
    watcher.emplace(midi_watcher_access(input, [&menu] { return menu.loaded_midi_port; }),
                    std::cout);
    watcher->setListener([](const std::string& line, bool connected) {
        post_notice(connected ? NoticeKind::Success : NoticeKind::Failure, line);
    });
}

void wire_practice(PracticeMode& practice) {
    // The staff writes in the key the practice settings chose; they change only in the mode,
    // which hands them back when it closes.
    set_staff_key(staff_key(load_practice_settings(default_practice_settings_path())));
    // Hearing the target: the player's road, so the notes sound and light but are neither
    // recorded nor taken as an answer.
    practice.setSound([](const std::set<int>& notes, bool on) {
        NotesLock lock(notes_mutex);
        for (int note : notes) {
            if (on)
                note_on_locked(NoteSource::Player, static_cast<std::uint8_t>(note), 90);
            else
                note_off_locked(NoteSource::Player, static_cast<std::uint8_t>(note), 0);
        }
    });
    // The progression drill's click, rendered by AudioCallback with the notes.
    practice.setMetronome(&practice_metronome);
}

void toggle_practice(PracticeMode& practice) {
    if (practice.active())
        close_practice(practice);
    else
        open_practice(practice);
}

// What the loop's handlers reach; everything here outlives the loop.
struct LoopParts {
    ApplicationMenu& menu;
    PracticeMode& practice;
    WindowControl& window_control;
    ScreenPainter& painter;
    SDL_Renderer* renderer;
    MidiPortWatcher* midi_watcher; // none without a MIDI input
    ButtonHandlers buttons{start_save_dialog, start_open_dialog, start_export_wav_dialog,
                           [this] { toggle_practice(practice); }};
    DrawList main_frame{};
};

// A key pressed on the piano or the practice mode's screens.
void handle_key_event(LoopParts& parts, const SDL_KeyboardEvent& event) {
    const Key key = key_from_sdl(event.keysym.sym);
    const bool repeat = event.repeat != 0;
    PracticeMode& practice = parts.practice;
    if (key == Key::F2) {
        if (!repeat)
            toggle_practice(practice);
        return;
    }
    // In the practice mode Escape goes back to the main screen, not to the menu, and the mode's
    // own keys come before the piano's.
    if (practice.active()) {
        if (key == Key::Escape) {
            close_practice(practice);
            return;
        }
        if (key == Key::Space && !repeat && practice.hearTarget(keyboard_base_note))
            return;
        if (practice.handleKey(key))
            return;
    }
    if (handle_key_down(key, repeat) == KeyResult::ShowMenu) {
        menu_active = true;
        parts.menu.reopen();
    }
}

// One event of the window; `running` turns false when the user quits.
void handle_event(LoopParts& parts, const SDL_Event& event, bool& running) {
    if (parts.window_control.handleEvent(event))
        return;
    if (menu_active) {
        if (event.type == SDL_QUIT)
            running = false;
        parts.menu.handleEvent(menu_event_from_sdl(event), menu_active, running);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        running = false;
        break;
    case SDL_MOUSEBUTTONDOWN: {
        const ViewPoint at = parts.window_control.toLayout(event.button.x, event.button.y);
        click_top_buttons(at.x, at.y, parts.buttons);
        break;
    }
    case SDL_KEYDOWN:
        handle_key_event(parts, event.key);
        break;
    case SDL_KEYUP:
        handle_key_up(key_from_sdl(event.key.keysym.sym));
        break;
    default:
        break;
    }
}

// One frame: the screen shown, the player, the notices of finished work, the port watcher.
void draw_frame(LoopParts& parts) {
    // The MIDI keyboard's notes read on JACK's thread since the last frame.
    apply_queued_midi_messages();
    if (menu_active) {
        parts.painter.draw(parts.menu.render());
    } else if (parts.practice.active()) {
        feed_practice(parts.practice);
        build_practice_screen(parts.main_frame, parts.practice, SDL_GetTicks64());
        parts.painter.draw(parts.main_frame);
    } else {
        build_main_screen(parts.main_frame, SDL_GetTicks64());
        parts.painter.draw(parts.main_frame);
    }
    // Runs whichever screen is shown; notes it starts light up in the next frame.
    const int state = current_state.load();
    if (state == PLAYING || state == PLAYING_LOOP)
        playback_tick();
    top_up_recording_room();
    SDL_RenderPresent(parts.renderer);
    if (const auto finished = report_finished_wav_export())
        post_notice(wav_export_success.load() ? NoticeKind::Success : NoticeKind::Failure,
                    *finished);
    if (parts.midi_watcher != nullptr)
        parts.midi_watcher->poll(SDL_GetTicks64());
}

void run_loop(LoopParts& parts) {
    bool running = true;
    std::uint64_t frame_due = 0;
    // Checked only after a frame: events queued behind a quit request are still handled, and one
    // more frame is drawn, before the program leaves.
    for (;;) {
        SDL_Event event;
        if (next_event(event, frame_due)) {
            handle_event(parts, event, running);
            continue;
        }
        draw_frame(parts);
        frame_due = SDL_GetTicks64() + 16;
        if (!running)
            break;
    }
}

} // namespace

// Everything main starts, in teardown order: leaving main releases them in reverse.
struct Owners {
    FileDialogsSession file_dialogs;
    WindowPtr window;
    RendererPtr renderer;
    // Knows the window and renderer by pointer only; writes okno.json when told to at exit.
    std::optional<WindowControl> window_control;
    // Closed after the synthesizer is gone; until then the callback finds global_synth null.
    std::optional<AudioOutput> audio;
    std::shared_ptr<void> jack_audio; // the JACK client while it plays; closed with the SDL device
    std::optional<GlobalSynthOwner> synth;
    // Ended before the synthesizer and the audio output, which a running export still uses.
    std::optional<WavExportSession> wav_export;
    // Outlives the MIDI input, whose callback posts to it.
    std::optional<MidiWaker> midi_waker;
    // Deleted after TTF_Quit and before the synthesizer, which its callback still plays.
    std::unique_ptr<MidiInput> midi_input;
    std::optional<TtfSession> ttf;
    // Holds the fonts and the textures of the texts it drew; released before TTF_Quit and the
    // renderer.
    std::optional<ScreenPainter> painter;
    // Saved after the loop, then released first: it lends the MIDI input and draws with the font.
    std::optional<MenuOwner> menu_owner;
    // Released before the menu, whose choice it reads, and the MIDI input, which it opens.
    std::optional<MidiPortWatcher> midi_watcher;
    // Opens its settings file and database only when first shown; released first.
    std::optional<PracticeMode> practice;
};

int main(int argc, char* argv[]) {
    // --help and --version answer before SDL starts, so they work without a display.
    const CommandLine command_line = parse_command_line(argc, argv);
    if (const std::optional<int> status = answer_without_window(command_line))
        return *status;

    // The font is read on a thread of its own while the window and renderer come up; the
    // start-up lines still come in their order, when the font is loaded.
    // Read once: the font read ahead and the menu's settings come from the same reading.
    const ConfigFile config_file = read_config_file(default_config_path());
    if (const std::string font = font_to_read_ahead(config_file); !font.empty())
        SoundFontSynth::readAhead(font, SAMPLE_RATE_HZ);

    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
        std::cerr << "Blad SDL: " << SDL_GetError() << std::endl;
        return -1;
    }
    SdlSession sdl;
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !video_driver_usable(driver, std::getenv("SDL_VIDEODRIVER"))) {
        std::cerr << unusable_video_driver_line(driver, std::getenv("DISPLAY")) << std::endl;
        return 1;
    }
    quit_on_hangup();
    Owners owners;

    const WindowSettings window_settings = load_window_settings(default_window_settings_path());
    if (!open_window(window_settings, owners.ttf, owners.window, owners.renderer))
        return -1;

    owners.window_control.emplace(owners.window.get(), owners.renderer.get(),
                                  default_window_settings_path(), window_settings);
    owners.painter.emplace(owners.renderer.get(), font_search_paths(argv[0]), music_font_path());
    on_display_lost(keep_settings_and_recording);

    // Before any other thread exists, so the recording is in place for the first frame.
    if (command_line.midi_file)
        LoadMidiFile(*command_line.midi_file);

    recorder_clock = SDL_GetTicks64;

    owners.synth.emplace();
    owners.jack_audio = open_live_sound(command_line.audio_sdl, owners.audio);
    owners.wav_export.emplace();
    owners.midi_waker.emplace();
    owners.midi_input = start_midi_input();
    owners.menu_owner.emplace(owners.midi_input.get());
    ApplicationMenu& menu = owners.menu_owner->menu;
    menu.loadConfiguration(config_file);
    if (owners.midi_input != nullptr)
        watch_midi_ports(owners.midi_watcher, *owners.midi_input, menu);

    if (!global_synth->isLoaded())
        load_fallback_soundfont();
    print_synth_diagnostics();

    owners.practice.emplace(default_practice_settings_path(), default_progress_db_path(),
                            wall_clock_ms, std::random_device{}());
    wire_practice(*owners.practice);

    LoopParts parts{menu,
                    *owners.practice,
                    *owners.window_control,
                    *owners.painter,
                    owners.renderer.get(),
                    owners.midi_watcher ? &*owners.midi_watcher : nullptr};
    run_loop(parts);

    owners.window_control->saveOnExit();
    keep_settings_and_recording();
    owners.practice.reset();
    owners.menu_owner.reset();
    computer_keys_pressed.clear();
    return 0;
}
