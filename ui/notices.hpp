// Outcomes a learner must see in the window, not only on the console: a save, a load, an export,
// a keyboard plugged in or out. Posted from any thread; drawn by the main thread for a few
// seconds in the free row above the piano.
#pragma once

#include "ui/draw_list.hpp"

#include <cstdint>
#include <string>

enum class NoticeKind { Success, Failure };

// How long a notice stays, from the first frame that shows it.
inline constexpr std::uint64_t NOTICE_MS = 6000;

// Replaces the notice shown; any thread.
void post_notice(NoticeKind kind, std::string text);

// Main thread, once a frame at `now` (ms): draws the latest notice while it is fresh, over a
// strip of the background so it reads on every screen. Long texts keep their end (the file
// name) and lose their middle.
void add_notice(DrawList& list, std::uint64_t now);

// The notice as drawn: at most `max_chars` characters (code points).
std::string fit_notice(const std::string& text, std::size_t max_chars);
