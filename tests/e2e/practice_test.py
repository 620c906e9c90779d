"""The practice mode of the real program as a learner meets it: F2 or the Ćwiczenia button opens a
chord drill, the target comes on the console, a chord played on the computer keyboard or on a JACK
MIDI keyboard answers it, a wrong chord is explained and lights the target's keys as a hint, and
every answer is kept in progress.db across a restart.

Usage: practice_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard program
of the tests (CTest sets it).
"""

import contextlib
import datetime
import glob
import os
import re
import shutil
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from main_screen_test import (BLACK_LIT, BLACK_UNLIT, KEYS, WHITE_LIT, WHITE_UNLIT,  # noqa: E402
                              first_frame)
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

WHITE_HINT = (120, 170, 255)
BLACK_HINT = (52, 101, 200)
# Top-left pixel of the frame the Ćwiczenia button wears while the practice mode is open, and
# a point inside the button to click.
PRACTICE_FRAME = (928, 8)
PRACTICE_BUTTON = (985, 27)
FRAME_COLOUR = (255, 255, 255)
MAIN_BACKGROUND = harness.MAIN_BACKGROUND

PITCH_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
# Semitones above the root of the two chord types a new learner drills.
TRIADS = {"": (0, 4, 7), "m": (0, 3, 7)}
TYPE_IDS = {"": "dur", "m": "m"}
# The computer keyboard's two octaves from its base note, C4 (60) at start.
COMPUTER_KEYS = "z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u".split()
BASE_NOTE = 60

TARGET_LINE = re.compile(r"^\[Cwiczenia\] ZAGRAJ: (\S+)$", re.M)
RIGHT_LINE = re.compile(r"^\[Cwiczenia\] DOBRZE: (\S+) (\d+\.\d) s$", re.M)
MISS_LINE = re.compile(r"^\[Cwiczenia\] Blad: .*$", re.M)
UTC_TIME = "%Y-%m-%dT%H:%M:%SZ"


LETTER_PCS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
LETTERS = "CDEFGAB"


def parse_root(symbol):
    """'Ebm' -> ('E', -1, 'm'): the root's letter, its alteration, and the rest of the symbol."""
    letter, rest = symbol[0], symbol[1:]
    alter = 0
    while rest[:1] in ("#", "b") and not rest.startswith("b5"):
        alter += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return letter, alter, rest


def parse_symbol(symbol):
    """'C#m' or 'Dbm' -> (1, 'm'): the root's pitch class and the suffix of a root-position
    triad."""
    letter, alter, suffix = parse_root(symbol)
    if letter not in LETTER_PCS or suffix not in TRIADS:
        raise AssertionError("not a root-position major or minor triad: %r" % symbol)
    return (LETTER_PCS[letter] + alter) % 12, suffix


def third_name(symbol, semitones):
    """The third of the symbol's root that lies `semitones` above it, spelled on its letter."""
    letter, alter, _ = parse_root(symbol)
    third = LETTERS[(LETTERS.index(letter) + 2) % 7]
    root_pc = LETTER_PCS[letter] + alter
    shift = (root_pc + semitones - LETTER_PCS[third] + 6) % 12 - 6
    return third + ("#" * shift if shift > 0 else "b" * -shift)


def voicing(symbol, base=BASE_NOTE):
    """The triad in root position, its root in the octave from base: what the hint shows too."""
    root, suffix = parse_symbol(symbol)
    return [base + root + step for step in TRIADS[suffix]]


def wrong_third(symbol, base=BASE_NOTE):
    """The right root and fifth with the other quality's third; returns (notes, missing, extra)."""
    root, suffix = parse_symbol(symbol)
    right, wrong = (4, 3) if suffix == "" else (3, 4)
    notes = [base + root, base + root + wrong, base + root + 7]
    # The wrong third lies outside the chord: a white key is named by its letter (E, not Fb).
    extra = PITCH_NAMES[(root + wrong) % 12]
    if "#" in extra:
        extra = third_name(symbol, wrong)
    return notes, third_name(symbol, right), extra


def computer_keys(notes):
    return [COMPUTER_KEYS[n - BASE_NOTE] for n in notes]


def item_id(symbol):
    root, suffix = parse_symbol(symbol)
    return "%s:%s:0" % (PITCH_NAMES[root], TYPE_IDS[suffix])


