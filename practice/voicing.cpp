// Voicings and their check: the chord's tones by their role, then the order a rule asks for.
#include "practice/voicing.hpp"

#include "theory/theory.hpp"
#include "theory/voice_leading.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Describes a voicing as a list of tones from the bottom up, then judges played notes against it
// or lays out notes for a hint. roles_of picks the chord's tones out of its type's intervals,
// voicing_order arranges them for a rule, and the public functions work from that list. An empty
// list means the rule has no order for the type, and checks and hints then fall back to the plain
// chord functions. Role's enumerators index both name tables, so the three must keep one order.
enum class Role { Root, Third, Fifth, Sixth, Seventh, Ninth, Thirteenth };

// Polish names of the roles: as a subject ("tercja na dole") and after "zamiast" ("zamiast
// septymy").
constexpr const char* ROLE_NAMES[] = {"pryma",   "tercja", "kwinta",    "seksta",
                                      "septyma", "nona",   "tercdecyma"};
constexpr const char* ROLE_GENITIVES[] = {"prymy",   "tercji", "kwinty",    "seksty",
                                          "septymy", "nony",   "tercdecymy"};

// Semitones above the root, folded into one octave: a ninth is 2, not 14, because tones are
// compared as pitch classes.
struct Tone {
    int interval;
    Role role;
};

bool has(const PracticeChordType& type, int interval) {
    return std::find(type.intervals.begin(), type.intervals.end(), interval) !=
           type.intervals.end();
}

// The tones a voicing is built from, by role; nothing for a type with no third.
struct Roles {
    // In this struct -1 marks a role the type lacks; 0 would be the root's interval.
    int third = -1;
    int fifth = -1;
    int seventh = -1; // or the sixth of a sixth chord, the diminished seventh
    Role seventh_role = Role::Seventh;
    int ninth = -1;
    int thirteenth = -1;
};

std::optional<Roles> roles_of(int type_index) {
    if (type_index < 0 || type_index >= static_cast<int>(PRACTICE_CHORD_TYPES.size()))
        return std::nullopt;
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[static_cast<std::size_t>(type_index)];
    if (type.any_of_optional)
        return std::nullopt; // the altered dominant has no voicing of its own here
    Roles roles;
    // The major third wins when a type has both 4 and 3, which leaves the 3 to be read as a raised
    // ninth further down.
    roles.third = has(type, 4) ? 4 : has(type, 3) ? 3 : -1;
    if (roles.third < 0)
        return std::nullopt;
    // The perfect fifth is preferred, so a 6 or 8 beside a 7 is not taken for the fifth.
    roles.fifth = has(type, 7) ? 7 : has(type, 6) ? 6 : has(type, 8) ? 8 : -1;
    if (has(type, 10))
        roles.seventh = 10;
    else if (has(type, 11))
        roles.seventh = 11;
    else if (std::string(type.suffix) == "dim7")
        roles.seventh = 9;
    else if (has(type, 9)) {
        roles.seventh = 9;
        roles.seventh_role = Role::Sixth;
    }
    roles.ninth = has(type, 2) ? 2 : has(type, 1) ? 1 : (roles.third == 4 && has(type, 3)) ? 3 : -1;
    // Without a 10 or 11 as the seventh, a 9 is already the sixth or diminished seventh. An 8
    // counts as the thirteenth only when it is not serving as the fifth.
    if (roles.seventh == 10 || roles.seventh == 11)
        roles.thirteenth = has(type, 9) ? 9 : has(type, 8) && roles.fifth != 8 ? 8 : -1;
    return roles;
}

bool dominant(const Roles& roles) {
    return roles.third == 4 && roles.seventh == 10;
}

