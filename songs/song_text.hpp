// What the song readers share: text helpers and the making of a change. Pure; any thread.
#pragma once

#include "songs/song.hpp"

#include <string>
#include <string_view>
#include <vector>

std::string_view trim_text(std::string_view text);
std::string lower_ascii(std::string_view text);
// Lines without their ends ("\n", "\r\n" or "\r").
std::vector<std::string_view> text_lines(std::string_view text);
// Words split at spaces and tabs.
std::vector<std::string_view> text_words(std::string_view text);

// A change of `written` read with `naming`, placed and sized as given.
ChordChange make_change(int bar, double beat, double length, std::string_view written,
                        NoteNaming naming);

// Adds `what` to the song's ignored list unless it is there already.
void name_ignored(Song& song, const std::string& what);

// "3/4", "6/8": a time signature with 1..64 beats of a power-of-two unit up to 64.
std::optional<TimeSignature> parse_time_signature(std::string_view text);
// "120", "96.5", "120 bpm": a tempo from 1 to 1000 quarter notes a minute.
std::optional<double> parse_tempo(std::string_view text);
