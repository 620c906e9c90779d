// The practice mode's screens: the drill, the settings and the statistics, as draw lists. Main
// thread.
#include "practice/practice_layout.hpp"

#include "theory/theory.hpp"
#include "ui/i18n.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace practice_layout;

// ---------------------------------------------------------------------------------------------
// Drawing

DrawList PracticeMode::render(int keyboard_base_note) const {
    DrawList list;
    if (!active_)
        return list;
    switch (screen_) {
    case Screen::Drill:
        renderDrill(list, keyboard_base_note);
        break;
    case Screen::Settings:
        renderSettings(list);
        break;
    case Screen::Statistics:
        renderStatistics(list);
        break;
    }
    return list;
}

namespace {

// The statistics' left column ends here, clear of the chart's labels at RIGHT.
constexpr float STATISTICS_LEFT_END = RIGHT - 10;

// Puts the pieces on lines of at most `width` pixels, as many to a line as fit, at most `lines`
// lines; a piece that fits on no line alone is cut to fit.
std::vector<std::string> fill_lines(const std::vector<std::string>& pieces, float width,
                                    std::size_t lines, DrawFont font) {
    constexpr const char* GAP = "   ";
    std::vector<std::string> filled;
    std::string line;
    for (const std::string& piece : pieces) {
        const std::string joined = line.empty() ? piece : line + GAP + piece;
        if (text_width(joined, font) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            filled.push_back(line);
            if (filled.size() == lines)
                return filled;
        }
        line = piece;
        while (!line.empty() && text_width(line, font) > width)
            line.pop_back();
    }
    if (!line.empty() && filled.size() < lines)
        filled.push_back(line);
    return filled;
}

// "9.5 s", "-" while nothing is timed.
std::string seconds_text(double seconds) {
    return seconds > 0 ? format_decimal(seconds, 1) + " s" : std::string("-");
}

// Draws a text cut to end before `right` (the text area's edge by default).
void draw_fitted(DrawList& list, DrawColor color, float x, float y, const std::string& text,
                 DrawFont font = DrawFont::Main, float right = 1150) {
    for (const std::string& fitted : fill_lines({text}, right - x, 1, font))
        draw_text(list, color, x, y, fitted, font);
}

} // namespace

std::string PracticeMode::playedName(const std::set<int>& notes) const {
    // A degree only of a key the learner chose: the progression's, or the roots' key.
    if (!progressionDrill() && !parse_key(settings_.roots))
        return name_with_practice_types(notes, spelling());
    const MusicalKey key = degreeKey();
    if (const auto degree = degree_of_notes(key, notes, practice_naming(settings_)))
        return degree->symbol + "  (" + degree->numeral + _(" w ") + key_name(key) + ")";
    return name_with_practice_types(notes, spelling());
}

// The verdict: the answer just given, the attempt held now, or the last one, which stays until
// the next; one given less than RESULT_SHOWN_MS before it stays beside it.
void PracticeMode::renderVerdict(DrawList& list, float right) const {
    std::string verdict = result_;
    bool good = result_right_;
    bool earlier_shown = !previous_result_.empty() && clock_() - result_ms_ < RESULT_SHOWN_MS;
    std::string earlier = previous_result_;
    bool earlier_right = previous_right_;
    if (answered_) {
        verdict = _("DOBRZE! ") + format_decimal(answer_seconds_, 1) + " s" +
                  (misses_ > 0 ? _(AFTER_MISS) : "");
        good = true;
    } else if (!mistake_.empty() && !earHidden()) {
        // A target asked by ear is not explained while held: the screen would answer it.
        if (!result_.empty() && clock_() - result_ms_ < RESULT_SHOWN_MS) {
            earlier = result_;
            earlier_right = result_right_;
            earlier_shown = true;
        }
        verdict = screen_mistake_;
        good = false;
    }
    const ScreenPalette& palette = active_palette();
    if (!verdict.empty())
        draw_fitted(list, good ? palette.right : palette.wrong, LEFT, 112,
                    std::string(good ? palette.right_mark : palette.wrong_mark) + verdict,
                    DrawFont::Main, right);
    if (!summary_.empty())
        draw_fitted(list, active_palette().right, LEFT, 140, summary_, DrawFont::Small, right);
    else if (earlier_shown)
        draw_fitted(list, earlier_right ? palette.right : palette.wrong, LEFT, 140,
                    std::string(earlier_right ? palette.right_mark : palette.wrong_mark) +
                        _("Wcześniej: ") + earlier,
                    DrawFont::Small, right);
}

