// The user's configuration and data folders.
#include "files/user_dirs.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string file_in(const std::string& base, const std::string& name, const std::string& fallback) {
    if (base.empty())
        return fallback;
    const std::string dir = base + "/sorvena";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir + "/" + name;
}

std::string home() {
    const char* value = std::getenv("HOME");
    return value != nullptr ? value : "";
}

} // namespace

std::string user_config_file(const std::string& name, const std::string& fallback) {
    const std::string base = home();
    return file_in(base.empty() ? base : base + "/.config", name, fallback);
}

std::string user_data_file(const std::string& name, const std::string& fallback) {
    // The XDG rules ignore a relative path.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return file_in(xdg, name, fallback);
    const std::string base = home();
    return file_in(base.empty() ? base : base + "/.local/share", name, fallback);
}

std::string user_temporary_folder(bool create) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    const std::string folder = (base / ("sorvena-" + std::to_string(::getuid()))).string();
    if (!create)
        return folder;
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return folder;
}
