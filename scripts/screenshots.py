#!/usr/bin/env python3
"""Regenerates the README's pictures from the real program on a private X server:
docs/menu.png (the start-up menu), docs/main-screen.png (C major held with z c b),
docs/practice.png (the practice mode in F-dur: a wrong answer to IV explained and the hint lit) and
docs/grand-staff.png (the staff alone, enlarged twice: D7 held with Es-dur chosen for practice).

Usage: scripts/screenshots.py [PATH_TO_SORVENA] [OUTPUT_DIR]
       (defaults: build/sorvena and docs/ of this repository)
Needs Xvfb, xdotool and ImageMagick (scripts/setup.sh installs them).
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

MENU_BACKGROUND = (20, 20, 20)
MAIN_BACKGROUND = (30, 30, 30)
WHITE_LIT = (46, 204, 113)
HINT_BLACK = (52, 101, 200)
CHORD_COLOUR = (255, 215, 0)
# Lower part of the white keys of notes 60, 64 and 67 (white key i at x 26 + 40 i).
C_MAJOR_KEYS = [(26 + 40 * i + 19, 340) for i in (7, 9, 11)]


def chord_line(shot):
    """Pixels of the chord line ("AKORD: ...") in its colour."""
    return {(x, y) for x, y, c in shot.region(0, 65, shot.width, 96) if c == CHORD_COLOUR}


def save_png(shot, path):
    # No time chunks, so an unchanged screen gives an unchanged file.
    subprocess.run(["convert", shot.path, "-strip", "-define", "png:exclude-chunks=date,time",
                    path], check=True)
    print("wrote " + os.path.relpath(path, os.getcwd()))


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                             else os.path.join(ROOT, "build", "sorvena"))
    out_dir = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs"))
    if not os.access(binary, os.X_OK):
        sys.exit("not an executable: %s (build first, or give its path)" % binary)
    harness.require_tools("convert", "import")
    os.makedirs(out_dir, exist_ok=True)

    with harness.Session(binary=binary) as session:
        prog = session.start()
        first = prog.wait_shot(lambda s: s.pixel(2, 2) in (MENU_BACKGROUND, MAIN_BACKGROUND),
                               what="the first frame")
        if first.pixel(2, 2) == MENU_BACKGROUND:
            # Let the whole menu settle (its rule under the header is the last thing drawn).
            menu = prog.wait_shot(lambda s: s.pixel(600, 100) == (100, 100, 100),
                                  what="the menu drawn")
            save_png(menu, os.path.join(out_dir, "menu.png"))
            prog.key("Escape")
        else:
            print("this build starts without a menu: docs/menu.png left as it is")

        idle = chord_line(prog.wait_shot(lambda s: s.pixel(2, 2) == MAIN_BACKGROUND and chord_line(s),
                                         what="the main screen"))
        prog.keydown("z", "c", "b")
        chord = prog.wait_shot(
            lambda s: all(s.pixel(x, y) == WHITE_LIT for x, y in C_MAJOR_KEYS)
            and chord_line(s) not in (idle, set()),
            what="z c b to light C E G and name the chord")
        save_png(chord, os.path.join(out_dir, "main-screen.png"))
        prog.keyup("z", "c", "b")
        prog.close_window()
        prog.wait_exit()

        # The practice mode on a progression in F-dur: F answered, then F-sus2 played for Bb.
        config = os.path.join(session.home, ".config", "sorvena")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
            f.write('{"drill": "progresje", "key": "F-dur", "progressions": ["I-IV-V-I"]}\n')
        prog = session.start()
        prog.leave_start_menu()
        prog.key("F2")
        prog.wait_stdout("[Cwiczenia] ZAGRAJ: F (I, F-dur)")
        prog.keydown("v", "n", "q")
        prog.wait_stdout("[Cwiczenia] DOBRZE: F")
        prog.keyup("v", "n", "q")
        prog.wait_stdout("[Cwiczenia] ZAGRAJ: Bb (IV, F-dur)")
        prog.keydown("v", "b", "q")
        prog.keyup("v", "b", "q")
        prog.wait_stdout("[Cwiczenia] Blad: Bb")
        # The hint: Bb's keys in the hint colour (A#4 is the black key at x 533).
        hint = prog.wait_shot(lambda s: s.pixel(545, 300) == HINT_BLACK, what="the hint lit")
        save_png(hint, os.path.join(out_dir, "practice.png"))
        prog.close_window()
        prog.wait_exit()

        # The staff in Es-dur: D7 (D F# A C) has a sharp and a natural against the signature.
        with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
            f.write('{"roots": "Es-dur"}\n')
        prog = session.start()
        prog.leave_start_menu()
        prog.keydown("x", "g", "n", "q")
        # The sharp's and the natural's strokes left of the heads (F#4 at y 116, A4 at 108).
        staff = prog.wait_shot(lambda s: sum(min(s.pixel(x, y)) >= 200 for x in range(1040, 1058)
                                             for y in range(100, 125)) > 20,
                               what="D7 written with its accidentals")
        path = os.path.join(out_dir, "grand-staff.png")
        subprocess.run(["convert", staff.path, "-crop", "300x175+870+50", "+repage", "-resize",
                        "200%", "-strip", "-define", "png:exclude-chunks=date,time", path],
                       check=True)
        print("wrote " + os.path.relpath(path, os.getcwd()))
        prog.keyup("x", "g", "n", "q")
        prog.close_window()
        prog.wait_exit()


if __name__ == "__main__":
    main()