bool PracticeMode::summaryNoted() const {
    // A progression coming back says so in the note line: that outranks the slowest chords.
    return !summary_.empty() && !(progressionDrill() && comeback_);
}

// The drill's note line: the session's summary, a history or settings problem, the fresh start,
// or the progression with its chord in brackets; then the hint.
std::string PracticeMode::drillNote(const std::string& history) const {
    std::string note;
    if (summaryNoted()) {
        note = summary_slowest_;
    } else if (!history.empty()) {
        note = history;
    } else if (!settings_problems_.empty()) {
        note = settingsProblemsNote();
    } else if (!reset_line_.empty()) {
        note = reset_line_;
    } else if (progressionDrill() && !chords_.empty()) {
        // The whole progression, the chord to play in brackets; one come back for its slow
        // changes says so first.
        if (comeback_)
            note = comeback_text_ + "   ";
        note += std::string(progressions_[progression_index_]->name) + ", " + key_name(key_) + ":";
        for (std::size_t i = 0; i < chords_.size(); ++i) {
            const bool current = i == step_ && !answered_;
            note.append(current ? "  [" : "  ").append(chords_[i].symbol);
            if (current)
                note.append("]");
        }
        if (settings_.cycle)
            note += _("   (cykl kwintowy)");
        note += "   ";
    }
    if (hint_ && !answered_ && summary_.empty())
        note += _("Podpowiedź: klawisze akordu są podświetlone");
    return note;
}

std::string PracticeMode::earTargetLine() const {
    const NoteSpelling notes_spelling = spelling();
    const std::string root = note_name(practice_chord_tones(*target_, notes_spelling.key).front(),
                                       notes_spelling.naming);
    switch (target_->ask) {
    case ASK_EAR_ROOT:
        return _("ZAGRAJ: akord ze słuchu, pryma ") + root + _(" (Spacja: jeszcze raz)");
    case ASK_EAR_QUALITY:
        return _("ZAGRAJ: jaki to akord na ") + root + _("? Zagraj go (Spacja: jeszcze raz)");
    case ASK_EAR_CADENCE:
        return _("ZAGRAJ: akord ze słuchu w ") + key_name(cadenceKey()) +
               _(" (Spacja: kadencja i akord)");
    default:
        return _("ZAGRAJ: akord ze słuchu (Spacja: jeszcze raz)");
    }
}

namespace {

// The qualities as a teacher names them, in PRACTICE_CHORD_TYPES order.
constexpr const char* QUALITY_NAMES[] = {
    N_("dur"),
    N_("moll"),
    N_("zmniejszony"),
    N_("zwiększony"),
    N_("sus4"),
    N_("sus2"),
    N_("septymowy"),
    N_("wielki septymowy"),
    N_("molowy septymowy"),
    N_("zmniejszony septymowy"),
    N_("półzmniejszony"),
    N_("sekstowy"),
    N_("molowy sekstowy"),
    N_("z noną (add9)"),
    N_("nonowy"),
    N_("wielki nonowy"),
    N_("molowy nonowy"),
    N_("septymowy sus4"),
    N_("molowy z wielką septymą"),
    N_("septymowy z małą noną"),
    N_("septymowy ze zwiększoną noną"),
    N_("septymowy zwiększony"),
    N_("septymowy z obniżoną kwintą"),
    N_("septymowy ze zwiększoną undecymą"),
    N_("septymowy z małą tercdecymą"),
    N_("alterowany"),
    N_("septymowy z małą noną i tercdecymą"),
    N_("septymowy ze zwiększoną noną i kwintą"),
    N_("tercdecymowy"),
    N_("tercdecymowy z małą noną"),
    N_("tercdecymowy ze zwiększoną undecymą"),
    N_("wielki septymowy z #11"),
    N_("wielki tercdecymowy"),
    N_("sekstowy z noną (6/9)"),
    N_("molowy sekstowy z noną"),
    N_("molowy undecymowy"),
    N_("molowy tercdecymowy"),
    N_("nonowy sus4"),
    N_("undecymowy"),
    N_("z undecymą (add11)"),
    N_("molowy z noną (madd9)"),
    N_("zmniejszony z wielką septymą"),
    N_("kwintowy (power chord)"),
};
static_assert(std::size(QUALITY_NAMES) == PRACTICE_CHORD_TYPES.size());

} // namespace