def piano_mismatches(shot, lit=(), hint=()):
    """Keys whose colour is not what the lit notes (green) and hint notes (blue) imply."""
    wrong = []
    for note, (x, y, white) in sorted(KEYS.items()):
        if note in lit:
            want = WHITE_LIT if white else BLACK_LIT
        elif note in hint:
            want = WHITE_HINT if white else BLACK_HINT
        else:
            want = WHITE_UNLIT if white else BLACK_UNLIT
        got = shot.pixel(x, y)
        if got != want:
            wrong.append("note %d at %d,%d is %s, expected %s" % (note, x, y, got, want))
    return wrong


def practice_open(shot):
    return shot.pixel(*PRACTICE_FRAME) == FRAME_COLOUR


def read_only(db_path):
    """A read-only connection, closed on leaving the with block; safe while the program runs,
    since the database is in WAL mode."""
    return contextlib.closing(sqlite3.connect("file:%s?mode=ro" % db_path, uri=True, timeout=10))


def attempts(db_path):
    """Every row of the history, oldest first."""
    with read_only(db_path) as db:
        db.row_factory = sqlite3.Row
        return [dict(row) for row in db.execute(
            "SELECT at, kind, item, target, correct, seconds, misses FROM attempts ORDER BY id")]


def wait_attempts(db_path, count):
    """The history once it holds `count` rows: the program writes each answer on a thread of its
    own just after showing it."""
    def enough():
        rows = attempts(db_path)
        return rows if len(rows) >= count else None
    return harness.wait_for(enough, what="%d rows in the history" % count)


def journal_mode(db_path):
    with read_only(db_path) as db:
        return db.execute("PRAGMA journal_mode").fetchone()[0]


class Drill:
    """The console side of one running program in the practice mode."""

    def __init__(self, test, prog):
        self.test = test
        self.prog = prog

    def targets(self):
        return TARGET_LINE.findall(self.prog.stdout())

    def rights(self):
        return RIGHT_LINE.findall(self.prog.stdout())

    def misses(self):
        return MISS_LINE.findall(self.prog.stdout())

    def wait_count(self, lines, count, what):
        """Waits until lines() has `count` entries and returns the last one."""
        try:
            return harness.wait_for(lambda: len(lines()) >= count and lines()[count - 1],
                                    what=what)
        except AssertionError as failure:
            self.test.fail("%s\n%s" % (failure, self.prog.console()))

    def wait_target(self, count):
        return self.wait_count(self.targets, count, "target %d on the console" % count)

    def wait_miss(self):
        return self.wait_count(self.misses, 1, "the miss on the console")

    def wait_right(self, count, symbol):
        name, seconds = self.wait_count(self.rights, count, "right answer %d" % count)
        self.test.assertEqual(name, symbol, self.prog.console())
        return float(seconds)

    def wait_piano(self, lit=(), hint=(), what="the piano"):
        return self.wait_piano_any([(lit, hint)], what)

    def wait_piano_any(self, choices, what):
        """Waits until the piano shows one of the (lit, hint) pairs."""
        def shows(shot):
            return any(not piano_mismatches(shot, lit, hint) for lit, hint in choices)
        try:
            return self.prog.wait_shot(shows, what=what)
        except AssertionError as failure:
            self.prog.assert_running()
            wrong = piano_mismatches(self.prog.screenshot(), *choices[0])
            self.test.fail("%s\n%s\n%s" % (failure, "\n".join(wrong), self.prog.console()))


def default_history(session):
    """The environment that puts the data folder at its default place under the session's HOME
    (named, so that a machine's own XDG_DATA_HOME stays out of it), and the history's path."""
    data_home = os.path.join(session.home, ".local", "share")
    return {"XDG_DATA_HOME": data_home}, os.path.join(data_home, "sorvena", "progress.db")


def start_drill(test, session, env):
    """The program started and drawn, with a Drill that watches it."""
    prog = session.start(env=env)
    first_frame(prog)
    return prog, Drill(test, prog)


