// The history's journal reader on any text: it never crashes, every line is either taken as an
// answer or refused (to be kept aside), every answer taken has its values in range, and an
// answer written back reads the same.
#include "practice/journal.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const JournalContents contents = parse_journal(text);
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        lines += end > begin ? 1 : 0;
        begin = end + 1;
    }
    if (contents.answers.size() + contents.refused.size() != lines)
        std::abort();
    for (const PendingAnswer& answer : contents.answers) {
        const AttemptRecord& a = answer.attempt;
        if (answer.token.empty() || a.kind.empty() || !std::isfinite(a.seconds) || a.seconds < 0 ||
            a.misses < 0)
            std::abort();
        if (answer.schedule &&
            (answer.schedule->box < 1 || answer.schedule->box > 5 || answer.schedule->due_ms < 0 ||
             answer.schedule->last_ms < 0 || answer.schedule->reviews < 0))
            std::abort();
        const std::string line = journal_line(answer);
        if (line.empty() || line.back() != '\n')
            std::abort();
        const auto back = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
        if (!back || !(*back == answer))
            std::abort();
    }
    return 0;
}
