// Settings files read safely (a size limit, never a pipe) and kept aside once when unreadable, for
// config.json, practice.json and okno.json.
#include "files/settings_file.hpp"
#include "files/window_settings.hpp"
#include "menu/menu.hpp"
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

// Matches on the bare file name, not the whole path, and takes an entry of any kind, even a link
// that leads nowhere. The order is whatever the directory iterator gives, so callers index the
// result only after checking that it holds exactly one entry.
std::vector<fs::path> files_starting(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path());
    return found;
}

// Puts several kinds of thing at one path in turn. The limit is tested from both sides:
// SETTINGS_FILE_MAX_BYTES bytes are still read whole, one byte more gives TooLarge. Whenever the
// status is not Read the text must be empty, so part of a file can't pass for its contents.
TEST(SettingsFile, ReadsSmallRegularFilesOnly) {
    ScratchDir dir;
    const fs::path file = dir.path() / "a.json";
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ leaves its function with a bare return. A failed one
        // therefore ends just the lambda: the test is marked failed, but the loop goes on.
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
        // Clears what the case before left; otherwise mkfifo would find the folder of the previous
        // case and fail. Removing a path that isn't there is no error, so the first case passes
        // through here too.
        fs::remove_all(file);
        c.make();
        // An ordinary blocking open of the pipe would wait for a writer that never comes, so
        // breaking that rule shows up as a hung test, not as a failed check.
        const SettingsFileText read = read_settings_file(file.string());
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.text);
    }
}

// The steps build on each other: each call meets the copies that earlier ones left in the folder.
// A copy is named after the time passed in, with a counter when that name is taken, while the
// bytes already kept decide whether one is made at all.
TEST(SettingsFile, KeepsACopyUnderAFreeNameOnceAndNeverOverwrites) {
    ScratchDir dir;
    const fs::path file = dir.path() / "config.json";
    write_bytes(file, "{zepsute");
    // 2026-12-18 03:17:09 UTC
    const std::int64_t when = 1797563829;
    const KeptSettings first = keep_unreadable_settings(file.string(), when);
    EXPECT_EQ(first.way, KeptSettings::Way::Copied) << first.reason;
    EXPECT_EQ(first.copy, file.string() + ".nieczytelny-20261218T031709Z");
    // The same bytes at the next start: the copy is there, none is made again.
    const KeptSettings again = keep_unreadable_settings(file.string(), when + 60);
    EXPECT_EQ(again.way, KeptSettings::Way::AlreadyKept);
    // The clock is 60 seconds further on, so a fresh copy would end in T031809Z. Getting the old
    // name back shows that the earlier copy was found by its contents, not by its name.
    EXPECT_EQ(again.copy, first.copy);
    write_bytes(file, "{inne");
    // The time is the first one again, so the names clash while the bytes differ: the counter
    // gives -2 and the first copy stays untouched.
    const KeptSettings second = keep_unreadable_settings(file.string(), when);
    EXPECT_EQ(second.way, KeptSettings::Way::Copied);
    EXPECT_EQ(second.copy, first.copy + "-2");
    EXPECT_EQ(read_bytes<std::string>(first.copy), "{zepsute");
    EXPECT_EQ(read_bytes<std::string>(second.copy), "{inne");
    // Same length, other bytes: a new copy.
    write_bytes(file, "{INNE");
    EXPECT_EQ(keep_unreadable_settings(file.string(), when).copy, first.copy + "-3");
    // With no file there is nothing to keep: the reason is the system's own text, and no empty
    // copy may appear.
    const KeptSettings none = keep_unreadable_settings((dir.path() / "brak").string(), when);
    EXPECT_EQ(none.way, KeptSettings::Way::NotKept);
    EXPECT_EQ(none.reason, "No such file or directory");
    // config.json itself and its three copies: plain, -2 and -3.
    EXPECT_EQ(dir.entries(), 4u);
}

// A file that cannot be opened cannot be copied: it is moved aside whole, never over another
// file, so the save at quit writes beside it instead of over it.
TEST(SettingsFile, AFileThatCannotBeOpenedIsMovedAside) {
    ScratchDir dir;
    const fs::path file = dir.path() / "okno.json";
    // A link to itself cannot be opened, even by root.
    fs::create_symlink("okno.json", file);
    const SettingsFileText read = read_settings_file(file.string());
    EXPECT_EQ(read.status, SettingsFileStatus::CannotOpen);
    EXPECT_EQ(read.reason, "Too many levels of symbolic links");
    write_bytes(dir.path() / "okno.json.nieczytelny-20261218T031709Z", "zajete");
    // The name for this second is already taken by the file holding "zajete". A plain rename would
    // silently replace that file, so the move has to go to -2.
    const KeptSettings kept = keep_unreadable_settings(file.string(), 1797563829);
    EXPECT_EQ(kept.way, KeptSettings::Way::Moved) << kept.reason;
    EXPECT_EQ(kept.copy, file.string() + ".nieczytelny-20261218T031709Z-2");
    // The link itself was moved, not something it leads to.
    EXPECT_TRUE(fs::is_symlink(kept.copy));
    // symlink_status looks at the entry without following it. Following a link to itself gives an
    // error, not an answer, so a plain exists on the path would not do.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(read_bytes<std::string>(dir.path() / "okno.json.nieczytelny-20261218T031709Z"),
              "zajete");
}

