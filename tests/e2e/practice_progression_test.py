"""The progression drill in the real program: practice.json asks for progressions in F-dur before
the start, F2 opens the practice mode, and each chord named on the console is played on the
computer keyboard (the bass held, the other keys tapped) until the console says it was right.
The change to the first progression's V waits two and a half seconds, so that progression comes
back, marked, before the next in turn. On a JACK MIDI keyboard a progression played legato, with a
common tone held on, is graded change by change, and a finger corrected without lifting the hand
is accepted after one miss.

Usage: practice_progression_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the
keyboard program of the tests (CTest sets it).
"""

import json
import os
import re
import shutil
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

# The computer keyboard at its default base, C4: key name -> MIDI note.
KEY_NOTES = {k: 60 + i for i, k in enumerate("zsxdcvgbhnjmq2w3er5t6y7u")}
NOTE_KEYS = {note: key for key, note in KEY_NOTES.items()}

LETTERS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
SUFFIXES = {"": (0, 4, 7), "m": (0, 3, 7), "dim": (0, 3, 6)}

# I-IV-V-I with a slow change, I-IV-V-I again, then I-V-vi-IV, in F-dur: the two progressions
# the settings below choose, in turn, with the slow one coming back between them.
I_IV_V_I = [("F", "I"), ("Bb", "IV"), ("C", "V"), ("F", "I")]
EXPECTED = I_IV_V_I + I_IV_V_I + [("F", "I"), ("C", "V"), ("Dm", "vi"), ("Bb", "IV")]
# Past the two seconds within which a change to a triad is fluent.
SLOW_CHANGE = 2.5
SLOW_TARGET = 3

COMEBACK = re.compile(r"^\[Cwiczenia\] Powtorka: I-IV-V-I, F-dur "
                      r"\(najwolniejsza zmiana: (\d+\.\d) s\)$", re.M)

RIGHT = re.compile(r"^\[Cwiczenia\] DOBRZE: (\S+) [0-9.]+ s$", re.M)
TARGET = re.compile(r"^\[Cwiczenia\] ZAGRAJ: (\S+) \(([^,]+), ([^)]+)\)$", re.M)
MISS = re.compile(r"^\[Cwiczenia\] Blad: .*$", re.M)
VOICE_LEADING = re.compile(r"^\[Cwiczenia\] Prowadzenie glosow: (\d+) \(najmniej (\d+)\)$", re.M)


def chord_keys(symbol):
    """The keys of a root-position voicing: the root from C4 up, each further tone above it."""
    match = re.fullmatch(r"([A-G])(#|b)?(m|dim)?", symbol)
    if not match:
        raise AssertionError("not a triad symbol: %r" % symbol)
    root = LETTERS[match.group(1)] + {"#": 1, "b": -1, None: 0}[match.group(2)]
    bass = 60 + root % 12
    return [NOTE_KEYS[bass + interval] for interval in SUFFIXES[match.group(3) or ""]]