std::string PracticeMode::targetLineWithVoicing() const {
    // The voicing asked follows the symbol on the screen; the console line keeps its format.
    if (askedVoicing() == VoicingRule::Any)
        return target_line_;
    return target_line_ + "   " + VOICING_CAPTIONS[static_cast<int>(askedVoicing())];
}

std::string PracticeMode::qualityChoices() const {
    // The qualities drilled now are the choices.
    std::string choices;
    for (const std::string& suffix : settings_.types)
        if (const int t = practice_type_index(suffix); t >= 0)
            choices += (choices.empty() ? "" : " / ") + std::string(_(QUALITY_NAMES[t]));
    return _("Jakość: ") + choices + _("   (dowolny układ na tej prymie)");
}

void PracticeMode::renderDrill(DrawList& list, int keyboard_base_note) const {
    // A target asked in notes leaves the staff's place to it (the caller draws the staff).
    const float right = staffTarget(keyboard_base_note) ? PRACTICE_STAFF_LEFT : 1150;
    if (target_ && symbolHidden())
        draw_fitted(list, GOLD, LEFT, 48,
                    target_->ask == ASK_NOTES ? _("ZAGRAJ: akord z pięciolinii") : earTargetLine(),
                    DrawFont::Main, right);
    else if (target_)
        draw_text(list, GOLD, LEFT, 48, targetLineWithVoicing());
    else
        draw_text(list, GOLD, LEFT, 48, _("Brak akordów do ćwiczenia (Tab: ustawienia)"));
    if (target_ && repeat_ && !progressionDrill())
        draw_fitted(list, active_palette().wrong, RIGHT, 52,
                    _("Powtórka: ten akord był zagrany z błędem"), DrawFont::Small, right);
    // The last change's voice leading and timing, until the next change.
    if (progressionDrill() && !change_text_.empty())
        draw_fitted(list, SECONDARY, CHANGE_TEXT_LEFT, 52, change_text_, DrawFont::Small);
    // What is played while keys are down; with every key up, nothing is.
    const std::set<int>& notes = collector_.attempt().empty() || collector_.ignoring()
                                     ? collector_.held()
                                     : collector_.attempt();
    if (earHidden()) {
        // What is held is not named: the name would tell how near the target it is.
        if (target_->ask == ASK_EAR_QUALITY)
            draw_fitted(list, SECONDARY, LEFT, 84, qualityChoices(), DrawFont::Small, right);
    } else if (!collector_.held().empty() && !notes.empty()) {
        draw_fitted(list, SECONDARY, LEFT, 80, _("Grasz: ") + playedName(notes), DrawFont::Main,
                    right);
    }
    renderVerdict(list, right);
    const std::string history = db_ ? db_->notice() : std::string();
    const std::string note = drillNote(history);
    if (!note.empty())
        draw_fitted(list,
                    (settings_problems_.empty() && history.empty()) || summaryNoted()
                        ? SECONDARY
                        : active_palette().wrong,
                    LEFT, 160, note, DrawFont::Small, right);
    draw_text(list, SECONDARY, LEFT, 180,
              _("Odpowiedzi: ") + std::to_string(counts_.answers) + _("  Dobrze: ") +
                  std::to_string(counts_.correct) + _("  Seria: ") +
                  std::to_string(counts_.streak) + _("   Sesja: ") +
                  std::to_string(session_.answers) + _(" z ") +
                  std::to_string(std::max(settings_.session_goal, 1)),
              DrawFont::Small);
    // Beside the staff the shorter name, moved left to keep the octave readable.
    draw_fitted(list, SECONDARY, right < 1150 ? 680 : 720, 180,
                std::string(right < 1150 ? _("Klawiatura: ") : _("Klawiatura komputera: ")) +
                    get_note_name(keyboard_base_note) + "–" +
                    get_note_name(keyboard_base_note + 23),
                DrawFont::Small, right);
    // Beside the staff (whose low ledger lines may reach this line), the shorter help.
    draw_text(list, DIM, LEFT, 201,
              right < 1150 ? _("Akord: trzymaj bas i dogrywaj resztę.  Spacja: posłuchaj  "
                               "Tab: ustawienia")
                           : _("Akord: trzymaj bas i dogrywaj resztę; wszystko puszczone = nowa "
                               "próba.  Spacja: posłuchaj  Tab: ustawienia"),
              DrawFont::Small);
}