// practice.json that cannot be read: the defaults, and a copy kept aside before the first
// change writes over it, said on the console and in the window.
TEST(PracticeSettingsFile, AnUnreadableFileIsKeptAsideAndALargeOneRefused) {
    struct Case {
        const char* what;
        std::string text;
        std::string first_line;
    };
    // The large text is well-formed JSON, 13 bytes over the limit, so its size and not its syntax
    // must get it refused. The first two expected lines stop at the colon because the details
    // after it are not checked.
    const Case cases[] = {
        {"broken", "{\"types\": [\"7\"", "[Cwiczenia] Uszkodzony plik practice.json: "},
        {"not an object", "[1]", "[Cwiczenia] Uszkodzony plik practice.json: "},
        {"over 1 MB", "{\"roots\": \"" + std::string(SETTINGS_FILE_MAX_BYTES, 'x') + "\"}",
         "[Cwiczenia] Plik practice.json jest wiekszy niz 1 MB, pomijam go. Uzywam ustawien "
         "domyslnych.\n"},
    };
    // Declared outside the loop so that time only moves forward from case to case. A notice passes
    // from the load to add_notice without being handed over here, so one from an earlier case
    // could otherwise still be showing.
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
        // The newline at the front of the searched text makes this a later line: the complaint
        // about the file comes first, then where it was kept.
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
        // Saving writes over practice.json, after which the copy is the one place where the
        // original text survives.
        ASSERT_TRUE(save_practice_settings(file.string(), settings));
        EXPECT_EQ(read_bytes<std::string>(copies[0]), c.text);
    }
}

} // namespace

namespace {

// The program's three settings loaders, each on a file at `path`; true when the file's own
// settings were taken (not the defaults).
struct SettingsLoader {
    // Serves as the file name in the scratch folder and as the name expected in notices.
    const char* name;
    const char* prefix;    // of its console lines
    const char* good_text; // a file that sets something
    std::function<bool(const std::string&)> load;
};

// Each check needs a value that differs from the default, or it could not tell a loaded file from
// a refused one. The bad-file cases prove this by expecting false from the same checks.
const SettingsLoader LOADERS[] = {
    {"config.json", "[Config] ", R"({"use_sinusoid": true})",
     [](const std::string& path) {
         ApplicationMenu menu(MidiPortAccess{}, nullptr, {});
         menu.readConfiguration(read_config_file(path));
         return menu.use_sinusoid.load();
     }},
    {"practice.json", "[Cwiczenia] ", R"({"tempo": 90})",
     [](const std::string& path) { return load_practice_settings(path).tempo == 90; }},
    {"okno.json", "[Okno] ", R"({"fullscreen": true})",
     [](const std::string& path) { return load_window_settings(path).fullscreen; }},
};

// What one start says: the error stream and the window's notice.
struct Said {
    bool own_settings;
    std::string err;
    std::string notice;
};

// Moves the caller's clock on, so two starts in a row never share a notice. The notice stays empty
// unless exactly two items were drawn, which lets the tests compare it with "" for a quiet start.
Said start(const SettingsLoader& loader, const fs::path& path, std::uint64_t& now) {
    Said said{};
    {
        ConsoleCapture console;
        said.own_settings = loader.load(path.string());
        said.err = console.err();
    }
    DrawList list;
    now += 100'000; // every earlier notice has gone
    add_notice(list, now);
    if (list.size() == 2)
        said.notice = list[1].text;
    return said;
}

} // namespace

