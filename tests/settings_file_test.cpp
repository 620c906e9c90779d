// Settings files read safely (a size limit, never a pipe) and kept aside when unreadable, for
// config.json (config_test) and practice.json (here).
#include "files/settings_file.hpp"
#include "practice/settings.hpp"
#include "tests/test_support.hpp"
#include "ui/notices.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_starting(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path());
    return found;
}

TEST(SettingsFile, ReadsSmallRegularFilesOnly) {
    ScratchDir dir;
    const fs::path file = dir.path() / "a.json";
    struct Case {
        const char* what;
        std::function<void()> make;
        SettingsFileStatus status;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", [] {}, SettingsFileStatus::Missing, ""},
        {"a small file", [&] { write_bytes(file, "{}"); }, SettingsFileStatus::Read, "{}"},
        {"exactly the limit", [&] { write_bytes(file, std::string(SETTINGS_FILE_MAX_BYTES, ' ')); },
         SettingsFileStatus::Read, std::string(SETTINGS_FILE_MAX_BYTES, ' ')},
        {"one byte over", [&] { write_bytes(file, std::string(SETTINGS_FILE_MAX_BYTES + 1, ' ')); },
         SettingsFileStatus::TooLarge, ""},
        {"a folder", [&] { fs::create_directory(file); }, SettingsFileStatus::NotAFile, ""},
        {"a pipe nobody writes", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         SettingsFileStatus::NotAFile, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        c.make();
        const SettingsFileText read = read_settings_file(file.string());
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST(SettingsFile, KeepsACopyUnderAFreeNameAndNeverOverwrites) {
    ScratchDir dir;
    const fs::path file = dir.path() / "config.json";
    write_bytes(file, "{zepsute");
    std::string reason;
    // 2026-12-18 03:17:09 UTC
    const std::int64_t when = 1797563829;
    const std::string first = keep_unreadable_settings(file.string(), when, reason);
    EXPECT_EQ(first, file.string() + ".nieczytelny-20261218T031709Z") << reason;
    write_bytes(file, "{inne");
    const std::string second = keep_unreadable_settings(file.string(), when, reason);
    EXPECT_EQ(second, first + "-2");
    EXPECT_EQ(read_bytes<std::string>(first), "{zepsute");
    EXPECT_EQ(read_bytes<std::string>(second), "{inne");
    EXPECT_EQ(keep_unreadable_settings((dir.path() / "brak").string(), when, reason), "");
    EXPECT_EQ(reason, "No such file or directory");
}

// practice.json that cannot be read: the defaults, and a copy kept aside before the first
// change writes over it, said on the console and in the window.
TEST(PracticeSettingsFile, AnUnreadableFileIsKeptAsideAndALargeOneRefused) {
    struct Case {
        const char* what;
        std::string text;
        std::string first_line;
    };
    const Case cases[] = {
        {"broken", "{\"types\": [\"7\"", "[Cwiczenia] Uszkodzony plik practice.json: "},
        {"not an object", "[1]", "[Cwiczenia] Uszkodzony plik practice.json: "},
        {"over 1 MB", "{\"roots\": \"" + std::string(SETTINGS_FILE_MAX_BYTES, 'x') + "\"}",
         "[Cwiczenia] Plik practice.json jest wiekszy niz 1 MB, pomijam go. Uzywam ustawien "
         "domyslnych.\n"},
    };
    std::uint64_t now = 2'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path file = dir.path() / "practice.json";
        write_bytes(file, c.text);
        std::string err;
        PracticeSettings settings;
        {
            ConsoleCapture console;
            settings = load_practice_settings(file.string());
            err = console.err();
        }
        EXPECT_EQ(settings, PracticeSettings{});
        EXPECT_EQ(err.substr(0, c.first_line.size()), c.first_line);
        const auto copies = files_starting(dir.path(), "practice.json.nieczytelny-");
        ASSERT_EQ(copies.size(), 1u) << err;
        EXPECT_NE(err.find("\n[Cwiczenia] Nieczytelny plik " + file.string() + " zachowano jako " +
                           copies[0].string() + "\n"),
                  std::string::npos)
            << err;
        DrawList list;
        now += 100'000;
        add_notice(list, now);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].text, "Nieczytelny plik practice.json zachowano jako " +
                                    copies[0].filename().string() + " (obok niego)");

        ConsoleCapture quiet;
        ASSERT_TRUE(save_practice_settings(file.string(), settings));
        EXPECT_EQ(read_bytes<std::string>(copies[0]), c.text);
    }
}

} // namespace
