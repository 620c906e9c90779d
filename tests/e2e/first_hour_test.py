"""What a learner meets in the first hour, on the real program: a key released after an octave
shift silences the note it started, a failed save shows in the window as well as on the console,
and closing the window with an unsaved recording keeps it in the data folder for "Wczytaj".

Usage: first_hour_test.py PATH_TO_SORVENA
"""

import os
import re
import struct
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MENU_BACKGROUND = harness.MENU_BACKGROUND
MAIN_BACKGROUND = harness.MAIN_BACKGROUND
WHITE_UNLIT = (245, 245, 245)
WHITE_LIT = (46, 204, 113)
FRAME = (255, 255, 255)


def white_key(index):
    """Centre of the lower part of white key `index` (the piano starts at C3)."""
    return (26 + 40 * index + 19, 340)


C4_KEY = white_key(7)
E4_KEY = white_key(9)
C5_KEY = white_key(14)
C4_HZ = 261.63
C5_HZ = 523.25

# Centres of the buttons, and the top-left pixel of the frame a button wears while its mode is on.
RECORD = (255, 27)
RECORD_FRAME = (208, 8)
PAUSE = (490, 27)
PAUSE_FRAME = (448, 8)
LOOP = (155, 27)
LOOP_FRAME = (108, 8)
STOP = (580, 27)
SAVE = (670, 27)
LOAD = (760, 27)

# The notice row above the piano (the strip behind the text included), and its two text colours.
NOTICE_ROW = (0, 203, 1170, 228)
NOTICE_FAILURE = (255, 99, 72)
NOTICE_SUCCESS = (46, 204, 113)

# 0.2 s of sound: enough for a frequency estimate to a fraction of a hertz.
WINDOW = 8192
# Frames between the moment a key shows dark and the sound checked for silence: several device
# buffers, so a buffer being generated while the note was released is not part of it.
RELEASE_MARGIN = 4096

KEPT_LINE = "Niezapisane nagranie zachowano w pliku "


def notice_colours(shot):
    """(failure, success) pixel counts in the notice row."""
    failure = success = 0
    for _, _, colour in shot.region(*NOTICE_ROW):
        if colour == NOTICE_FAILURE:
            failure += 1
        elif colour == NOTICE_SUCCESS:
            success += 1
    return failure, success


