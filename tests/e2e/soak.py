"""Soak run of the real program: minutes of random computer keys, octave shifts, button clicks,
menu moves, MIDI notes from a JACK keyboard, saves, loads and WAV exports through a stand-in
zenity, then a clean shutdown. Run it on an AddressSanitizer build (LeakSanitizer checks for
leaks at exit) or under valgrind; it fails on any sanitizer or valgrind report, on an unclean
exit and on a configuration file that is not what the program writes.

Usage: soak.py PATH_TO_SORVENA [unittest options]
  SORVENA_SOAK_SECONDS  length of the random phase (default 300)
  SORVENA_SOAK_SEED     seed of the random choices (default: a fresh one, printed)
  SORVENA_SOAK_VALGRIND=1  run the program under valgrind --leak-check=full instead
  SORVENA_JACK_MIDI_SENDER  the MIDI keyboard program of the tests (without it: no MIDI notes)
On demand, not part of CTest; scripts/test.sh runs a short one on the ASan build.
"""

import json
import os
import random
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_input_test import SENDER, keyboard  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPRESSIONS = os.path.join(SOURCE_DIR, "tests", "sanitizers")

SECONDS = float(os.environ.get("SORVENA_SOAK_SECONDS", "300"))
SEED = int(os.environ.get("SORVENA_SOAK_SEED", str(random.SystemRandom().randrange(1 << 30))))
VALGRIND = os.environ.get("SORVENA_SOAK_VALGRIND") == "1"

MESA_DRIVER = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
PIANO_KEYS = "zxcvbnmsdghjqwertyu23567"
# The top buttons' centres (window pixels) by label.
BUTTONS = {
    "Odtworz": (55, 27), "W petli": (155, 27), "Nagraj": (255, 27), "Nagraj krok": (375, 27),
    "Pauza": (490, 27), "Stop": (580, 27), "Zapisz": (670, 27), "Wczytaj": (760, 27),
    "Export WAV": (865, 27),
}

# Answers the save dialog with out/saved.mid, the WAV dialog with out/export.wav and the open
# dialog with the saved file once it exists (a cancel before).
ZENITY = """#!/bin/sh
out="$(dirname "$0")/out"
case "$*" in
*--save*.wav*) echo "$out/export.wav" ;;
*--save*) echo "$out/saved.mid" ;;
*) [ -f "$out/saved.mid" ] || exit 1; echo "$out/saved.mid" ;;
esac
"""

# Reports of the sanitizers and of valgrind on the program's standard error.
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
           "WARNING: ThreadSanitizer", "definitely lost: 1", "ERROR SUMMARY: 1")


class Menu:
    """What the menu shows, followed key by key, so Enter is pressed only on lines whose effect
    is known (never the port list, never "Wyjscie")."""

    def __init__(self):
        self.screen, self.index = "main", 0

    def keys(self, rnd):
        """The keys of one menu move; ends with the main screen shown again."""
        keys = []
        # Shown again from the piano, the menu never opens on the exit item but on the first line.
        if self.screen == "main" and self.index == 5:
            self.index = 0
        for _ in range(rnd.randrange(1, 6)):
            if self.screen == "main":
                choice = rnd.choice(["Down", "Up", "Return", "Return"])
                if choice == "Return" and self.index not in (1, 2, 3, 4):
                    choice = "Down"
                keys.append(choice)
                if choice == "Down":
                    self.index = (self.index + 1) % 7  # seven lines, the last "7. Jezyk / Language"
                elif choice == "Up":
                    self.index = (self.index - 1) % 7
                else:
                    self.screen = {1: "generator", 2: "files", 3: "presets", 4: "about"}[self.index]
                    self.index = 0
            elif self.screen == "generator":
                choice = rnd.choice(["Down", "Up", "Return", "Escape"])
                keys.append(choice)
                if choice == "Down":
                    self.index = (self.index + 1) % 3
                elif choice == "Up":
                    self.index = (self.index - 1) % 3
                elif choice == "Return":
                    self.screen, self.index = "main", 1 if self.index < 2 else 0
                else:
                    self.screen, self.index = "main", 0
            else:
                # The first SoundFont file or preset, or back; About goes back either way.
                choice = rnd.choice(["Return", "Escape"])
                keys.append(choice)
                back_to = {"files": 3, "presets": 3, "about": 4}[self.screen]
                self.screen, self.index = "main", back_to if choice == "Return" else 0
        while self.screen != "main":
            keys.append("Escape")
            self.screen, self.index = "main", 0
        keys.append("Escape")  # back to the main screen
        return keys


