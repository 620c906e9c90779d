// ReplacingFileWriter and write_file_replacing: the old file kept until the new one is whole,
// links, permissions, failures part way, and writing in place in a read-only folder.
#include "files/safe_write.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes OLD = {'s', 't', 'a', 'r', 'e'};
const Bytes NEW = {'n', 'o', 'w', 'e', ' ', 'b', 'a', 'j', 't', 'y'};
const std::string IN_PLACE_LINE = "Folder tylko do odczytu: zapisuje plik bezposrednio: ";

// Runs `body` in a child process as a user whom permission bits bind: tests may run as root, who
// ignores them, so root becomes nobody there. The child's exit code; 2 when it could not change
// user.
int exit_code_as_user(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        std::_Exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A folder of mode 0555 in a scratch folder anyone may enter, holding `file` (mode 0666, with
// OLD in it) unless `file` is empty.
class ReadOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(scratch.path(), fs::perms(0755));
        fs::create_directory(folder);
        write_bytes(target, OLD);
        fs::permissions(target, fs::perms(0666));
        fs::permissions(folder, fs::perms(0555));
        // Some users (root with its capabilities kept, say) may create files in any folder.
        const int probe = exit_code_as_user([this] {
            const std::string name = (folder / "probe").string();
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return 0;
            ::close(fd);
            ::unlink(name.c_str());
            return 1;
        });
        if (probe != 0)
            GTEST_SKIP() << "this user may create files in a read-only folder, so there is no "
                            "read-only folder to test (probe gave "
                         << probe << ")";
    }

    ScratchDir scratch;
    const fs::path folder = scratch.path() / "tylko_do_odczytu";
    const fs::path target = folder / "plik.mid";
};

TEST(ReplacingFileWriter, ReplacesAnOldFileKeepingItsPermissions) {
    const ScratchDir scratch;
    const fs::path path = scratch.path() / "nagranie";
    write_bytes(path, Bytes(1000, 0x42));
    ::chmod(path.c_str(), 0640);
    std::string reason;
    ASSERT_TRUE(write_file_replacing(path, NEW, &reason)) << reason;
    EXPECT_EQ(read_bytes(path), NEW);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(scratch.entries(), 1u) << "a temporary file was left";
}

TEST(ReplacingFileWriter, SavesThroughALinkIntoTheFileItNames) {
    const ScratchDir scratch;
    const fs::path target = scratch.path() / "real.mid";
    write_bytes(target, Bytes(3, 0));
    fs::create_symlink(target, scratch.path() / "link.mid");
    ASSERT_TRUE(write_file_replacing(scratch.path() / "link.mid", NEW));
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.mid"));
    EXPECT_EQ(read_bytes(target), NEW);
}

TEST(ReplacingFileWriter, ReportsAFileThatCannotBeWritten) {
    const ScratchDir scratch;
    const fs::path plain = scratch.path() / "plain";
    write_bytes(plain, Bytes{1, 2, 3});
    const std::string paths[] = {"/proc/sorvena_test.mid", (plain / "x.mid").string(), "/dev/full",
                                 scratch.path().string()};
    for (const std::string& path : paths) {
        std::string reason;
        EXPECT_FALSE(write_file_replacing(path, NEW, &reason)) << path;
        EXPECT_FALSE(reason.empty()) << path;
    }
    EXPECT_EQ(read_bytes(plain), (Bytes{1, 2, 3}));
    EXPECT_EQ(scratch.entries(), 1u);
}

// Replacing through the folder must not overrule a file's own write protection: a file the user
// may not write stays as it is, as a plain open for writing would leave it. Tests run as root,
// who may write anything, so the save runs in a child as nobody.
TEST(ReplacingFileWriter, LeavesAWriteProtectedFileAlone) {
    const ScratchDir scratch;
    const fs::path path = scratch.path() / "chroniony.mid";
    write_bytes(path, OLD);
    ::chmod(path.c_str(), 0444);
    ::chmod(scratch.path().c_str(), 0777);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            std::string reason;
            const bool ok = write_file_replacing(path, NEW, &reason);
            std::_Exit(!ok && reason == "open: Permission denied" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_bytes(path), OLD);
    EXPECT_EQ(scratch.entries(), 1u);
}

// A write that fails part way (here the file-size limit, as a full disk would) leaves the old
// file as it was and no temporary file behind.
TEST(ReplacingFileWriter, AFailedWriteKeepsTheOldFile) {
    const ScratchDir scratch;
    const fs::path path = scratch.path() / "old.mid";
    write_bytes(path, OLD);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 30;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    const bool ok = write_file_replacing(path, Bytes(400, 0x90), &reason);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_NE(reason.find("write"), std::string::npos) << reason;
    EXPECT_EQ(read_bytes(path), OLD);
    EXPECT_EQ(scratch.entries(), 1u);
}