void PracticeMode::renderSettings(DrawList& list) const {
    draw_text(list, SECONDARY, LEFT, 48,
              _("USTAWIENIA ĆWICZEŃ   Góra/Dół: wybór  Lewo/Prawo: zmiana  Enter: przełącz  "
                "Tab: statystyki"),
              DrawFont::Small);
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[type_cursor_];
    const bool chosen = std::find(settings_.types.begin(), settings_.types.end(), type.suffix) !=
                        settings_.types.end();
    const Progression& progression = PROGRESSIONS[progression_cursor_];
    const std::vector<std::string>& progressions = settings_.progressions;
    const bool drilled = progressions.empty() || std::find(progressions.begin(), progressions.end(),
                                                           progression.name) != progressions.end();
    const std::string lines[10] = {
        std::string(_("Typ akordu: < ")) + type.id + " >  " +
            (chosen ? _("ćwiczony") : _("pominięty")),
        _("Podstawy: < ") + settings_.roots + " >",
        std::string(_("Przewroty: ")) + (settings_.inversions ? _("tak") : _("nie")),
        _("Ćwiczenie: < ") + settings_.drill + " >",
        _("Tonacja: < ") + settings_.key + " >",
        _("Progresja: < ") + std::string(progression.name) + " >  " +
            (drilled ? _("tak") : _("nie")),
        std::string(_("Cykl kwintowy: ")) + (settings_.cycle ? _("tak") : _("nie")),
        std::string(_("Nazwy nut: < ")) +
            (settings_.note_names == POLISH_NAMES    ? _("polskie")
             : settings_.note_names == SOLFEGE_NAMES ? _("solmizacja")
                                                     : _("międzynarodowe")) +
            " >",
        std::string(_("Prowadzenie głosów: ")) + (settings_.voice_leading ? _("tak") : _("nie")),
        _("Tempo: < ") +
            (settings_.tempo > 0 ? std::to_string(settings_.tempo) + _(" na minutę")
                                 : _("bez tempa")) +
            " >",
    };
    std::string reset = _("Zacznij od nowa (Enter)");
    if (confirm_reset_)
        reset = _("Na pewno? Enter: tak, inny klawisz: nie");
    const char* way = PRACTICE_ASK_WAYS[ask_cursor_];
    const bool asked =
        std::find(settings_.ask.begin(), settings_.ask.end(), way) != settings_.ask.end();
    const std::string ask = std::string(_("Pytanie: < ")) + _(PRACTICE_ASK_CAPTIONS[ask_cursor_]) +
                            " >  " + (asked ? _("tak") : _("nie"));
    const std::string session =
        _("Sesja: < ") + answers_text(std::max(settings_.session_goal, 1)) + " >";
    const int voicing = std::max(voicing_index(settings_.voicing), 0);
    const std::string voicing_line = std::string(_("Układ: < ")) + VOICING_NAMES[voicing] + " >";
    const std::string texts[SETTINGS_LINES] = {lines[0], lines[1], lines[2], lines[3],    lines[4],
                                               lines[5], lines[6], lines[7], lines[8],    lines[9],
                                               ask,      reset,    session,  voicing_line};
    // Only the lines of the drill chosen, in two columns: three lines 32 apart, more closer.
    const std::span<const int> shown =
        progressionDrill() ? drill_lines(true) : std::span<const int>(CHORD_DRILL_SHOWN);
    const std::size_t per_column =
        progressionDrill() ? PROGRESSION_DRILL_LEFT_LINES : CHORD_DRILL_LEFT_LINES;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool left = i < per_column;
        const std::size_t in_column = left ? per_column : shown.size() - per_column;
        const float spacing = in_column > 3 ? 28.0f : 32.0f;
        // The chord drill's left column starts higher to keep room for its two small lines.
        const float top = left && !progressionDrill() ? 68.0f : 72.0f;
        const float y = top + spacing * static_cast<float>(left ? i : i - per_column);
        const int line = shown[i];
        const DrawColor color =
            line == settings_line_ ? (line == RESET_LINE && confirm_reset_ ? active_palette().wrong
                                                                           : active_palette().right)
                                   : WHITE;
        draw_text(list, color, left ? LEFT : RIGHT, y, texts[line]);
    }
    if (progressionDrill()) {
        // Below the four lines: the progressions and the key on one line.
        std::string chosen_names = _("Ćwiczone progresje:");
        for (const Progression* p : practice_progressions(settings_))
            chosen_names += std::string(" ") + std::string(p->name);
        chosen_names += _(", w tonacji ") + key_name(practice_key(settings_)) +
                        (settings_.cycle ? _(", potem dookoła koła kwintowego") : "");
        draw_fitted(list, SECONDARY, LEFT, 196, chosen_names, DrawFont::Small, RIGHT - 10);
    } else {
        std::string types = _("Ćwiczone typy:");
        for (const std::string& suffix : settings_.types)
            if (const int t = practice_type_index(suffix); t >= 0)
                types += std::string(" ") + PRACTICE_CHORD_TYPES[t].id;
        // Below the left column's four lines.
        draw_fitted(list, SECONDARY, LEFT, 180, types, DrawFont::Small, RIGHT - 10);
        draw_text(list, SECONDARY, LEFT, 200,
                  _("Akordów w zestawie: ") + std::to_string(scheduler_.pool().size()),
                  DrawFont::Small);
    }
}

