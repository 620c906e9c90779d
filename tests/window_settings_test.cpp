// okno.json, the desktop's scale and the size the window opens at.
#include "files/window_settings.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What one load gave back and what it printed, kept together so that a test can check both without
// loading twice.
struct Loaded {
    WindowSettings settings;
    std::string err;
};

Loaded load_text(const ScratchDir& dir, const std::string& text) {
    const fs::path path = dir.path() / "okno.json";
    write_bytes(path, text);
    // The capture has to exist before the load on the next line, because the messages are read
    // from it afterwards.
    ConsoleCapture console;
    Loaded loaded{load_window_settings(path.string()), {}};
    loaded.err = console.err();
    return loaded;
}

TEST(WindowSettings, SavedSettingsLoadBackAndNoFileGivesDefaults) {
    ScratchDir dir;
    const std::string path = (dir.path() / "okno.json").string();
    // Nothing has been saved yet, so this is the case of a missing file. It has to come before the
    // loop, which writes to the same path.
    EXPECT_EQ(load_window_settings(path), WindowSettings{});
    const WindowSettings cases[] = {
        {WindowSize{2340, 960}, true, PaletteKind::ColourSafe},
        {WindowSize{1170, 480}, false, PaletteKind::Standard},
        {std::nullopt, true, PaletteKind::Standard},
    };
    // Each case is saved over the one before. The last has no size and follows one of 1170 x 480,
    // so a save that left the old width and height in the file would fail here.
    for (const WindowSettings& settings : cases) {
        ASSERT_TRUE(save_window_settings(path, settings));
        EXPECT_EQ(load_window_settings(path), settings) << read_bytes<std::string>(path);
    }
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file left beside it";
    save_window_settings(path, cases[0]);
    // The exact text fixes the order of the keys, the indent, the final newline and the palette's
    // saved name. A change to any of them changes the format on disk.
    EXPECT_EQ(read_bytes<std::string>(path), "{\n"
                                             "    \"fullscreen\": true,\n"
                                             "    \"height\": 960,\n"
                                             "    \"palette\": \"dla_daltonistow\",\n"
                                             "    \"width\": 2340\n"
                                             "}\n");
}

TEST(WindowSettings, BadValuesTakeTheirDefaults) {
    ScratchDir dir;
    struct Case {
        const char* text;
        WindowSettings expected;
    };
    // A bad value costs only its own setting: with "tak" for fullscreen the palette beside it
    // still loads. Width and height count as one setting, so a height of 70000 also drops the good
    // width of 1500.
    const Case cases[] = {
        {R"({"width": 1500, "height": 700})", {WindowSize{1500, 700}, false, {}}},
        {R"({"width": 1500})", {}}, // half a size is no size
        {R"({"width": "1500", "height": 700})", {}},
        {R"({"width": 1500.5, "height": 700})", {}},
        {R"({"width": 100, "height": 700})", {}},
        {R"({"width": 1500, "height": 70000})", {}},
        {R"({"width": -1500, "height": 700})", {}},
        {R"({"fullscreen": "tak", "palette": "dla_daltonistow"})",
         {std::nullopt, false, PaletteKind::ColourSafe}},
        {R"({"fullscreen": true, "palette": "zielona"})", {std::nullopt, true, {}}},
        {R"({"palette": 1})", {}},
        {R"({"unknown": 1})", {}},
    };
    for (const Case& c : cases) {
        const Loaded loaded = load_text(dir, c.text);
        EXPECT_EQ(loaded.settings, c.expected) << c.text;
        // Readable JSON with unusable values is passed over in silence. Messages are for files
        // that can't be read as settings at all.
        EXPECT_EQ(loaded.err, "") << c.text;
    }
}

// Said once, and the file kept aside before the next change of the window writes over it.
TEST(WindowSettings, ABrokenFileSaysSoKeepsItAsideAndGivesDefaults) {
    // Cut short, valid JSON that is not an object, empty, and not text at all: each has to end in
    // the same way.
    for (const char* text : {"{\"width\": 1500", "[1170, 480]", "", "\x01\x02garbage"}) {
        // A new directory for each text, since files kept aside from earlier rounds would upset
        // the count of two below.
        ScratchDir dir;
        const Loaded loaded = load_text(dir, text);
        EXPECT_EQ(loaded.settings, WindowSettings{}) << text;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the output begins with the prefix. The reason that follows it is left open.
        EXPECT_EQ(loaded.err.rfind("[Okno] Uszkodzony plik okno.json: ", 0), 0u) << loaded.err;
        const std::string path = (dir.path() / "okno.json").string();
        const std::string kept =
            "\n[Okno] Nieczytelny plik " + path + " zachowano jako " + path + ".nieczytelny-";
        EXPECT_NE(loaded.err.find(". Uzywam ustawien domyslnych." + kept), std::string::npos)
            << loaded.err;
        EXPECT_EQ(std::count(loaded.err.begin(), loaded.err.end(), '\n'), 2) << loaded.err;
        EXPECT_EQ(dir.entries(), 2u);
    }
}