class SoakTest(unittest.TestCase):
    def test_minutes_of_random_use_end_in_a_clean_shutdown(self):
        print("soak: %.0f s, seed %d%s" % (SECONDS, SEED, ", valgrind" if VALGRIND else ""),
              flush=True)
        rnd = random.Random(SEED)
        use_midi = bool(SENDER) and shutil.which("jackd") is not None
        with harness.Session(jack=use_midi) as session:
            bin_dir = os.path.join(session.dir, "bin")
            os.makedirs(os.path.join(bin_dir, "out"))
            zenity = os.path.join(bin_dir, "zenity")
            with open(zenity, "w") as f:
                f.write(ZENITY)
            os.chmod(zenity, 0o755)
            env = {
                "ASAN_OPTIONS": "detect_leaks=1:verify_asan_link_order=0",
                # No session bus, as on a build machine: otherwise libdbus, asked by SDL for the
                # input method, launches a bus daemon on the private display that outlives us.
                "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                "LSAN_OPTIONS": "suppressions=%s/lsan.supp:print_suppressions=0" % SUPPRESSIONS,
                "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:suppressions=%s/ubsan.supp"
                                 % SUPPRESSIONS,
            }
            # Mesa's software GL driver is unloaded when SDL quits, before the leak check, and a
            # leak whose stack runs through an unloaded library cannot be named or suppressed.
            # Loaded from the start it stays mapped, so lsan.supp matches it by name.
            if os.path.exists(MESA_DRIVER) and not VALGRIND:
                env["LD_PRELOAD"] = MESA_DRIVER
            if VALGRIND:
                session.binary = shutil.which("valgrind")
                args = ["--leak-check=full", "--errors-for-leak-kinds=definite",
                        "--error-exitcode=99", "--suppressions=%s/valgrind.supp" % SUPPRESSIONS,
                        harness.BINARY]
            else:
                args = []
            counts = {"keys": 0, "octave": 0, "clicks": 0, "menu": 0, "midi": 0}
            if use_midi:
                with keyboard(session.env()) as keys:
                    counts.update(self.soak(session, args, env, bin_dir, rnd, keys))
            else:
                counts.update(self.soak(session, args, env, bin_dir, rnd, None))
            print("soak figures: " + json.dumps(counts, sort_keys=True), flush=True)

    def soak(self, session, args, env, bin_dir, rnd, midi):
        prog = session.start(args, path_prefix=bin_dir, env=env,
                             wait_window=False)
        prog.find_window(deadline=600 if VALGRIND else harness.WINDOW_DEADLINE)
        prog.wait_stdout("[MAIN] isLoaded()", deadline=600 if VALGRIND else 60)
        prog.key("Escape")  # the menu shows first
        menu = Menu()
        counts = {"keys": 0, "octave": 0, "clicks": 0, "menu": 0, "midi": 0}
        held_keys, held_notes = set(), set()
        end = time.monotonic() + SECONDS
        events = 0
        while time.monotonic() < end:
            roll = rnd.random()
            if roll < 0.30:
                key = rnd.choice(PIANO_KEYS)
                if key in held_keys:
                    prog.keyup(key)
                    held_keys.discard(key)
                else:
                    prog.keydown(key)
                    held_keys.add(key)
                counts["keys"] += 1
            elif roll < 0.35:
                prog.key(rnd.choice(["Left", "Right"]))
                counts["octave"] += 1
            elif roll < 0.60:
                label = rnd.choices(list(BUTTONS), weights=[3, 2, 4, 2, 3, 4, 2, 2, 1])[0]
                prog.click(*BUTTONS[label])
                counts["clicks"] += 1
            elif roll < 0.65:
                for key in sorted(held_keys):
                    prog.keyup(key)
                held_keys.clear()
                prog.key("Escape")  # opens the menu
                for key in menu.keys(rnd):
                    prog.key(key)
                counts["menu"] += 1
            elif midi is not None:
                note = rnd.randrange(36, 97)
                if note in held_notes:
                    midi.send("off %d %d" % (note, rnd.randrange(128)))
                    held_notes.discard(note)
                else:
                    midi.send("on %d %d %d" % (note, rnd.randrange(1, 128), rnd.randrange(1, 17)))
                    held_notes.add(note)
                counts["midi"] += 1
            events += 1
            if events % 50 == 0:
                prog.assert_running()
        for key in sorted(held_keys):
            prog.keyup(key)
        for note in sorted(held_notes):
            midi.send("off %d" % note)
        prog.click(*BUTTONS["Stop"])

        prog.close_window()
        status = prog.wait_exit(deadline=600 if VALGRIND else 120)
        out, err = prog.stdout(), prog.stderr()
        reports = [line for line in err.splitlines() if any(r in line for r in REPORTS)]
        self.assertEqual(reports, [], err[-20000:])
        self.assertEqual(status, 0, prog.console()[-20000:])

        with open(os.path.join(session.home, ".config", "sorvena", "config.json")) as f:
            config = json.load(f)
        self.assertEqual(sorted(config), sorted([
            "config_version", "last_menu_selection", "loaded_instrument_index",
            "loaded_midi_port", "loaded_sf2_file", "selected_instrument_index",
            "use_sinusoid"]))
        self.assertIsInstance(config["use_sinusoid"], bool)
        self.assertEqual(config["last_menu_selection"], menu.index)

        counts.update({
            "seconds": round(SECONDS),
            "events": events,
            "saves": out.count("Wyeksportowano melodie do pliku"),
            "loads": out.count("Pomyslnie wczytano plik"),
            "exports_ok": out.count("WavExport: eksport zakonczony sukcesem."),
            "exports_failed": out.count("WavExport: eksport nie powiodl sie."),
        })
        self.assertNotIn("Nie udalo sie zapisac pliku", err)
        self.assertNotIn("Blad podczas wczytywania pliku", out)
        return counts


if __name__ == "__main__":
    harness.run_tests()