// Sizes filled in at the end land where they belong; abandoning leaves the old file and no
// temporary file.
TEST(ReplacingFileWriter, OverwriteFillsInAndAbandonKeepsTheOldFile) {
    const ScratchDir scratch;
    const fs::path path = scratch.path() / "dane.wav";
    write_bytes(path, OLD);
    {
        ReplacingFileWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.append(NEW));
        writer.abandon();
    }
    EXPECT_EQ(read_bytes(path), OLD);
    EXPECT_EQ(scratch.entries(), 1u);

    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.append(NEW));
    ASSERT_TRUE(writer.overwrite(1, Bytes{'O', 'W'}));
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(read_bytes<std::string>(path), "nOWe bajty");
}

// ---------------------------------------------------------------------------------------------
// A read-only folder

TEST_F(ReadOnlyFolder, AWritableFileIsWrittenInPlaceAndSaidSo) {
    ConsoleCapture console;
    const int code = exit_code_as_user([this] {
        std::string reason;
        return write_file_replacing(target, NEW, &reason) ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(console.err(), IN_PLACE_LINE + target.string() + "\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(read_bytes(target), NEW);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0666));
}

TEST_F(ReadOnlyFolder, ANewFileStillFailsCleanly) {
    ConsoleCapture console;
    const int code = exit_code_as_user([this] {
        std::string reason;
        const bool ok = write_file_replacing(folder / "nowy.mid", NEW, &reason);
        return !ok && reason == "open: Permission denied" ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_FALSE(fs::exists(folder / "nowy.mid"));
    EXPECT_EQ(read_bytes(target), OLD);
}

// In place the contract holds as far as it can: sizes are still filled in, and abandoning before
// the first write leaves the file as it was; after it, the old contents cannot come back.
TEST_F(ReadOnlyFolder, WriterInPlaceOverwritesButCannotRestoreOnceWritten) {
    ConsoleCapture console;
    struct Case {
        const char* what;
        std::function<bool(ReplacingFileWriter&)> steps;
        std::string left;
    };
    const std::vector<Case> cases = {
        {"committed with a size filled in",
         [](ReplacingFileWriter& w) {
             return w.append(NEW) && w.append(Bytes{'!'}) && w.overwrite(1, Bytes{'O', 'W'}) &&
                    w.commit();
         },
         "nOWe bajty!"},
        {"abandoned before writing",
         [](ReplacingFileWriter& w) {
             w.abandon();
             return true;
         },
         "stare"},
        {"abandoned after writing",
         [](ReplacingFileWriter& w) {
             const bool ok = w.append(Bytes{'x', 'y'});
             w.abandon();
             return ok;
         },
         "xy"},
        {"committed empty", [](ReplacingFileWriter& w) { return w.commit(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(target, OLD);
        const int code = exit_code_as_user([&] {
            ReplacingFileWriter writer;
            return writer.open(target) && c.steps(writer) ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(read_bytes<std::string>(target), c.left);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    }
    EXPECT_NE(console.err().find(IN_PLACE_LINE), std::string::npos);
}

} // namespace

namespace {

// A pipe nobody reads fails at once instead of blocking the writer for good; a pipe with a
// reader is still written, and a file of our own refuses anything but a regular file.
TEST(ReplacingFileWriter, PipesAndDevicesNeverHangAndOnlyFilesTakeOwnFiles) {
    ScratchDir scratch;
    const fs::path pipe = scratch.path() / "potok";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string reason;
    EXPECT_FALSE(write_file_replacing(pipe.string(), NEW, &reason));
    EXPECT_EQ(reason, "open: No such device or address");

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(write_file_replacing(pipe.string(), NEW, &reason)) << reason;
    Bytes got(64);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, NEW);

    struct Case {
        const char* what;
        fs::path path;
    };
    const fs::path link = scratch.path() / "do_null";
    fs::create_symlink("/dev/null", link);
    const fs::path folder = scratch.path() / "folder";
    fs::create_directory(folder);
    for (const Case& c : {Case{"a pipe", pipe}, Case{"a link to a device", link},
                          Case{"a device", "/dev/null"}, Case{"a folder", folder}}) {
        SCOPED_TRACE(c.what);
        reason.clear();
        EXPECT_FALSE(
            write_file_replacing(c.path.string(), NEW, &reason, TargetKind::RegularFileOnly));
        EXPECT_EQ(reason, "open: to nie jest zwykly plik");
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(scratch.entries(), 3u);
}

} // namespace