// The tones of the rule from the bottom; empty when the type does not fit it.
std::vector<Tone> voicing_order(int type, VoicingRule rule) {
    const std::optional<Roles> roles = roles_of(type);
    if (!roles || rule == VoicingRule::Any)
        return {};
    std::vector<Tone> close{{0, Role::Root}, {roles->third, Role::Third}};
    if (roles->fifth >= 0)
        close.push_back({roles->fifth, Role::Fifth});
    if (roles->seventh >= 0)
        close.push_back({roles->seventh, roles->seventh_role});
    // False for sixth chords, whose fourth tone has the Sixth role, so they get no shell or
    // rootless voicing.
    const bool seventh = roles->seventh >= 0 && roles->seventh_role == Role::Seventh;
    // A type without a ninth of its own borrows the major ninth.
    const int ninth = roles->ninth >= 0 ? roles->ninth : 2;
    // On a dominant the thirteenth takes the fifth's place, as curricula voice it.
    const Tone upper_fifth =
        dominant(*roles) ? Tone{roles->thirteenth >= 0 ? roles->thirteenth : 9, Role::Thirteenth}
                         : Tone{roles->fifth, Role::Fifth};
    switch (rule) {
    case VoicingRule::Root:
    case VoicingRule::First:
    case VoicingRule::Second:
    case VoicingRule::Third: {
        // Relies on Root to Third directly following Any, giving k from 0 to 3. A triad has three
        // tones, so the third inversion (k = 3) is refused.
        const auto k = static_cast<std::size_t>(static_cast<int>(rule) - 1);
        if (roles->fifth < 0 || k >= close.size())
            return {};
        // With k = 2, 0-4-7-10 becomes 7-10-0-4: the order carries the inversion, not the size of
        // the numbers.
        std::rotate(close.begin(), close.begin() + static_cast<std::ptrdiff_t>(k), close.end());
        return close;
    }
    case VoicingRule::Shell:
        if (!seventh)
            return {};
        return {{0, Role::Root}, {roles->third, Role::Third}, {roles->seventh, Role::Seventh}};
    case VoicingRule::RootlessA:
        if (!seventh || upper_fifth.interval < 0)
            return {};
        // A dominant with no ninth or thirteenth of its own gives 4-9-10-2, a minor seventh chord
        // 3-7-10-2.
        return {{roles->third, Role::Third},
                upper_fifth,
                {roles->seventh, Role::Seventh},
                {ninth, Role::Ninth}};
    case VoicingRule::RootlessB:
        if (!seventh || upper_fifth.interval < 0)
            return {};
        return {{roles->seventh, Role::Seventh},
                {ninth, Role::Ninth},
                {roles->third, Role::Third},
                upper_fifth};
    case VoicingRule::Drop2:
        // Sixth chords pass too, having four tones. The list stays in close order; the check and
        // the hint each account for the lowered voice themselves.
        if (close.size() != 4 || roles->fifth < 0)
            return {};
        return close;
    case VoicingRule::Any:
    case VoicingRule::HandsBassChord:
    case VoicingRule::HandsShellUpper:
        break; // the hands' parts are judged in practice/hands
    }
    return {};
}

std::string other_voicing(const std::string& what) {
    return "dobry akord, inny układ: " + what;
}

const char* role_name(const std::vector<Tone>& tones, int interval, bool genitive) {
    for (const Tone& tone : tones)
        if (tone.interval == interval)
            return genitive ? ROLE_GENITIVES[static_cast<int>(tone.role)]
                            : ROLE_NAMES[static_cast<int>(tone.role)];
    return genitive ? "innego dźwięku" : "inny dźwięk";
}

} // namespace

int voicing_index(const std::string& name) {
    for (std::size_t i = 0; i < VOICING_NAMES.size(); ++i)
        if (name == VOICING_NAMES[i])
            return static_cast<int>(i);
    return -1;
}

// Any fits although its list is empty; the two-hand rules also give an empty list and so do not
// fit here.
bool voicing_fits(int type, VoicingRule rule) {
    return rule == VoicingRule::Any || !voicing_order(type, rule).empty();
}