class PracticeTest(unittest.TestCase):
    def check_row(self, row, symbol, correct, misses, printed_seconds, started):
        self.assertEqual(row["kind"], "akord")
        self.assertEqual(row["target"], symbol)
        self.assertEqual(row["item"], item_id(symbol))
        self.assertEqual(row["correct"], correct)
        self.assertEqual(row["misses"], misses)
        self.assertGreater(row["seconds"], 0)
        # The console shows the stored time rounded to a tenth.
        self.assertAlmostEqual(row["seconds"], printed_seconds, delta=0.051)
        at = datetime.datetime.strptime(row["at"], UTC_TIME).replace(tzinfo=datetime.timezone.utc)
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertTrue(started - datetime.timedelta(seconds=2) <= at <= now, row["at"])

    def test_drill_on_the_computer_keyboard_kept_across_a_restart(self):
        started = datetime.datetime.now(datetime.timezone.utc)
        with harness.Session() as session:
            env, db_path = default_history(session)
            prog, drill = start_drill(self, session, env)

            prog.key("F2")
            prog.wait_shot(practice_open, what="the Ćwiczenia button framed after F2")
            first = drill.wait_target(1)

            # Space plays the target in the hint's voicing: its keys light while it sounds, then
            # go dark, and it is no answer.
            prog.key("space")
            drill.wait_piano(lit=voicing(first), what="the target %s heard" % first)
            drill.wait_piano(what="the piano dark after the target was heard")
            self.assertEqual(drill.rights() + drill.misses(), [], prog.console())

            # A right answer, all keys held: they light green and the answer is stored.
            chord = voicing(first)
            prog.keydown(*computer_keys(chord))
            seconds = drill.wait_right(1, first)
            drill.wait_piano(lit=chord, what="the held chord %s lit" % first)
            rows = wait_attempts(db_path, 1)
            self.assertEqual(journal_mode(db_path), "wal")
            self.assertEqual(len(rows), 1, rows)
            self.check_row(rows[0], first, 1, 0, seconds, started)
            self.assertEqual(drill.misses(), [])
            # Letting go brings the next target, never the same chord twice in a row.
            prog.keyup(*computer_keys(chord))
            second = drill.wait_target(2)
            self.assertNotEqual(second, first)
            # Dark, or already the new target's hint if the machine took 8 s to look.
            hint = voicing(second)
            drill.wait_piano_any([((), ()), ((), hint)], "the piano dark after the release")

            # The right root and fifth with the wrong third: explained once all keys are up, and
            # then the target's keys light in the hint colour.
            notes, missing, extra = wrong_third(second)
            prog.keydown(*computer_keys(notes))
            prog.keyup(*computer_keys(notes))
            miss = drill.wait_miss()
            self.assertEqual(miss, "[Cwiczenia] Blad: %s Brakuje: %s  Zbedne: %s"
                             % (second, missing, extra))
            chord = voicing(second)
            drill.wait_piano(hint=chord, what="the hint for %s" % second)
            self.assertEqual(len(drill.targets()), 2, "a miss must not change the target")

            # Built as a laptop keyboard allows: the root held, the other notes tapped.
            keys = computer_keys(chord)
            prog.keydown(keys[0])
            prog.key(*keys[1:])
            seconds = drill.wait_right(2, second)
            prog.keyup(keys[0])
            drill.wait_target(3)
            self.check_row(wait_attempts(db_path, 2)[1], second, 0, 1, seconds, started)

            # Escape leaves the drill for the main screen; F2 comes back with a fresh target.
            prog.key("Escape")
            prog.wait_shot(lambda s: not practice_open(s) and s.pixel(2, 2) == MAIN_BACKGROUND,
                           what="the main screen after Escape")
            prog.key("F2")
            prog.wait_shot(practice_open, what="the drill again after F2")
            drill.wait_target(4)
            self.assertEqual(len(drill.rights()), 2)

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            before = attempts(db_path)
            self.assertEqual([r["target"] for r in before], [first, second])

            # A second run with the same HOME finds the history and adds to it.
            prog, drill = start_drill(self, session, env)
            prog.key("F2")
            target = drill.wait_target(1)
            chord = voicing(target)
            prog.keydown(*computer_keys(chord))
            seconds = drill.wait_right(1, target)
            prog.keyup(*computer_keys(chord))
            drill.wait_target(2)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            after = attempts(db_path)
            self.assertEqual(after[:2], before)
            self.assertEqual(len(after), 3, after)
            self.check_row(after[2], target, 1, 0, seconds, started)

    def test_answers_wait_while_another_program_locks_the_history(self):
        with harness.Session() as session:
            env, db_path = default_history(session)
            prog, drill = start_drill(self, session, env)
            prog.key("F2")
            given = [drill.wait_target(1)]
            chord = voicing(given[0])
            prog.keydown(*computer_keys(chord))
            drill.wait_right(1, given[0])
            prog.keyup(*computer_keys(chord))
            wait_attempts(db_path, 1)

            # Another program takes the write lock and keeps it: the drill goes on, the answers
            # wait, and the window says so in red on the right of the counts line.
            lock = sqlite3.connect(db_path, timeout=10, isolation_level=None)
            lock.execute("BEGIN EXCLUSIVE")
            for count in (2, 3):
                given.append(drill.wait_target(count))
                chord = voicing(given[-1])
                prog.keydown(*computer_keys(chord))
                drill.wait_right(count, given[-1])
                prog.keyup(*computer_keys(chord))
            drill.wait_target(4)
            harness.wait_for(lambda: "baza zablokowana przez inny program" in prog.stderr(),
                             what="the console line about the locked history")

            def notice_shown(shot):
                return any(r > 180 and g < 120 and b < 110
                           for x in range(600, 1000, 2) for y in range(172, 190)
                           for r, g, b in [shot.pixel(x, y)])
            prog.wait_shot(notice_shown, what="the red line of answers waiting")
            self.assertEqual(len(attempts(db_path)), 1)

            lock.execute("COMMIT")
            lock.close()
            rows = wait_attempts(db_path, 3)
            self.assertEqual([r["target"] for r in rows], given)
            prog.wait_shot(lambda shot: not notice_shown(shot), what="the red line gone")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertEqual(glob.glob(db_path + ".oczekujace*"), [])

    def test_drill_answered_from_a_jack_keyboard(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")
        started = datetime.datetime.now(datetime.timezone.utc)
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            data_home = os.path.join(session.dir, "data")
            db_path = os.path.join(data_home, "sorvena", "progress.db")
            prog = session.start(env={"XDG_DATA_HOME": data_home})
            try:
                prog.wait_stdout("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT)
            except AssertionError as failure:
                self.fail("%s\n%s" % (failure, prog.console()))
            first_frame(prog)
            drill = Drill(self, prog)

            prog.click(*PRACTICE_BUTTON)
            prog.wait_shot(practice_open, what="the Ćwiczenia button framed after its click")
            target = drill.wait_target(1)
            root, suffix = parse_symbol(target)

            # The chord in its first inversion: the right notes over the wrong bass.
            bass = 48 + (root + TRIADS[suffix][1]) % 12
            inverted = [bass] + sorted(n if n > bass else n + 12 for n in
                                       (48 + root, 48 + (root + TRIADS[suffix][2]) % 12))
            for note in inverted:
                keys.send("on %d 90" % note)
            for note in inverted:
                keys.send("off %d" % note)
            miss = drill.wait_miss()
            self.assertEqual(miss, "[Cwiczenia] Blad: %s Bas: %s zamiast %s"
                             % (target, third_name(target, TRIADS[suffix][1]),
                                target[:len(target) - len(suffix)]))

            # The right notes from the top down with an extra note last, as one burst from the
            # keyboard: judged once settled, so the late extra note makes it wrong.
            extra_chord = list(reversed(voicing(target, base=48))) + [48 + root + 8]
            for note in extra_chord:
                keys.send("on %d 90" % note)
            for note in extra_chord:
                keys.send("off %d" % note)
            miss = drill.wait_count(drill.misses, 2, "the second miss on the console")
            self.assertTrue(miss.startswith("[Cwiczenia] Blad: %s Zbedne: " % target), miss)
            self.assertNotIn("[Cwiczenia] DOBRZE", prog.stdout(), prog.console())

            # Any octave and doublings: root position an octave below the computer keys, with the
            # root doubled on top. The notes light while held.
            chord = voicing(target, base=48) + [60 + root]
            for note in chord:
                keys.send("on %d 90" % note)
            seconds = drill.wait_right(1, target)
            drill.wait_piano(lit=chord, what="the MIDI chord lit")
            for note in chord:
                keys.send("off %d" % note)
            self.assertNotEqual(drill.wait_target(2), target)

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            rows = attempts(db_path)
            self.assertEqual(len(rows), 1, rows)
            self.check_row(rows[0], target, 0, 2, seconds, started)


if __name__ == "__main__":
    harness.run_tests()
