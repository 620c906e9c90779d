// Journal lines: written with every field of an answer, read back with every value checked.
#include "practice/journal.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The progression drill's figures of a change, by their names in the journal, with the values
// they may take.
struct ChangeFigure {
    const char* name;
    // A pointer to the member, so that one loop over the table can write the figures and another
    // read them back.
    std::optional<int> AttemptRecord::*field;
    // Both bounds are inclusive and are checked on reading only; journal_line writes whatever
    // value the record holds.
    int least;
    int most;
};
// Writer and reader both walk this table, so a row added here is handled in both directions.
// Renaming an entry makes the reader pass over that figure in lines already written. The bounds
// all fit an int, which the cast after the check relies on.
constexpr std::array<ChangeFigure, 4> CHANGE_FIGURES = {{
    {"tempo_bpm", &AttemptRecord::tempo_bpm, 1, 1000},
    {"offset_ms", &AttemptRecord::offset_ms, -3'600'000, 3'600'000},
    {"voice_distance", &AttemptRecord::voice_distance, 0, 1000},
    {"voice_least", &AttemptRecord::voice_least, 0, 1000},
}};

// Times in ms since the epoch up to the end of the year 9999.
constexpr std::int64_t LATEST_MS = 253'402'300'799'999;

// Thrown for a value out of its range; caught with the parser's own errors.
struct Refused {};

// An integer field within [least, most]. A float (1e24) is refused here rather than converted:
// converting one out of range is undefined.
std::int64_t integer(const nlohmann::json& value, std::int64_t least, std::int64_t most) {
    // The parser stores non-negative integers as unsigned and negative ones as signed. Comparing
    // the former as unsigned refuses a number above the int64 range before it is cast. The tests
    // on the signs of most and least keep a negative bound from turning into a huge unsigned one.
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (most < 0 || n > static_cast<std::uint64_t>(most) ||
            (least > 0 && n < static_cast<std::uint64_t>(least)))
            throw Refused{};
        return static_cast<std::int64_t>(n);
    }
    if (!value.is_number_integer())
        throw Refused{};
    // Negative numbers from the parser arrive here, such as an offset_ms of -120.
    const std::int64_t n = value.get<std::int64_t>();
    if (n < least || n > most)
        throw Refused{};
    return n;
}

// Returns a reference into the JSON value, valid only while that value lives; the callers copy it
// into the answer at once. A wrong type, or an empty text where one is required, throws Refused.
const std::string& text(const nlohmann::json& value, bool allow_empty = true) {
    if (!value.is_string() || (!allow_empty && value.get_ref<const std::string&>().empty()))
        throw Refused{};
    return value.get_ref<const std::string&>();
}

} // namespace

// Optional values that are not set are left out rather than written as null, because the reader
// takes a missing name as unset but refuses a null. The dump has no indentation and escapes line
// breaks inside texts, so an answer takes exactly one line, as parse_journal needs.
std::string journal_line(const PendingAnswer& answer) {
    const AttemptRecord& a = answer.attempt;
    nlohmann::json line = {{"token", answer.token}, {"at", a.at},         {"kind", a.kind},
                           {"item", a.item},        {"target", a.target}, {"correct", a.correct},
                           {"seconds", a.seconds},  {"misses", a.misses}};
    if (a.numeral)
        line["numeral"] = *a.numeral;
    if (a.key_name)
        line["key_name"] = *a.key_name;
    for (const ChangeFigure& figure : CHANGE_FIGURES)
        if (const std::optional<int>& value = a.*figure.field)
            line[figure.name] = *value;
    if (answer.schedule)
        line["schedule"] = {{"box", answer.schedule->box},
                            {"due_ms", answer.schedule->due_ms},
                            {"reviews", answer.schedule->reviews},
                            {"last_ms", answer.schedule->last_ms}};
    // An empty schedule_item is left out; the reader then leaves the field at its default.
    if (!answer.schedule_item.empty())
        line["schedule_item"] = answer.schedule_item;
    // Invalid UTF-8 in a text (none of ours has it) is replaced rather than thrown over.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// An answer is accepted whole or not at all: one missing required field, wrong type or value out
// of range refuses the line. Names it does not know are ignored.
std::optional<PendingAnswer> parse_journal_line(std::string_view text_line) {
    try {
        const nlohmann::json line = nlohmann::json::parse(text_line);
        if (!line.is_object())
            return std::nullopt;
        PendingAnswer answer;
        // at() throws the library's exception when the name is missing, which the handler below
        // turns into a refusal.
        answer.token = text(line.at("token"), false);
        AttemptRecord& a = answer.attempt;
        a.at = text(line.at("at"), false);
        a.kind = text(line.at("kind"), false);
        a.item = text(line.at("item"));
        a.target = text(line.at("target"));
        if (!line.at("correct").is_boolean())
            return std::nullopt;
        // On a const object operator[] must only be used for a name that exists. The at() above
        // has established that here, and contains() does so for the optional fields below.
        a.correct = line["correct"].get<bool>();
        const nlohmann::json& seconds = line.at("seconds");
        if (!seconds.is_number())
            return std::nullopt;
        a.seconds = seconds.get<double>();
        // A NaN would slip through both comparisons, so finiteness is tested on its own.
        if (!std::isfinite(a.seconds) || a.seconds < 0 || a.seconds > 1e7)
            return std::nullopt;
        a.misses = static_cast<int>(integer(line.at("misses"), 0, 1'000'000));
        if (line.contains("numeral"))
            a.numeral = text(line["numeral"]);
        if (line.contains("key_name"))
            a.key_name = text(line["key_name"]);
        for (const ChangeFigure& figure : CHANGE_FIGURES)
            if (line.contains(figure.name))
                a.*figure.field =
                    static_cast<int>(integer(line[figure.name], figure.least, figure.most));
        // The schedule may be absent, but one that is present must have all four numbers in range,
        // or the whole answer is refused. The values are given by position and so depend on the
        // order of ItemSchedule's fields.
        if (line.contains("schedule")) {
            const nlohmann::json& s = line["schedule"];
            if (!s.is_object())
                return std::nullopt;
            answer.schedule = ItemSchedule{
                static_cast<int>(integer(s.at("box"), 1, 5)), integer(s.at("due_ms"), 0, LATEST_MS),
                static_cast<int>(integer(s.at("reviews"), 0, std::numeric_limits<int>::max())),
                integer(s.at("last_ms"), 0, LATEST_MS)};
        }
        if (line.contains("schedule_item"))
            answer.schedule_item = text(line["schedule_item"]);
        return answer;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const Refused&) {
        return std::nullopt;
    }
}

// Each non-empty line ends up either in answers or in refused, both in the order of the text, so a
// damaged line costs only itself and its text is kept for the caller.
JournalContents parse_journal(std::string_view text_all) {
    JournalContents contents;
    std::size_t begin = 0;
    while (begin < text_all.size()) {
        std::size_t end = text_all.find('\n', begin);
        // A last line without a newline is still tried; begin then passes the end of the text and
        // the loop stops.
        if (end == std::string_view::npos)
            end = text_all.size();
        const std::string_view line = text_all.substr(begin, end - begin);
        if (!line.empty()) {
            if (auto answer = parse_journal_line(line))
                contents.answers.push_back(std::move(*answer));
            else
                contents.refused.emplace_back(line);
        }
        begin = end + 1;
    }
    return contents;
}