TEST(WindowSettings, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    ScratchDir dir;
    // The parent folder does not exist, so the write fails whatever rights the user running the
    // tests has.
    const std::string path = (dir.path() / "missing-folder" / "okno.json").string();
    ConsoleCapture console;
    EXPECT_FALSE(save_window_settings(path, {WindowSize{1500, 700}, false, {}}));
    EXPECT_EQ(console.err().rfind("[Okno] Nie udalo sie zapisac pliku " + path + ": ", 0), 0u)
        << console.err();
}

TEST(WindowSettings, TheFileLivesBesideConfigJson) {
    ScratchDir dir;
    const char* old = std::getenv("HOME");
    // Copied into a string because setenv may invalidate what getenv returned. An unset HOME is
    // kept as nullopt, so that it can be unset again at the end.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(default_window_settings_path(), (dir.path() / ".config/sorvena/okno.json").string());
    unsetenv("HOME");
    EXPECT_EQ(default_window_settings_path(), "./sorvena_okno.json");
    saved ? setenv("HOME", saved->c_str(), 1) : unsetenv("HOME");
}

TEST(WindowSettings, TheDesktopScaleComesFromWhatTheDesktopSays) {
    struct Case {
        // A null pointer stands for a source that says nothing. Empty or unusable text has to give
        // the same result as null.
        const char* gdk;
        const char* qt;
        const char* xft_dpi;
        float scale;
    };
    // The first usable source wins. For Xft.dpi, 110 / 96 is about 1.15 and goes to 1.25, 72 gives
    // 0.75 and is raised to 1, and 960 gives 10 and is cut to 4. "2x" is refused whole, not read
    // as 2, so 144 decides.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1.0f},
        {"2", nullptr, nullptr, 2.0f},
        {"2", "1.5", "144", 2.0f},       // GDK first
        {"1.5", "1.25", nullptr, 1.25f}, // GDK takes whole factors only
        {nullptr, "1.5", "192", 1.5f},   // then Qt
        {nullptr, nullptr, "144", 1.5f}, // then Xft.dpi over 96
        {nullptr, nullptr, "96", 1.0f},
        {nullptr, nullptr, "120", 1.25f},
        {nullptr, nullptr, "110", 1.25f}, // to the nearest quarter
        {nullptr, nullptr, "72", 1.0f},   // never below the layout's size
        {nullptr, nullptr, "960", 4.0f},  // nor above four times it
        {"", "abc", "0", 1.0f},
        {"-2", "nan", "inf", 1.0f},
        {"2x", nullptr, "144", 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_scale(c.gdk, c.qt, c.xft_dpi), c.scale)
            << (c.gdk ? c.gdk : "-") << " " << (c.qt ? c.qt : "-") << " "
            << (c.xft_dpi ? c.xft_dpi : "-");
}

TEST(WindowSettings, TheWindowOpensAtItsLastSizeOrTheDesktopScaleWithinTheScreen) {
    struct Case {
        std::optional<WindowSize> remembered;
        float scale;
        WindowSize usable;
        WindowSize opened;
    };
    // Without a remembered size the window is 1170 x 480 times the scale. A remembered size
    // ignores the scale but is still fitted to the screen: 3000 x 900 on a width of 1500 is halved
    // both ways. In the shrunk case 960 * 1920 / 2340 is 787.7, cut to 787.
    const Case cases[] = {
        {std::nullopt, 1.0f, {1920, 1050}, {1170, 480}},
        {std::nullopt, 1.5f, {2560, 1400}, {1755, 720}},
        {std::nullopt, 2.0f, {3840, 2100}, {2340, 960}},
        {std::nullopt, 2.0f, {1920, 1050}, {1920, 787}}, // shrunk, proportions kept
        {std::nullopt, 2.0f, {0, 0}, {2340, 960}},       // no screen size known
        {WindowSize{1500, 900}, 2.0f, {1920, 1050}, {1500, 900}},
        {WindowSize{3000, 900}, 1.0f, {1500, 1050}, {1500, 450}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initial_window_size({c.remembered, false, {}}, c.scale, c.usable), c.opened)
            << c.scale;
}

} // namespace
