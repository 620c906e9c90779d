// okno.json and the window's first size.
#include "files/window_settings.hpp"

#include "files/safe_write.hpp"
#include "files/settings_file.hpp"
#include "files/user_dirs.hpp"
#include "ui/view_transform.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>

namespace {

// Restores and stores the window's size, full-screen flag and palette as JSON, and works out the
// size the window opens at. Loading starts from the defaults and replaces a setting only when its
// value passes the checks, so a bad key costs that setting alone. desktop_scale reduces the
// desktop's hints to one factor, parsing each with positive_number, which rejects trailing text,
// infinity and NaN. initial_window_size takes such a factor along with the loaded settings.
std::optional<double> positive_number(const char* text) {
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n'))
        ++end;
    if (end == nullptr || *end != '\0' || !(value > 0.0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number written as 800.0 is refused, since it is not a JSON integer. The comparison is made in
// long long, before load_window_settings narrows the value to int.
bool side_in_range(const nlohmann::json& value, int min) {
    return value.is_number_integer() && value.get<long long>() >= min &&
           value.get<long long>() <= MAX_WINDOW_SIDE;
}

} // namespace

std::string default_window_settings_path() {
    return user_config_file("okno.json", "./sorvena_okno.json");
}

WindowSettings load_window_settings(const std::string& path) {
    WindowSettings settings;
    // The reader every settings file shares: a pipe or a folder here never holds up the start.
    const SettingsFileText read = read_settings_file(path);
    // Having no file is normal, so this returns before any message or setting aside.
    if (read.status == SettingsFileStatus::Missing)
        return settings;
    // Starts as null, so a file that was too large or could not be read ends in the same branch
    // below as a damaged one.
    nlohmann::json file;
    if (read.status == SettingsFileStatus::TooLarge)
        std::cerr << "[Okno] Plik okno.json jest wiekszy niz 1 MB, pomijam go. Uzywam ustawien "
                     "domyslnych."
                  << std::endl;
    if (read.status == SettingsFileStatus::Read) {
        try {
            std::istringstream in(read.text);
            in >> file;
            // Valid JSON such as a bare list is thrown into the same handler as a syntax error,
            // giving one message for both.
            if (!file.is_object())
                throw std::runtime_error("to nie jest obiekt JSON");
        } catch (const std::exception& e) {
            std::cerr << "[Okno] Uszkodzony plik okno.json: " << e.what()
                      << ". Uzywam ustawien domyslnych." << std::endl;
            file = nullptr;
        }
    }
    if (!file.is_object()) {
        // Kept aside before the size or palette chosen next writes over it.
        set_aside_unusable_settings("[Okno] ", path, read, std::time(nullptr));
        return settings;
    }
    const auto width = file.find("width");
    const auto height = file.find("height");
    // The two sides are accepted only as a pair; a good width beside a bad height leaves the size
    // unset.
    if (width != file.end() && height != file.end() && side_in_range(*width, MIN_WINDOW_WIDTH) &&
        side_in_range(*height, MIN_WINDOW_HEIGHT))
        settings.size = WindowSize{width->get<int>(), height->get<int>()};
    if (const auto fullscreen = file.find("fullscreen");
        fullscreen != file.end() && fullscreen->is_boolean())
        settings.fullscreen = fullscreen->get<bool>();
    // An unknown palette name keeps the standard one without a message.
    if (const auto palette = file.find("palette");
        palette != file.end() && palette->is_string() &&
        palette->get<std::string>() == COLOUR_SAFE_PALETTE_NAME)
        settings.palette = PaletteKind::ColourSafe;
    return settings;
}

bool save_window_settings(const std::string& path, const WindowSettings& settings) {
    nlohmann::json file;
    // Without a size neither key is written, so the next load finds none either.
    if (settings.size) {
        file["width"] = settings.size->width;
        file["height"] = settings.size->height;
    }
    file["fullscreen"] = settings.fullscreen;
    file["palette"] = settings.palette == PaletteKind::ColourSafe ? COLOUR_SAFE_PALETTE_NAME
                                                                  : STANDARD_PALETTE_NAME;
    const std::string text = file.dump(4) + "\n";
    std::string reason;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!write_file_replacing(path, bytes, &reason)) {
        std::cerr << "[Okno] Nie udalo sie zapisac pliku " << path << ": " << reason << std::endl;
        return false;
    }
    return true;
}

float desktop_scale(const char* gdk_scale, const char* qt_scale_factor, const char* xft_dpi) {
    std::optional<double> scale;
    // GDK takes only whole factors; a fraction there is not GTK's and is ignored.
    if (const auto gdk = positive_number(gdk_scale); gdk && *gdk == std::floor(*gdk))
        scale = gdk;
    // A value that was absent, malformed or not positive left scale empty, so the next source gets
    // its turn.
    if (!scale)
        scale = positive_number(qt_scale_factor);
    if (!scale)
        if (const auto dpi = positive_number(xft_dpi))
            scale = *dpi / 96.0;
    if (!scale)
        return 1.0f;
    const double clamped = std::clamp(*scale, 1.0, 4.0);
    // Rounds to the nearest quarter: 110 dpi gives 110 / 96 = 1.146, times 4 is 4.58, rounded to
    // 5, so 1.25.
    return static_cast<float>(std::round(clamped * 4.0) / 4.0);
}

WindowSize initial_window_size(const WindowSettings& settings, float scale, WindowSize usable) {
    WindowSize size =
        settings.size.value_or(WindowSize{static_cast<int>(std::lround(LAYOUT_WIDTH * scale)),
                                          static_cast<int>(std::lround(LAYOUT_HEIGHT * scale))});
    // An unknown usable area must not reach the division below, so the size is returned unshrunk.
    if (usable.width <= 0 || usable.height <= 0)
        return size;
    if (size.width <= usable.width && size.height <= usable.height)
        return size;
    // The tighter side decides for both: 2000 by 1000 in a usable 1000 by 800 gives min(0.5, 0.8)
    // = 0.5, so 1000 by 500.
    const double shrink = std::min(static_cast<double>(usable.width) / size.width,
                                   static_cast<double>(usable.height) / size.height);
    // Rounding down keeps the result within the usable area, and the floor of 1 stops a very thin
    // window from losing a side altogether.
    return {std::max(1, static_cast<int>(std::floor(size.width * shrink))),
            std::max(1, static_cast<int>(std::floor(size.height * shrink)))};
}