void PracticeMode::renderStatistics(DrawList& list) const {
    const float width = STATISTICS_LEFT_END - LEFT;
    if (!stats_ready_) {
        draw_text(list, SECONDARY, LEFT, 48, _("Wczytywanie statystyk...  Tab: ćwiczenia"),
                  DrawFont::Small);
        return;
    }
    if (progressionDrill()) {
        draw_text(list, SECONDARY, LEFT, 48,
                  _("STATYSTYKI PROGRESJI (") + answers_text(progression_stats_.answers) +
                      _(")  Tab: ćwiczenia"),
                  DrawFont::Small);
        // Per progression: its median change, accuracy, and as many of its two slowest keys as
        // the column holds.
        float y = 72;
        for (const ProgressionStats& progression : progression_stats_.progressions) {
            const GroupStats& all = progression.overall;
            std::string line =
                all.name + ": " + seconds_text(all.median_seconds) + ", " + percent(all.accuracy);
            // The share of changes at the least movement, and the median offset at each tempo.
            for (const LeastMovementStats& voices : progression_stats_.voice_leading)
                if (voices.progression == all.name)
                    line += _("  najmniej: ") + percent(voices.share);
            for (const TempoOffsetStats& tempo : progression_stats_.tempo)
                if (tempo.progression == all.name)
                    line += "  " + std::to_string(tempo.bpm) + "/min: " +
                            format_offset(static_cast<int>(std::lround(tempo.median_offset_ms)));
            std::string slowest;
            for (std::size_t k = 0; k < progression.keys.size() && k < 2; ++k) {
                const std::string longer = slowest + (k == 0 ? _("  najwolniej: ") : ", ") +
                                           progression.keys[k].name + " " +
                                           seconds_text(progression.keys[k].median_seconds);
                if (text_width(line + longer, DrawFont::Small) > width)
                    break;
                slowest = longer;
            }
            for (const std::string& fitted :
                 fill_lines({line + slowest}, width, 1, DrawFont::Small))
                draw_text(list, WHITE, LEFT, y, fitted, DrawFont::Small);
            y += 22;
        }
        if (progression_stats_.progressions.empty())
            draw_text(list, WHITE, LEFT, y, _("Brak odpowiedzi"), DrawFont::Small);
        renderChart(list, progression_stats_.days, _("mediana zmian"));
        return;
    }
    draw_text(list, SECONDARY, LEFT, 48,
              _("STATYSTYKI (") + answers_text(stats_.answers) + _(")  Tab: ćwiczenia"),
              DrawFont::Small);
    // Left: the types, as many to a line as fit, then the weakest items.
    std::vector<std::string> types;
    for (const GroupStats& type : stats_.types)
        types.push_back(type.name + " " + percent(type.accuracy) + " " +
                        seconds_text(type.median_seconds));
    float y = 70;
    for (const std::string& line : fill_lines(types, width, 4, DrawFont::Small)) {
        draw_text(list, WHITE, LEFT, y, line, DrawFont::Small);
        y += 20;
    }
    if (stats_.types.empty())
        draw_text(list, WHITE, LEFT, y, _("Brak odpowiedzi"), DrawFont::Small);
    if (!stats_.weakest.empty())
        draw_text(list, active_palette().wrong, LEFT, 154, _("Najsłabsze:"), DrawFont::Small);
    std::vector<std::string> weakest;
    for (const GroupStats& item : stats_.weakest)
        weakest.push_back(item.name + " " + percent(item.accuracy) + " " +
                          seconds_text(item.median_seconds));
    y = 174;
    for (const std::string& line : fill_lines(weakest, width, 2, DrawFont::Small)) {
        draw_text(list, SECONDARY, LEFT, y, line, DrawFont::Small);
        y += 22;
    }
    renderChart(list, stats_.days, _("mediana czasu"));
}

