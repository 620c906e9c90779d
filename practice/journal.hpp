// The history's journal as text: one JSON line per answer waiting for the database, and the
// reading back of such a file. A line that is not a whole answer, or holds a value no answer can
// have (a box outside 1..5, a negative time, a number too large for its field), is refused whole:
// the reader keeps it aside rather than guess. Any thread; no files.
#pragma once

#include "practice/progress_db.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The answer as one line, ending in '\n'.
std::string journal_line(const PendingAnswer& answer);

// The answer of one line (without its '\n'), or nothing when the line is refused.
std::optional<PendingAnswer> parse_journal_line(std::string_view line);

struct JournalContents {
    std::vector<PendingAnswer> answers; // in the file's order
    std::vector<std::string> refused;   // lines refused, as they were, without their '\n'
};

// Every line of a journal's text; empty lines are skipped.
JournalContents parse_journal(std::string_view text);