class PracticeProgressionTest(unittest.TestCase):
    def test_progressions_in_f_dur_played_on_the_computer_keyboard(self):
        with harness.Session() as session:
            config = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(config)
            with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
                json.dump({"drill": "progresje", "key": "F-dur",
                           "progressions": ["I-IV-V-I", "I-V-vi-IV"]}, f)
            data = os.path.join(session.dir, "data")
            prog = session.start(env={"XDG_DATA_HOME": data})
            prog.leave_start_menu()
            prog.key("F2")
            for n, (symbol, numeral) in enumerate(EXPECTED, start=1):
                line = "[Cwiczenia] ZAGRAJ: %s (%s, F-dur)" % (symbol, numeral)
                # Each target in turn, and only the ones asked for so far.
                harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= n,
                                 what="target %d: %s" % (n, line))
                targets = TARGET.findall(prog.stdout())
                self.assertEqual(targets[n - 1], (symbol, numeral, "F-dur"), prog.console())
                self.assertNotIn("#", targets[n - 1][0])
                if n == SLOW_TARGET:
                    time.sleep(SLOW_CHANGE)
                bass, *others = chord_keys(symbol)
                prog.keydown(bass)
                prog.key(*others)
                prog.keyup(bass)
                # Counted, not searched: the same chord may have been answered before.
                harness.wait_for(lambda: len(RIGHT.findall(prog.stdout())) >= n,
                                 what="answer %d: %s" % (n, symbol))
                right = RIGHT.findall(prog.stdout())
                self.assertEqual(len(right), n, prog.console())
                self.assertEqual(right[-1], symbol)
            # The slow progression came back, said once, just before its first chord again.
            out = prog.stdout()
            comebacks = COMEBACK.findall(out)
            self.assertEqual(len(comebacks), 1, prog.console())
            self.assertGreaterEqual(float(comebacks[0]), SLOW_CHANGE)
            before = out[:COMEBACK.search(out).start()]
            self.assertEqual(len(RIGHT.findall(before)), len(I_IV_V_I), prog.console())
            self.assertEqual(len(TARGET.findall(before)), len(I_IV_V_I), prog.console())
            # A progression in turn again after the second: both begin on F.
            harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) > len(EXPECTED),
                             what="the next progression")
            self.assertEqual(TARGET.findall(prog.stdout())[len(EXPECTED)], ("F", "I", "F-dur"))
            self.assertNotIn("[Cwiczenia] Blad", prog.stdout(), prog.console())
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            # The answers are in the history.
            db = os.path.join(data, "sorvena", "progress.db")
            with sqlite3.connect(db) as conn:
                rows = conn.execute("SELECT target, numeral, key_name FROM attempts "
                                    "WHERE kind = 'progresja' ORDER BY id").fetchall()
            self.assertEqual(rows, [(symbol, numeral, "F-dur") for symbol, numeral in EXPECTED])
            # Each progression in its key has a box of its own; the chords have none.
            with sqlite3.connect(db) as conn:
                items = {item for (item,) in conn.execute("SELECT item FROM schedule")}
            self.assertEqual(items, {"I-IV-V-I@F-dur", "I-V-vi-IV@F-dur"})

    def test_legato_and_a_mended_finger_on_a_jack_keyboard(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            config = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(config)
            with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
                json.dump({"drill": "progresje", "key": "C-dur", "progressions": ["I-IV-V-I"],
                           "voice_leading": True}, f)
            data = os.path.join(session.dir, "data")
            prog = session.start(env={"XDG_DATA_HOME": data})
            try:
                prog.wait_stdout("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT)
            except AssertionError as failure:
                self.fail("%s\n%s" % (failure, prog.console()))
            prog.leave_start_menu()
            prog.key("F2")

            def send(*steps):
                for step in steps:
                    sign, note = step[0], int(step[1:])
                    keys.send(("on %d 90" if sign == "+" else "off %d") % note)

            def answered(n, symbol):
                harness.wait_for(lambda: len(RIGHT.findall(prog.stdout())) >= n,
                                 what="answer %d: %s" % (n, symbol))
                self.assertEqual(RIGHT.findall(prog.stdout())[n - 1], symbol, prog.console())

            harness.wait_for(lambda: TARGET.findall(prog.stdout()), what="the first target")
            # C3 E3 G3 C4; then C4 held on while C3 E3 G3 go up and F3 A3 come down.
            send("+48", "+52", "+55", "+60")
            answered(1, "C")
            send("-48", "-52", "-55", "+53", "+57")
            answered(2, "F")
            # G3 B3 D4 down 50 ms before F A C are let go of.
            send("+55", "+59", "+62")
            time.sleep(0.05)
            send("-53", "-57", "-60")
            answered(3, "G")
            # Every key up, then the last chord.
            send("-55", "-59", "-62")
            time.sleep(0.2)
            send("+48", "+52", "+55")
            answered(4, "C")
            send("-48", "-52", "-55")
            self.assertNotIn("[Cwiczenia] Blad", prog.stdout(), prog.console())
            self.assertEqual(len(VOICE_LEADING.findall(prog.stdout())), 3, prog.console())

            # The next progression: its C with F for E, held; then F let go of and E pressed.
            harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= 5,
                             what="the next progression")
            send("+48", "+53", "+55")
            time.sleep(0.3)
            send("-53", "+52")
            answered(5, "C")
            out = prog.stdout()
            misses = MISS.findall(out)
            self.assertEqual(misses, ["[Cwiczenia] Blad: C Brakuje: E  Zbedne: F"],
                             prog.console())
            self.assertLess(out.index(misses[0]), out.rindex("[Cwiczenia] DOBRZE: C"))
            # A progression's first chord follows no change of its own.
            self.assertEqual(len(VOICE_LEADING.findall(out)), 3, prog.console())
            send("-48", "-52", "-55")
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            db = os.path.join(data, "sorvena", "progress.db")
            with sqlite3.connect(db) as conn:
                rows = conn.execute("SELECT target, correct, misses, voice_distance FROM attempts "
                                    "WHERE kind = 'progresja' ORDER BY id").fetchall()
            self.assertEqual([row[:3] for row in rows],
                             [("C", 1, 0), ("F", 1, 0), ("G", 1, 0), ("C", 1, 0), ("C", 0, 1)])
            self.assertIsNone(rows[0][3])
            self.assertIsNone(rows[4][3])
            self.assertTrue(all(row[3] is not None for row in rows[1:4]), rows)


if __name__ == "__main__":
    harness.run_tests()