void PracticeMode::renderChart(DrawList& list, const std::vector<DayStats>& days,
                               const std::string& what) const {
    // Right: the last 30 days, accuracy as bars and the median time as a line.
    // Labels: the title above, "100%" and "0" left of the axis, the days below, none on the
    // chart.
    constexpr float X0 = 650, X1 = 1140, TOP = 72, BOTTOM = 200;
    const float slot = (X1 - X0) / STATISTICS_DAYS;
    double slowest = 0;
    for (const DayStats& day : days)
        slowest = std::max(slowest, day.median_seconds);
    for (const std::string& title :
         fill_lines({_("Trafność (słupki), ") + what + _(" (linia, do ") +
                     format_decimal(slowest, 1) + " s)"},
                    1150 - RIGHT, 1, DrawFont::Small))
        draw_text(list, SECONDARY, RIGHT, 48, title, DrawFont::Small);
    draw_text(list, DIM, X0 + 4, BOTTOM + 1, _("ostatnie 30 dni"), DrawFont::Small);
    draw_line(list, AXIS, X0, TOP, X0, BOTTOM);
    draw_line(list, AXIS, X0, BOTTOM, X1, BOTTOM);
    draw_line(list, AXIS, X0 - 4, TOP, X0, TOP);
    draw_text(list, DIM, 600, TOP, "100%", DrawFont::Small);
    draw_text(list, DIM, 630, BOTTOM - FONT_HEIGHT[static_cast<int>(DrawFont::Small)], "0",
              DrawFont::Small);
    std::optional<std::pair<float, float>> previous;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayStats& day = days[i];
        if (day.attempts == 0)
            continue;
        const float x = X0 + slot * static_cast<float>(i);
        const float height = static_cast<float>(day.accuracy) * (BOTTOM - TOP);
        draw_fill_rect(list, active_palette().right, x + 2, BOTTOM - height, slot - 4, height);
        const float point_y =
            BOTTOM -
            static_cast<float>(slowest > 0 ? day.median_seconds / slowest : 0) * (BOTTOM - TOP);
        const std::pair<float, float> point{x + slot / 2, point_y};
        if (previous)
            draw_line(list, GOLD, previous->first, previous->second, point.first, point.second);
        else
            draw_fill_rect(list, GOLD, point.first - 1, point.second - 1, 3, 3);
        previous = point;
    }
}