// Whatever is at a settings path, each loader returns at once with the defaults, says so on the
// console and in the window, and keeps the learner's file aside once: not again at the next
// start when nothing changed.
TEST(SettingsFiles, EveryLoaderStartsSaysSoAndKeepsTheFileAsideOnce) {
    // Nothing leaves the path as it was with no copy; CopiedOnce leaves the original beside its
    // copy; Moved leaves the path empty.
    enum class Kept { Nothing, CopiedOnce, Moved };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string err;    // a part of the first start's error stream ({} for the path)
        std::string notice; // the start of its notice ({} for the name)
        Kept kept;
    };
    const std::string big = "{\"x\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    std::vector<Case> cases = {
        {"a pipe nobody writes", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Plik {} nie jest zwyklym plikiem (folder, potok lub urzadzenie), pomijam go.",
         "Plik {} nie jest zwykłym plikiem, pominięto go", Kept::Nothing},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "Plik {} nie jest zwyklym plikiem", "Plik {} nie jest zwykłym plikiem", Kept::Nothing},
        {"a 2 MB file", [&](const fs::path& p) { write_bytes(p, big); }, "wiekszy niz 1 MB",
         "Nieczytelny plik {} zachowano jako {}.nieczytelny-", Kept::CopiedOnce},
        {"broken JSON", [](const fs::path& p) { write_bytes(p, "{\"a\": "); }, "parse_error",
         "Nieczytelny plik {} zachowano jako {}.nieczytelny-", Kept::CopiedOnce},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "Nie mozna odczytac pliku {}: Too many levels of symbolic links.",
         "Nie można odczytać pliku {}, przeniesiono go do {}.nieczytelny-", Kept::Moved},
    };
    // Root reads any file whatever its mode.
    if (::geteuid() != 0)
        cases.push_back({"no read permission",
                         [](const fs::path& p) {
                             // Valid JSON, so only the mode stands in the way. Renaming needs
                             // rights to the folder, not to the file, so it can still be moved
                             // aside.
                             write_bytes(p, "{}");
                             fs::permissions(p, fs::perms::none);
                         },
                         "Nie mozna odczytac pliku {}: Permission denied.",
                         "Nie można odczytać pliku {}, przeniesiono go do {}.nieczytelny-",
                         Kept::Moved});
    // Fills in every {}. The search resumes where the value was put in, so the value must not
    // itself contain {}, or the loop would never end.
    const auto with = [](std::string text, const std::string& value) {
        for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at))
            text.replace(at, 2, value);
        return text;
    };
    std::uint64_t now = 3'000'000'000;
    for (const SettingsLoader& loader : LOADERS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loader.name) + ", " + c.what);
            ScratchDir dir;
            const fs::path path = dir.path() / loader.name;
            c.make(path);
            const Said first = start(loader, path, now);
            EXPECT_FALSE(first.own_settings);
            // rfind from position 0 can match only at the very start, so this is a starts-with
            // test.
            EXPECT_EQ(first.err.rfind(loader.prefix, 0), 0u) << first.err;
            EXPECT_NE(first.err.find(with(c.err, path.string())), std::string::npos) << first.err;
            EXPECT_EQ(first.notice.rfind(with(c.notice, loader.name), 0), 0u) << first.notice;
            // The dot after the name keeps the original out: "config.json." matches a kept copy
            // but not config.json.
            const auto copies = files_starting(dir.path(), std::string(loader.name) + ".");
            const Said second = start(loader, path, now);
            EXPECT_FALSE(second.own_settings);
            EXPECT_EQ(files_starting(dir.path(), std::string(loader.name) + "."), copies);
            switch (c.kept) {
            case Kept::Nothing:
                EXPECT_TRUE(copies.empty());
                EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
                // The pipe or folder is still there, so each start has the same complaint to make.
                EXPECT_EQ(second.err, first.err);
                break;
            case Kept::CopiedOnce:
                ASSERT_EQ(copies.size(), 1u);
                EXPECT_EQ(read_bytes<std::string>(copies[0]), read_bytes<std::string>(path));
                EXPECT_NE(second.err.find(loader.prefix + std::string("Nieczytelny plik ") +
                                          path.string() + " zachowano juz wczesniej jako " +
                                          copies[0].string()),
                          std::string::npos)
                    << second.err;
                EXPECT_EQ(second.notice,
                          "Nieczytelny plik " + std::string(loader.name) +
                              ", jego kopia jest już obok niego: " + copies[0].filename().string());
                break;
            case Kept::Moved:
                // Moved whole; the next start finds no file, and quietly.
                ASSERT_EQ(copies.size(), 1u);
                EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
                EXPECT_EQ(second.err, "");
                EXPECT_EQ(second.notice, "");
                break;
            }
        }
        // The counterpart to the cases above: a loader that always fell back to the defaults would
        // pass those but fail here. A good file must also cause no message and no copy.
        SCOPED_TRACE(std::string(loader.name) + ", a good file");
        ScratchDir dir;
        const fs::path path = dir.path() / loader.name;
        write_bytes(path, loader.good_text);
        const Said good = start(loader, path, now);
        EXPECT_TRUE(good.own_settings);
        EXPECT_EQ(good.err, "");
        EXPECT_EQ(good.notice, "");
        EXPECT_EQ(dir.entries(), 1u);
    }
}
