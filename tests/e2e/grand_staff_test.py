"""The grand staff of the main screen, found by its pixels: its ten lines, the note heads of the
chord held where a table of the staff says they must be, the accidentals and the key signature of
the practice settings' key, and a different chord redrawing it.

Usage: grand_staff_test.py PATH_TO_SORVENA
"""

import json
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STAFF_LINE = (150, 150, 150)
LINE_ROWS = [88, 96, 104, 112, 120, 152, 160, 168, 176, 184]  # treble, then bass
LINE_COLUMN = 1150  # right of every head and sign
HEADS = (1056, 1080)  # x range of the heads' column
ACCIDENTALS = (1040, 1058)  # just left of the heads
SIGNATURE = (934, 968)  # after the clefs
STAFF_ROWS = (48, 226)

# Where a note's head sits: the middle of its line or space, 4 pixels a diatonic step, the
# treble's bottom line E4 at y 120, the bass's G2 at 184; middle C and below on the bass.
LETTERS = {"C": 0, "D": 1, "E": 2, "F": 3, "G": 4, "A": 5, "B": 6}


def head_row(name, midi):
    step = (int(name[-1]) - 4) * 7 + LETTERS[name[0]]
    if midi <= 60:
        return 184 - 4 * (step + 10)
    return 120 - 4 * (step - 2)


def bright(colour):
    return min(colour) >= 200


def ink_rows(shot, x_range):
    """Rows of the staff area with at least two bright pixels in the x range."""
    rows = set()
    for y in range(*STAFF_ROWS):
        if sum(1 for x in range(*x_range) if bright(shot.pixel(x, y))) >= 2:
            rows.add(y)
    return rows


def heads_at(rows):
    """True when the rows inked in the heads' column are those of heads centred on `rows`: the
    middle of each head inked, nothing farther than a head's half height from one."""
    def check(shot):
        inked = ink_rows(shot, HEADS)
        for centre in rows:
            if not all(y in inked for y in range(centre - 2, centre + 3)):
                return False
        return all(any(abs(y - c) <= 5 for c in rows) for y in inked)
    return check


def midi_file(events):
    """A format-0 file of (time_ms, note, is_on) events at 500 ticks a quarter (1 tick, 1 ms)."""
    track = b""
    previous = 0
    for time_ms, note, on in events:
        delta = time_ms - previous
        out = [delta & 0x7F]
        delta >>= 7
        while delta:
            out.append(0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(reversed(out)) + bytes([0x90 if on else 0x80, note, 100 if on else 0])
        previous = time_ms
    track += b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500) + b"MTrk" + struct.pack(">I", len(track))
            + track)


def staff_lines(shot):
    return [y for y in range(*STAFF_ROWS) if shot.pixel(LINE_COLUMN, y) == STAFF_LINE]


