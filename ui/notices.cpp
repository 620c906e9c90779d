// The notice row above the piano.
#include "ui/notices.hpp"

#include "ui/palette.hpp"

#include <mutex>
#include <optional>

namespace {

// The 16-pixel font's glyphs are about 10 pixels wide; the row is 1130 pixels long.
constexpr std::size_t NOTICE_CHARS = 112;
constexpr float NOTICE_Y = 205.0f;

struct Notice {
    NoticeKind kind;
    std::string text;
    std::optional<std::uint64_t> shown_at; // set by the first frame that draws it
};

std::mutex notice_mutex;
std::optional<Notice> notice; // guarded by notice_mutex

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += is_continuation(c) ? 0 : 1;
    return n;
}

// Byte offset where the last `count` code points of `text` begin.
std::size_t tail_start(const std::string& text, std::size_t count) {
    std::size_t pos = text.size();
    while (pos > 0 && count > 0) {
        --pos;
        if (!is_continuation(text[pos]))
            --count;
    }
    return pos;
}

// Byte length of the first `count` code points of `text`.
std::size_t head_length(const std::string& text, std::size_t count) {
    std::size_t pos = 0;
    while (pos < text.size() && count > 0) {
        ++pos;
        while (pos < text.size() && is_continuation(text[pos]))
            ++pos;
        --count;
    }
    return pos;
}

} // namespace

void post_notice(NoticeKind kind, std::string text) {
    std::lock_guard lock(notice_mutex);
    notice = Notice{kind, std::move(text), std::nullopt};
}

std::string fit_notice(const std::string& text, std::size_t max_chars) {
    const std::size_t n = code_points(text);
    if (n <= max_chars || max_chars < 8)
        return text;
    const std::size_t keep = max_chars - 3;
    const std::size_t head = keep / 3;
    std::string fitted(text, 0, head_length(text, head));
    fitted.append("...");
    fitted.append(text, tail_start(text, keep - head));
    return fitted;
}

void add_notice(DrawList& list, std::uint64_t now) {
    std::string text;
    NoticeKind kind;
    {
        std::lock_guard lock(notice_mutex);
        if (!notice)
            return;
        if (!notice->shown_at)
            notice->shown_at = now;
        if (now - *notice->shown_at >= NOTICE_MS) {
            notice.reset();
            return;
        }
        text = notice->text;
        kind = notice->kind;
    }
    draw_fill_rect(list, PALETTE_BACKGROUND, 0, NOTICE_Y - 2.0f, 1170, 24);
    const ScreenPalette& palette = active_palette();
    const bool success = kind == NoticeKind::Success;
    const DrawColor colour = success ? palette.right : palette.failure;
    const std::string_view mark = success ? palette.right_mark : palette.wrong_mark;
    draw_text(list, colour, 20, NOTICE_Y, fit_notice(std::string(mark) + text, NOTICE_CHARS),
              DrawFont::Small);
}