def midi_notes(path):
    """(note, is_on) of each note event of a one-track MIDI file, in file order."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise ValueError("no MThd in " + path)
    pos = 8 + struct.unpack(">I", data[4:8])[0]
    if data[pos:pos + 4] != b"MTrk":
        raise ValueError("no MTrk in " + path)
    end = pos + 8 + struct.unpack(">I", data[pos + 4:pos + 8])[0]
    pos += 8
    notes = []
    status = 0
    while pos < end:
        while data[pos] & 0x80:  # the delta time, a variable-length number
            pos += 1
        pos += 1
        if data[pos] & 0x80:
            status = data[pos]
            pos += 1
        if status == 0xFF:
            length = data[pos + 1]
            if data[pos] == 0x2F:
                break
            pos += 2 + length
        elif status & 0xE0 == 0x80:  # note-on or note-off, any channel
            note, velocity = data[pos], data[pos + 1]
            notes.append((note, status & 0xF0 == 0x90 and velocity > 0))
            pos += 2
        else:
            raise ValueError("unexpected status %#x in %s" % (status, path))
    return notes


class FirstHourTest(unittest.TestCase):
    # Helpers ------------------------------------------------------------------------------------

    def start(self, session, args=(), zenity=None, data_home=True):
        """Starts the program on the main screen. data_home keeps its data folder in the session
        (XDG_DATA_HOME), so no run writes into the machine's."""
        env = {"XDG_DATA_HOME": os.path.join(session.dir, "data")} if data_home else None
        prog = session.start(args, path_prefix=zenity.folder if zenity else None, env=env)
        prog.leave_start_menu(lambda s: s.pixel(2, 2) == MAIN_BACKGROUND
                              and s.pixel(*C4_KEY) == WHITE_UNLIT)
        return prog

    def close(self, prog):
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())

    def wait_keys(self, prog, colours, what):
        """Waits until each key position shows its colour."""
        return prog.wait_shot(lambda s: all(s.pixel(*k) == c for k, c in colours.items()),
                              what=what)

    def tap(self, prog, key, position):
        prog.keydown(key)
        self.wait_keys(prog, {position: WHITE_LIT}, "%s to light its key" % key)
        prog.keyup(key)
        self.wait_keys(prog, {position: WHITE_UNLIT}, "%s's key-up" % key)

    def click_until(self, prog, button, frame, framed, what):
        prog.click(*button)
        prog.wait_shot(lambda s: (s.pixel(*frame) == FRAME) == framed, what=what)

    def record_e4_then_hold_c4(self, prog):
        """Records E4 tapped, then C4 pressed; C4 is released during a pause, so the recording
        ends on its note-on and a loop keeps C4 lit: no screenshot has to catch a short note."""
        self.click_until(prog, RECORD, RECORD_FRAME, True, "recording")
        self.tap(prog, "c", E4_KEY)
        prog.keydown("z")
        self.wait_keys(prog, {C4_KEY: WHITE_LIT}, "z to light C4")
        self.click_until(prog, PAUSE, PAUSE_FRAME, True, "the recording paused")
        prog.keyup("z")
        self.wait_keys(prog, {C4_KEY: WHITE_UNLIT}, "z released during the pause")
        self.click_until(prog, STOP, RECORD_FRAME, False, "the recording stopped")

    def held_tone(self, prog):
        """The sine of the held note: 0.2 s taken after its onset in the capture."""
        pressed = prog.audio_frames()
        left, _ = prog.wait_audio(pressed, 4 * WINDOW)
        onset = next((i for i, s in enumerate(left) if abs(s) > 1e-3), None)
        self.assertIsNotNone(onset, "no sound while the key is held\n" + prog.console())
        left, right = prog.wait_audio(pressed + onset + 2048, WINDOW)
        self.assertEqual(list(left), list(right), "left and right differ")
        return left

    def assert_sine(self, samples, frequency):
        self.assertAlmostEqual(harness.dominant_frequency(samples), frequency, delta=1.0)
        self.assertAlmostEqual(harness.peak_level(samples), 0.15, delta=0.002)
        self.assertAlmostEqual(harness.tone_level(samples, frequency), 0.15, delta=0.005)

    def wait_silence(self, prog, start, what):
        """Waits for WINDOW frames of silence in the capture after frame start."""
        def silent_run():
            left, _ = prog.read_audio(start)
            run = 0
            for sample in left:
                run = run + 1 if abs(sample) < 1e-5 else 0
                if run == WINDOW:
                    return True
            prog.assert_running()
            return False
        harness.wait_for(silent_run, what="the sound to fall silent after " + what)

    def assert_silent_after_release(self, prog, what):
        released = prog.audio_frames()
        left, right = prog.wait_audio(released + RELEASE_MARGIN, WINDOW)
        self.assertLess(harness.peak_level(left + right), 1e-5,
                        "still sounding after %s\n%s" % (what, prog.console()))

    # A note never sticks ----------------------------------------------------------------------

    def test_key_up_after_an_octave_shift_silences_the_note_its_key_down_started(self):
        with harness.Session() as session:
            prog = session.start()
            prog.wait_shot(lambda s: s.pixel(2, 2) == MENU_BACKGROUND, what="the start-up menu")
            # "2. Tryb", its first line (the sine), back on the main list, then the piano: the
            # sine is a pure tone whose silence after a release is exact.
            prog.key("Down", "Return", "Return", "Escape")
            self.wait_keys(prog, {(2, 2): MAIN_BACKGROUND, C4_KEY: WHITE_UNLIT}, "the piano")

            prog.keydown("z")
            self.wait_keys(prog, {C4_KEY: WHITE_LIT}, "z to light C4")
            self.assert_sine(self.held_tone(prog), C4_HZ)

            # The octave moves while z is held; C4 keeps sounding and stays lit.
            prog.key("Right")
            prog.wait_stdout("Transpozycja: C5\n")
            shot = prog.screenshot()
            self.assertEqual(shot.pixel(*C4_KEY), WHITE_LIT, prog.console())
            self.assertEqual(shot.pixel(*C5_KEY), WHITE_UNLIT, prog.console())
            left, _ = prog.wait_audio(prog.audio_frames() + RELEASE_MARGIN, WINDOW)
            self.assert_sine(left, C4_HZ)

            # Heard first: the sound stops; then seen: C4 goes dark, and the sound stays off.
            released = prog.audio_frames()
            prog.keyup("z")
            self.wait_silence(prog, released, "z's key-up at the new octave")
            self.wait_keys(prog, {C4_KEY: WHITE_UNLIT, C5_KEY: WHITE_UNLIT},
                           "z's key-up to darken C4")
            self.assert_silent_after_release(prog, "z's key-up at the new octave")

            # The base did move: z now plays C5, and its key-up silences that.
            prog.keydown("z")
            self.wait_keys(prog, {C5_KEY: WHITE_LIT, C4_KEY: WHITE_UNLIT}, "z to light C5")
            self.assert_sine(self.held_tone(prog), C5_HZ)
            prog.keyup("z")
            self.wait_keys(prog, {C5_KEY: WHITE_UNLIT}, "z's second key-up")
            self.assert_silent_after_release(prog, "z's second key-up")

            self.close(prog)

    # A failed save is visible ------------------------------------------------------------------

    def test_failed_save_shows_a_failure_notice_and_a_good_save_a_success_notice(self):
        with harness.Session() as session:
            zenity = harness.StandInZenity(session.dir)
            prog = self.start(session, zenity=zenity)
            self.click_until(prog, RECORD, RECORD_FRAME, True, "recording")
            self.tap(prog, "z", C4_KEY)
            self.click_until(prog, STOP, RECORD_FRAME, False, "the recording stopped")
            self.assertEqual(notice_colours(prog.screenshot()), (0, 0),
                             "a notice before any save")

            blocker = os.path.join(session.dir, "plik")
            with open(blocker, "w") as f:
                f.write("a file where a folder should be\n")
            failures = [("a folder that does not exist",
                         os.path.join(session.dir, "nie_ma", "nagranie.mid")),
                        ("a file in place of the folder", os.path.join(blocker, "nagranie.mid"))]
            if os.geteuid() != 0:  # root writes into any folder
                read_only = os.path.join(session.dir, "tylko_odczyt")
                os.mkdir(read_only, 0o555)
                failures.append(("a read-only folder", os.path.join(read_only, "nagranie.mid")))

            # Each failure follows a success, so its colour is new on the screen each time.
            for n, (case, path) in enumerate(failures, 1):
                with self.subTest(case):
                    zenity.answer(0, path)
                    prog.click(*SAVE)
                    prog.wait_stderr("Nie udalo sie zapisac pliku " + path + ": ")
                    line = re.search(re.escape("Nie udalo sie zapisac pliku " + path + ": ")
                                     + r"(.*)\n", prog.stderr())
                    self.assertTrue(line and line.group(1).strip(), "no reason given\n"
                                    + prog.console())
                    self.assertFalse(os.path.exists(path))
                    prog.wait_shot(lambda s: notice_colours(s)[0] > 0
                                   and notice_colours(s)[1] == 0,
                                   what="the failure notice for " + case)

                    saved = os.path.join(session.dir, "zapis%d.mid" % n)
                    zenity.answer(0, saved)
                    prog.click(*SAVE)
                    prog.wait_stdout("Wyeksportowano melodie do pliku " + saved + "\n")
                    self.assertEqual(midi_notes(saved), [(60, True), (60, False)])
                    prog.wait_shot(lambda s: notice_colours(s)[1] > 0
                                   and notice_colours(s)[0] == 0,
                                   what="the success notice after " + case)

            # A notice stays a few seconds, then the row is clear again.
            prog.wait_shot(lambda s: notice_colours(s) == (0, 0), what="the notice to go")
            self.assertEqual(prog.stderr().count("Nie udalo sie zapisac pliku "), len(failures))
            self.close(prog)
            self.assertNotIn(KEPT_LINE, prog.stdout(), "the recording was saved")

    # Quitting never loses a recording -----------------------------------------------------------

    def test_unsaved_recording_is_kept_in_the_data_folder_and_loads_back(self):
        with harness.Session() as session:
            zenity = harness.StandInZenity(session.dir)
            kept = os.path.join(session.dir, "data", "sorvena", "ostatnie_nagranie.mid")
            prog = self.start(session, zenity=zenity)
            self.record_e4_then_hold_c4(prog)
            self.close(prog)
            self.assertIn(KEPT_LINE + kept + " (Wczytaj, aby je odzyskac)\n", prog.stdout())
            self.assertEqual(midi_notes(kept), [(64, True), (64, False), (60, True)])
            with open(kept, "rb") as f:
                kept_bytes = f.read()

            # "Wczytaj" in a second start brings it back, and the loop plays it.
            again = self.start(session, zenity=zenity)
            zenity.answer(0, kept)
            again.click(*LOAD)
            again.wait_stdout("Pomyslnie wczytano plik " + kept + "Gotowy do odtworzenia\n")
            again.click(*LOOP)
            again.wait_shot(lambda s: s.pixel(*LOOP_FRAME) == FRAME
                            and s.pixel(*C4_KEY) == WHITE_LIT, what="the kept recording played")
            self.click_until(again, STOP, LOOP_FRAME, False, "playback stopped")
            self.wait_keys(again, {C4_KEY: WHITE_UNLIT}, "C4 dark after Stop")

            # A loaded recording is as its file has it: quitting keeps nothing new.
            self.close(again)
            self.assertNotIn(KEPT_LINE, again.stdout())
            with open(kept, "rb") as f:
                self.assertEqual(f.read(), kept_bytes)

    def test_without_xdg_data_home_the_recording_is_kept_in_home_unless_saved(self):
        # The machine's own XDG_DATA_HOME must not reach the program here.
        with mock.patch.dict(os.environ):
            os.environ.pop("XDG_DATA_HOME", None)
            with harness.Session() as session:
                zenity = harness.StandInZenity(session.dir)
                kept = os.path.join(session.home, ".local", "share", "sorvena",
                                    "ostatnie_nagranie.mid")

                # Saved before quitting: nothing to keep.
                prog = self.start(session, zenity=zenity, data_home=False)
                self.record_e4_then_hold_c4(prog)
                saved = os.path.join(session.dir, "moje.mid")
                zenity.answer(0, saved)
                prog.click(*SAVE)
                prog.wait_stdout("Wyeksportowano melodie do pliku " + saved + "\n")
                self.close(prog)
                self.assertNotIn(KEPT_LINE, prog.stdout())
                self.assertFalse(os.path.exists(kept), "kept although saved")

                # Closed while still recording: the recording is stopped and kept.
                prog = self.start(session, data_home=False)
                self.click_until(prog, RECORD, RECORD_FRAME, True, "recording")
                self.tap(prog, "c", E4_KEY)
                self.close(prog)
                self.assertIn(KEPT_LINE + kept + " (Wczytaj, aby je odzyskac)\n", prog.stdout())
                self.assertEqual(midi_notes(kept), [(64, True), (64, False)])

                # The kept file as the command-line argument.
                prog = self.start(session, [kept], data_home=False)
                self.assertIn("Pomyslnie wczytano plik" + kept + "Gotowy do odtworzenia\n",
                              prog.stdout())
                self.close(prog)
                self.assertNotIn(KEPT_LINE, prog.stdout())


if __name__ == "__main__":
    harness.run_tests()