// Tests go from the tones to doubling to layout, and the later ones rely on the earlier: once the
// pitch classes match and none is doubled, only the placing of the notes is left to judge.
VoicingCheck check_voicing(const PracticeItem& target, VoicingRule rule,
                           const std::set<int>& notes) {
    VoicingCheck check;
    const std::vector<Tone> order = voicing_order(target.type, rule);
    if (order.empty()) {
        check.right = check_answer(target, notes).right;
        return check;
    }
    if (notes.empty())
        return check;
    std::set<int> wanted;
    for (const Tone& tone : order)
        wanted.insert((target.root + tone.interval) % 12);
    std::set<int> played;
    for (int note : notes)
        played.insert(pitch_class(note));
    // Every tone named by its role, the chord's other tones included.
    std::vector<Tone> named = order;
    // Holds a value here, since a non-empty order means roles_of succeeded for this type.
    const std::optional<Roles> roles = roles_of(target.type);
    // role_name returns the first match, so the voicing's own tones, listed first, keep their
    // roles over these additions.
    named.push_back({0, Role::Root});
    if (roles->fifth >= 0)
        named.push_back({roles->fifth, Role::Fifth});
    const auto role_of = [&](int note, bool genitive) {
        return role_name(named, pitch_class(note - target.root), genitive);
    };
    if (played != wanted) {
        // The right chord with a tone the voicing leaves out: the root of a rootless voicing,
        // the fifth of a shell.
        std::set<int> extra;
        std::set_difference(played.begin(), played.end(), wanted.begin(), wanted.end(),
                            std::inserter(extra, extra.begin()));
        // For a C7 shell, wanted is {0, 4, 10}; playing C, E, G and B flat leaves extra {7}, named
        // as the fifth. A missing or foreign tone leaves `why` empty.
        const bool covers =
            std::includes(played.begin(), played.end(), wanted.begin(), wanted.end());
        const std::set<int> chord = practice_pitch_classes(target);
        const bool of_chord = std::includes(chord.begin(), chord.end(), extra.begin(), extra.end());
        if (covers && of_chord) {
            std::string names;
            for (int pc : extra)
                names += std::string(names.empty() ? "" : ", ") + role_of(pc, false);
            check.why = other_voicing(names + " zbędna w układzie " +
                                      VOICING_CAPTIONS[static_cast<int>(rule)]);
        }
        return check;
    }
    // The pitch classes already match, so a different count means one of them sounds in more than
    // one octave.
    if (notes.size() != order.size()) {
        check.why = other_voicing("dźwięk zdublowany");
        return check;
    }
    const int lowest = *notes.begin();
    const int highest = *notes.rbegin();
    const int wanted_lowest = (target.root + order.front().interval) % 12;
    if (rule == VoicingRule::Drop2) {
        if (highest - lowest < 12) {
            check.why = other_voicing("układ skupiony zamiast drop 2");
            return check;
        }
        const std::vector<int> voices(notes.begin(), notes.end());
        // For 55, 60, 64, 70 the raised bass is 67, between 64 and 70, and the upper three span
        // 10. The four indexes exist because drop 2 orders have four tones and the counts match.
        // Any inversion passes, as the lowest tone is not compared with the rule's.
        const int raised = voices[0] + 12;
        // The bass taken back up an octave lands second from the top of a close chord.
        if (raised > voices[2] && raised < voices[3] && voices[3] - voices[1] < 12)
            check.right = true;
        else
            check.why = other_voicing("to nie drop 2 (druga od góry oktawę niżej)");
        return check;
    }
    if (pitch_class(lowest) != wanted_lowest) {
        check.why = other_voicing(std::string(role_of(lowest, false)) + " na dole zamiast " +
                                  role_name(named, order.front().interval, true));
        return check;
    }
    if (rule == VoicingRule::Shell) {
        // A span of 16 allows root, seventh and then a major third an octave up (12 + 4).
        if (highest > SHELL_HIGHEST_NOTE)
            check.why = other_voicing("shell za wysoko (lewa ręka, do C4)");
        else if (highest - lowest > 16)
            check.why = other_voicing("shell za szeroki (1-3-7 albo 1-7-3)");
        else
            check.right = true;
        return check;
    }
    // With the lowest tone fixed and each pitch class sounding once, staying under an octave
    // forces the remaining order, so it needs no test of its own.
    if (highest - lowest >= 12) {
        check.why = other_voicing("nie w układzie skupionym (ponad oktawę)");
        return check;
    }
    check.right = true;
    return check;
}

std::set<int> voicing_pitch_classes(const PracticeItem& target, VoicingRule rule) {
    const std::vector<Tone> order = voicing_order(target.type, rule);
    if (order.empty())
        return practice_pitch_classes(target);
    std::set<int> classes;
    for (const Tone& tone : order)
        classes.insert((target.root + tone.interval) % 12);
    return classes;
}

std::set<int> voicing_hint_notes(const PracticeItem& target, VoicingRule rule, int base_note) {
    const std::vector<Tone> order = voicing_order(target.type, rule);
    if (order.empty())
        return practice_hint_notes(target, base_note);
    std::vector<int> voices;
    // The first note at or above base_note with the right pitch class: from 60, a bottom tone of
    // class 7 gives 67.
    int note = base_note + pitch_class(target.root + order.front().interval - base_note);
    // The seventh lies at most 11 above the root, so the root moves down by octaves until that
    // fits: 60 goes to 48. The keyboard's lowest note stops the descent.
    if (rule == VoicingRule::Shell)
        while (note + 11 > SHELL_HIGHEST_NOTE && note - 12 >= PIANO_LOWEST_NOTE)
            note -= 12;
    voices.push_back(note);
    for (std::size_t k = 1; k < order.size(); ++k) {
        // Shifting by one keeps each voice strictly above the last: from 60, class 4 adds 1 + 3
        // and gives 64.
        note += 1 + pitch_class(target.root + order[k].interval - note - 1);
        voices.push_back(note);
    }
    // Done after the close chord is complete, since each voice is placed from the one before. With
    // 60, 64, 67, 70 the 67 becomes 55, below the starting note, and the returned set puts it
    // first.
    if (rule == VoicingRule::Drop2)
        voices[2] -= 12; // the second from the top, an octave lower
    return {voices.begin(), voices.end()};
}
