"""WAV export in the real program: "Export WAV" through a stand-in zenity renders the loaded
recording in the background, reports success once and leaves a WAV file that sounds like it;
quitting during an export waits for it and leaves the whole file.

Usage: wav_export_test.py PATH_TO_SORVENA
"""

import array
import os
import sys
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_files_test import our_midi_file  # noqa: E402

EXPORT_BUTTON = (865, 27)  # "Export WAV": x 810, w 110, y 10, h 35
SUCCESS = "WavExport: eksport zakonczony sukcesem.\n"

# A4 from 500 ms to 2500 ms and a last event at 3000 ms: 5000 ms of file, 220500 samples.
SONG = our_midi_file([(500, 69, 100, True), (2500, 69, 0, False), (3000, 60, 0, False)])
SONG_SAMPLES = 220500

# Twenty minutes: seconds of rendering, long enough to quit while it runs.
LONG_SONG = our_midi_file([(0, 60, 100, True), (1200000, 60, 0, False)])
LONG_SONG_SAMPLES = 44100 * 1202

# Ten minutes of chords: a second or more of rendering, long enough to play a key meanwhile.
PLAYED_OVER = our_midi_file(sorted(
    [(t, n, 90, True) for t in range(0, 600000, 2000) for n in (60, 64)]
    + [(t + 1500, n, 0, False) for t in range(0, 600000, 2000) for n in (60, 64)]))



def caption_pixels(shot):
    """The white caption's pixels inside the "Export WAV" button."""
    return frozenset((x, y) for x, y, c in shot.region(810, 10, 920, 45) if min(c) > 200)


class WavExportTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session().__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        self.zenity = harness.StandInZenity(self.session.dir)
        self.out_dir = os.path.join(self.session.dir, "wav")
        os.mkdir(self.out_dir)

    def song_file(self, name, contents):
        path = os.path.join(self.session.dir, name)
        with open(path, "wb") as f:
            f.write(contents)
        return path

    def start_main_screen(self, song):
        prog = self.session.start([song], path_prefix=self.zenity.folder)
        prog.leave_start_menu()
        prog.wait_stdout("Gotowy do odtworzenia")
        return prog

    def test_export_writes_the_recording_and_reports_success_once(self):
        prog = self.start_main_screen(self.song_file("a4.mid", SONG))
        chosen = os.path.join(self.out_dir, "eksport")  # ".wav" is added
        target = chosen + ".wav"
        self.zenity.answer(0, chosen)
        prog.click(*EXPORT_BUTTON)
        prog.wait_stdout(SUCCESS, deadline=120)
        out = prog.stdout()
        self.assertIn("Otwieranie okna zapisu WAV...\n", out)
        self.assertIn("WavExport: eksport uruchomiony w tle -> " + target + "\n", out)
        self.assertIn("WavExport: [watek] zapisano %s (%d probek)\n" % (target, SONG_SAMPLES), out)
        args = self.zenity.args()
        self.assertIn("--save", args)
        self.assertIn("--filename=nagranie.wav", args)
        self.assertEqual([a for a in args if a.startswith("--file-filter=")],
                         ["--file-filter=Pliki WAV (.wav) | *.wav",
                          "--file-filter=Wszystkie pliki (.) | *"])

        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())
        self.assertEqual(prog.stdout().count(SUCCESS), 1, prog.console())
        self.assertNotIn("nie powiodl", prog.stdout())
        self.assertEqual(os.listdir(self.out_dir), ["eksport.wav"])

        with wave.open(target, "rb") as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()),
                             (1, 2, 44100))
            self.assertEqual(w.getnframes(), SONG_SAMPLES)
            pcm = array.array("h")
            pcm.frombytes(w.readframes(SONG_SAMPLES))
        self.assertEqual(os.path.getsize(target), 44 + 2 * SONG_SAMPLES)
        samples = [v / 32768.0 for v in pcm]
        # Silent before the note's block (500 ms is in the block that starts at sample 21504),
        # then A4 at 440 Hz.
        self.assertEqual(harness.peak_level(samples[:21504]), 0.0)
        note = samples[22050 + 4410:22050 + 4410 + 8192]
        self.assertGreater(harness.peak_level(note), 0.01)
        self.assertAlmostEqual(harness.dominant_frequency(note, low=200.0, high=1000.0), 440.0,
                               delta=4.0)

    def test_a_key_played_during_an_export_sounds_and_stays_out_of_the_file(self):
        """The export renders on a synthesizer of its own: a key played while it runs is heard at
        once, and the file is byte for byte the one exported in silence just before."""
        prog = self.start_main_screen(self.song_file("akordy.mid", PLAYED_OVER))
        files = []
        for name, play in (("cisza", False), ("grane", True)):
            target = os.path.join(self.out_dir, name + ".wav")
            self.zenity.answer(0, target)
            done = prog.stdout().count(SUCCESS)
            prog.click(*EXPORT_BUTTON)
            if play:
                prog.wait_stdout("WavExport: eksport uruchomiony w tle -> " + target + "\n")
                pressed = prog.audio_frames()
                prog.keydown("n")
                left, right = prog.wait_audio(pressed, 8192)
                during = prog.stdout().count(SUCCESS) == done
                prog.keyup("n")
            harness.wait_for(lambda: prog.stdout().count(SUCCESS) == done + 1, deadline=120,
                             what="the export of " + target)
            with open(target, "rb") as f:
                files.append(f.read())
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())
        self.assertTrue(during, "the export ended before the key was heard; make it longer")
        self.assertGreater(harness.peak_level(left + right), 0.01, "the key was not heard")
        self.assertGreater(len(files[0]), 44)
        self.assertTrue(files[0] == files[1], "the key entered the file")

    def test_quitting_during_an_export_waits_for_the_whole_file(self):
        prog = self.start_main_screen(self.song_file("dlugie.mid", LONG_SONG))
        idle_caption = caption_pixels(prog.screenshot())
        target = os.path.join(self.out_dir, "dlugie.wav")
        self.zenity.answer(0, target)
        prog.click(*EXPORT_BUTTON)
        prog.wait_stdout("WavExport: [watek] start eksportu do " + target + "\n")

        # Pressed again while the export runs: the caption says so; the dialog is cancelled.
        self.zenity.answer(1)
        prog.click(*EXPORT_BUTTON)
        prog.wait_stdout("Anulowano eksport WAV: ")
        prog.wait_shot(lambda s: caption_pixels(s) and caption_pixels(s) != idle_caption,
                       what='the caption "Eksport..."')
        prog.close_window()
        self.assertEqual(prog.wait_exit(deadline=300), 0, prog.console())
        self.assertIn("WavExport: [watek] zapisano %s (%d probek)\n" % (target, LONG_SONG_SAMPLES),
                      prog.stdout())
        self.assertEqual(os.listdir(self.out_dir), ["dlugie.wav"], "no temporary file left")
        self.assertEqual(os.path.getsize(target), 44 + 2 * LONG_SONG_SAMPLES)
        with wave.open(target, "rb") as w:
            self.assertEqual(w.getnframes(), LONG_SONG_SAMPLES)


if __name__ == "__main__":
    harness.run_tests()