class GrandStaffTest(unittest.TestCase):
    def test_held_chords_are_written_on_the_staff(self):
        with harness.Session() as session:
            prog = session.start()
            shot = prog.leave_start_menu()
            self.assertEqual(staff_lines(shot), LINE_ROWS)
            self.assertEqual(ink_rows(shot, HEADS), set(), "heads with nothing held")

            # C major from C4: C4 on its ledger line over the bass, E4 and G4 on the treble.
            prog.keydown("z", "c", "b")
            rows = [head_row("C4", 60), head_row("E4", 64), head_row("G4", 67)]
            self.assertEqual(rows, [144, 120, 112])
            shot = prog.wait_shot(heads_at(rows), what="C E G written as heads")
            # The ledger line of middle C, across its head, in the lines' colour.
            self.assertEqual(shot.pixel(HEADS[0] + 1, 144), STAFF_LINE)
            self.assertEqual(ink_rows(shot, ACCIDENTALS), set(), "no accidental in C major")
            self.assertEqual(staff_lines(shot), LINE_ROWS)
            prog.keyup("z", "c", "b")
            prog.wait_shot(heads_at([]), what="the heads gone after the keys")

            # D major: D4 under the treble, F#4 with its sharp, A4; middle C's head is gone.
            prog.keydown("x", "g", "n")
            rows = [head_row("D4", 62), head_row("F4", 66), head_row("A4", 69)]
            shot = prog.wait_shot(heads_at(rows), what="D F# A written as heads")
            sharp = ink_rows(shot, ACCIDENTALS)
            self.assertTrue(sharp, "no sharp before the heads")
            self.assertTrue(all(abs(y - head_row("F4", 66)) <= 12 for y in sharp), sharp)
            self.assertNotEqual(shot.pixel(HEADS[0] + 1, 144), STAFF_LINE, "middle C's ledger")
            prog.keyup("x", "g", "n")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)

    def test_playback_is_written_as_it_sounds(self):
        with harness.Session() as session:
            song = os.path.join(session.dir, "a-moll.mid")
            with open(song, "wb") as f:
                f.write(midi_file([(200, 57, True), (200, 60, True), (200, 64, True),
                                   (60000, 57, False), (60000, 60, False), (60000, 64, False)]))
            prog = session.start(args=[song])
            prog.leave_start_menu()
            prog.click(55, 27)  # Odtworz
            # A3 on the bass's top line, C4 on its ledger line, E4 on the treble's bottom line.
            prog.wait_shot(heads_at([head_row("A3", 57), head_row("C4", 60), head_row("E4", 64)]),
                           what="the played chord written as heads")
            prog.click(580, 27)  # Stop
            prog.wait_shot(heads_at([]), what="the heads gone when the player stops")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)

    def test_a_practice_key_gives_its_signature_and_spelling(self):
        with harness.Session() as session:
            config = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
                json.dump({"roots": "Es-dur"}, f)
            prog = session.start()
            shot = prog.leave_start_menu()
            # Three flats on each staff: Bb, Eb, Ab, on the treble's middle line, top space and
            # second space, and a line lower on the bass.
            signature = ink_rows(shot, SIGNATURE)
            for centre in (104, 92, 108, 176, 164, 180):
                self.assertIn(centre, signature, "a flat's bowl at %d" % centre)
            # Nothing else there: the lines between the staves are clear.
            self.assertFalse(any(130 <= y <= 146 for y in signature), sorted(signature))

            # Eb major: Eb4 G4 Bb4 need no accidental in Es-dur.
            prog.keydown("d", "b", "j")
            rows = [head_row("E4", 63), head_row("G4", 67), head_row("B4", 70)]
            shot = prog.wait_shot(heads_at(rows), what="Eb G Bb written as heads")
            self.assertEqual(ink_rows(shot, ACCIDENTALS), set(), "an accidental in Es-dur")
            prog.keyup("d", "b", "j")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)

    def test_notes_outside_the_chord_as_the_key_writes_them_and_the_drill_on_the_piano(self):
        with harness.Session() as session:
            config = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
                json.dump({"roots": "H-dur"}, f)
            prog = session.start()
            prog.leave_start_menu()
            # G alone in H-dur: a G with its natural, not an F## a line lower.
            prog.keydown("b")
            shot = prog.wait_shot(heads_at([head_row("G4", 67)]), what="G4 written as G")
            natural = ink_rows(shot, ACCIDENTALS)
            self.assertTrue(natural and all(abs(y - head_row("G4", 67)) <= 12 for y in natural),
                            sorted(natural))
            prog.keyup("b")
            prog.wait_shot(heads_at([]), what="the heads gone after the key")

            # D with D# on one line: both heads, each with its sign (natural and sharp), in two
            # columns, although the signature already has the sharp.
            prog.keydown("x", "d")
            row = head_row("D4", 62)
            shot = prog.wait_shot(heads_at([row]), what="D and D# side by side")
            for columns in ((1049, 1058), (1036, 1048)):
                signs = ink_rows(shot, columns)
                self.assertTrue(signs and all(abs(y - row) <= 12 for y in signs),
                                "%s: %s" % (columns, sorted(signs)))
            prog.keyup("x", "d")

            # The computer keys at the top of the main screen's range play C8..; opening the
            # practice mode brings them onto the piano (C6-B7), and its arrows stop there.
            def lines(count, name):
                harness.wait_for(lambda: prog.stdout().count("Transpozycja: %s\n" % name) == count,
                                 harness.DEFAULT_DEADLINE, "%d lines for %s" % (count, name))

            prog.key("Right", "Right", "Right", "Right")
            prog.wait_stdout("Transpozycja: C8\n")
            prog.key("F2")
            prog.wait_stdout("Transpozycja: C8\nTranspozycja: C6\n")
            prog.key("Right")
            lines(3, "C6")
            prog.key("Escape")
            prog.key("Right")
            lines(2, "C7")
            self.assertEqual(prog.stdout().count("Transpozycja: C8\n"), 1, prog.console())
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)


if __name__ == "__main__":
    harness.run_tests()
