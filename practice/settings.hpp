// What the practice mode drills, kept in practice.json: reading it (a missing or wrong value takes
// its default) and writing it atomically. Main thread only.
#pragma once

#include "practice/chords.hpp"
#include "practice/hands.hpp"
#include "practice/voicing.hpp"

#include <string>
#include <vector>

inline constexpr const char* ALL_ROOTS = "wszystkie";
inline constexpr const char* CHORD_DRILL = "akordy";
inline constexpr const char* PROGRESSION_DRILL = "progresje";
inline constexpr const char* INTERNATIONAL_NAMES = "miedzynarodowe";
inline constexpr const char* POLISH_NAMES = "polskie";
inline constexpr const char* SOLFEGE_NAMES = "solmizacja"; // Do Re Mi Fa Sol La Si

// The keys a learner picks for the progression drills (one spelling per tonic and mode): the dur
// keys round the circle of fifths from C-dur, then the moll keys from a-moll.
extern const std::vector<std::string> PRACTICE_LEARNER_KEYS;

inline constexpr int MAX_SESSION_GOAL = 1000;
// The progression drill's tempo, beats a minute; 0 is no tempo.
inline constexpr int MIN_PRACTICE_TEMPO = 30;
inline constexpr int MAX_PRACTICE_TEMPO = 240;

struct PracticeSettings {
    std::vector<std::string> types{"", "m"}; // suffixes of PRACTICE_CHORD_TYPES, in table order
    std::string roots = ALL_ROOTS;           // ALL_ROOTS or one of PRACTICE_KEY_NAMES
    bool inversions = false;
    std::string drill = CHORD_DRILL; // or PROGRESSION_DRILL
    std::string key = "C-dur";       // one of PRACTICE_LEARNER_KEYS
    // Names of PROGRESSIONS, in table order; empty: every one of the key's mode.
    std::vector<std::string> progressions;
    bool cycle = false;                           // the progressions go round the circle of fifths
    std::string note_names = INTERNATIONAL_NAMES; // or POLISH_NAMES, SOLFEGE_NAMES
    int session_goal = 20;                        // answers in a session, 1..1000
    // The ways a chord-drill target is asked (PRACTICE_ASK_WAYS), in table order, at least one.
    std::vector<std::string> ask{"nazwa"};
    bool voice_leading = false; // progressions in any inversion, the voices' movement graded
    int tempo = 0;              // bpm of the progression drill's click, 0 or 30..240
    // The chord drill's voicing, one of VOICING_NAMES; "dowolny" is any voicing on the bass.
    std::string voicing = "dowolny";
    // The highest key of the left hand in the two-hand parts (F3).
    int split = 53;
    friend bool operator==(const PracticeSettings&, const PracticeSettings&) = default;
};

// $HOME/.config/sorvena/practice.json (the folder is created), or ./sorvena_practice.json
// without HOME.
std::string default_practice_settings_path();

// The settings in `path`. No file: the defaults, quietly. A file that is not a JSON object: one
// console line and the defaults. Each key missing, of the wrong type or of an unknown value
// takes its default. Each thing ignored, and why, is added to `problems` (Polish, for the
// window).
PracticeSettings load_practice_settings(const std::string& path,
                                        std::vector<std::string>* problems = nullptr);

// The chord type a name in practice.json stands for: a suffix ("maj7"), an id ("dur") or a
// common alias (M7 Δ7; -7 min7; ø ø7; °7; ° ; + ; min -); -1 for none.
int practice_type_of_name(const std::string& name);
// Writes the settings atomically; false, with a console line, when it could not.
bool save_practice_settings(const std::string& path, const PracticeSettings& settings);

// The root pitch classes the settings drill (all 12, or the key's natural scale).
std::vector<int> practice_roots(const PracticeSettings& settings);
// The items the settings drill.
std::vector<PracticeItem> practice_pool(const PracticeSettings& settings);

// The voicing the chord drill asks for (VoicingRule::Any for a name that is not one).
VoicingRule practice_voicing(const PracticeSettings& settings);
// Whether a type can be asked in the voicing or two-hand part.
bool practice_voicing_fits(int type, VoicingRule rule);

// The ways of settings.ask as indices into PRACTICE_ASK_WAYS.
std::vector<int> practice_ask_ways(const PracticeSettings& settings);

NoteNaming practice_naming(const PracticeSettings& settings);
// The chosen key (C-dur for a name that is not one).
MusicalKey practice_key(const PracticeSettings& settings);
// The progressions drilled in the chosen key: the chosen ones of its mode, in table order; all
// of its mode when none of the chosen ones is.
std::vector<const Progression*> practice_progressions(const PracticeSettings& settings);
