"""The window on any screen: resized to twice the layout it shows everything twice as large (the
piano filling it, a held key lit at its scaled place, the chord line sharp enough for OCR, a
button clicked where it is drawn); F11 makes it full screen in the menu, on the main screen and
in the practice mode, and back; F10 swaps in the colour-blind-safe palette, checked by simulating
deuteranopia and protanopia on the screenshots; okno.json keeps all this across a restart.

Usage: window_test.py PATH_TO_SORVENA. OCR needs tesseract (tesseract-ocr) and full screen a window
manager (openbox), both from scripts/setup.sh; without them those checks say so and are skipped.
Without a window manager F11 makes the window cover the display itself, checked on its own.
"""

import collections
import contextlib
import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from main_screen_test import (BLACK_LIT, BLACK_UNLIT, KEYS, WHITE_LIT, WHITE_UNLIT,  # noqa: E402
                              first_frame)
from practice_test import TARGET_LINE, computer_keys, voicing, wrong_third  # noqa: E402

BACKGROUND = harness.MAIN_BACKGROUND
MENU_BACKGROUND = harness.MENU_BACKGROUND
LAYOUT = (1170, 480)
BIG = (2340, 960)
SCREEN = "2560x1600"

# The colour-blind-safe palette (README: "Window, full screen and palette").
SAFE_WHITE_LIT = (0, 114, 178)
SAFE_BLACK_LIT = (86, 180, 233)
SAFE_RIGHT = (86, 180, 233)
SAFE_WRONG = (230, 159, 0)
STANDARD_RIGHT = (46, 204, 113)
STANDARD_WRONG = (231, 76, 60)
ANSWER_ROW = (112, 140)  # layout y range of the practice mode's answer line
CHORD_ROW = (65, 96)

# Machado, Oliveira and Fernandes 2009, severity 1.0, on linear sRGB.
DEUTERANOPIA = ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413),
                (-0.011820, 0.042940, 0.968881))
PROTANOPIA = ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216),
              (-0.003882, -0.048116, 1.051998))
NORMAL = ((1, 0, 0), (0, 1, 0), (0, 0, 1))


def seen_lab(rgb, vision):
    """CIE L*a*b* (D65) of an sRGB colour as seen through a colour-vision matrix."""
    lin = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4
           for c in rgb]
    r, g, b = [min(1.0, max(0.0, sum(vision[i][j] * lin[j] for j in range(3))))
               for i in range(3)]
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


def delta_e(a, b, vision):
    """CIE76 difference of two colours as seen with `vision`."""
    la, lb = seen_lab(a, vision), seen_lab(b, vision)
    return sum((p - q) ** 2 for p, q in zip(la, lb)) ** 0.5


def scaled(x, y, scale=2, offset=(0, 0)):
    """A layout point in the window, rounded as the program rounds edges."""
    return round(offset[0] + x * scale), round(offset[1] + y * scale)


def text_colour(shot, y_range, scale=2, offset=(0, 0)):
    """The most common colour other than the background in a text row: the glyphs' own colour."""
    x0, y0 = scaled(20, y_range[0], scale, offset)
    x1, y1 = scaled(700, y_range[1], scale, offset)
    counts = collections.Counter(c for _, _, c in shot.region(x0, y0, x1, y1) if c != BACKGROUND)
    return counts.most_common(1)[0][0] if counts else None


def extent(shot, colour, x0, y0, x1, y1):
    """Bounding box (x0, y0, x1, y1) of the pixels of `colour` in the rectangle, or None."""
    found = [(x, y) for x, y, c in shot.region(x0, y0, x1, y1) if c == colour]
    if not found:
        return None
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def piano_mismatches(shot, lit, scale=2, offset=(0, 0), white_lit=WHITE_LIT,
                     black_lit=BLACK_LIT):
    wrong = []
    for note, (x, y, white) in sorted(KEYS.items()):
        want = ((white_lit if white else black_lit) if note in lit
                else (WHITE_UNLIT if white else BLACK_UNLIT))
        got = shot.pixel(*scaled(x, y, scale, offset))
        if got != want:
            wrong.append("note %d at %s is %s, expected %s"
                         % (note, scaled(x, y, scale, offset), got, want))
    return wrong


def geometry(prog):
    out = prog._xdotool("getwindowgeometry", prog.window)
    size = out.split("Geometry:")[1].split()[0]
    return tuple(int(v) for v in size.split("x"))


def resize(prog, width, height):
    prog._xdotool("windowmove", prog.window, 0, 0)
    prog._xdotool("windowsize", prog.window, width, height)
    harness.wait_for(lambda: geometry(prog) == (width, height), what="the window resized")


def ocr(path, box):
    """Text that tesseract reads in the box of a screenshot (one line)."""
    crop = path + ".line.png"
    x0, y0, x1, y1 = box
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0),
                    "+repage", crop], check=True, capture_output=True)
    result = subprocess.run(["tesseract", crop, "-", "--psm", "7"], capture_output=True,
                            text=True, timeout=120)
    return " ".join(result.stdout.split())


@contextlib.contextmanager
def xft_dpi(display, dpi):
    """Sets the X resource Xft.dpi as a desktop does for its scale (the root window's
    RESOURCE_MANAGER property, which xrdb writes), for as long as the block runs: the connection
    stays open, since Xvfb forgets the property when its last client leaves."""
    libx11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    libx11.XOpenDisplay.restype = ctypes.c_void_p
    libx11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    libx11.XDefaultRootWindow.restype = ctypes.c_ulong
    libx11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    libx11.XInternAtom.restype = ctypes.c_ulong
    libx11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    libx11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_char_p, ctypes.c_int]
    libx11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    libx11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = libx11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        data = ("Xft.dpi:\t%d\n" % dpi).encode()
        xa_string = 31
        libx11.XChangeProperty(dpy, libx11.XDefaultRootWindow(dpy),
                               libx11.XInternAtom(dpy, b"RESOURCE_MANAGER", 0), xa_string, 8, 0,
                               data, len(data))
        libx11.XSync(dpy, 0)
        yield
    finally:
        libx11.XCloseDisplay(dpy)


class WindowTest(unittest.TestCase):

    def test_the_window_opens_at_the_desktops_scale(self):
        # A desktop at 150 %.
        with harness.Session(screen=SCREEN) as s, xft_dpi(s.display, 144):
            okno = os.path.join(s.home, ".config", "sorvena", "okno.json")
            prog = s.start()
            prog.wait_shot(lambda sh: sh.pixel(2, 2) == MENU_BACKGROUND, what="the menu")
            prog.key("Escape")
            prog.wait_shot(lambda sh: (sh.width, sh.height) == (1755, 720)
                           and not piano_mismatches(sh, set(), 1.5),
                           what="the piano at 150 %")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)
            os.remove(okno)  # else the size just used is restored
            # GDK_SCALE comes before Xft.dpi.
            prog = s.start(env={"GDK_SCALE": "2"})
            prog.wait_shot(lambda sh: (sh.width, sh.height) == BIG, what="the window at 200 %")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)

    def test_a_window_twice_the_size_shows_everything_twice_as_large(self):
        with harness.Session(screen=SCREEN) as s:
            prog = s.start()
            first_frame(prog)
            small = prog.screenshot()
            resize(prog, *BIG)
            # z c b: C major from C4.
            prog.keydown("z", "c", "b")
            shot = prog.wait_shot(
                lambda sh: (sh.width, sh.height) == BIG and not piano_mismatches(sh, {60, 64, 67}),
                what="the piano at twice its size with C major lit")
            # The piano fills the window: the first and last white keys' outer edges at twice
            # their places, the background beyond them.
            self.assertEqual(shot.pixel(51, 700), BACKGROUND)
            self.assertEqual(shot.pixel(52, 700), (0, 0, 0), "the first key's frame")
            self.assertEqual(shot.pixel(54, 700), WHITE_UNLIT)
            self.assertEqual(shot.pixel(2285, 700), WHITE_UNLIT)
            self.assertEqual(shot.pixel(2288, 700), BACKGROUND)
            self.assertEqual(shot.pixel(2250, 896), WHITE_UNLIT)
            self.assertEqual(shot.pixel(2250, 899), (0, 0, 0), "the frame, two pixels wide")
            self.assertEqual(shot.pixel(2250, 900), BACKGROUND)
            # The chord line is drawn at twice the font size, not stretched: twice as wide and
            # tall as at the layout's size, within the font's rounding of each letter's advance
            # to whole pixels (14 at 24 points, 29 at 48).
            idle = extent(small, (255, 215, 0), 0, CHORD_ROW[0], 1170, CHORD_ROW[1])
            prog.keyup("z", "c", "b")
            idle_big = prog.wait_shot(
                lambda sh: not piano_mismatches(sh, set()), what="the keys released")
            big = extent(idle_big, (255, 215, 0), 0, 2 * CHORD_ROW[0], 2340, 2 * CHORD_ROW[1])
            self.assertIsNotNone(idle)
            self.assertIsNotNone(big)
            for small_side, big_side in ((idle[2] - idle[0], big[2] - big[0]),
                                         (idle[3] - idle[1], big[3] - big[1])):
                self.assertTrue(1.9 <= big_side / small_side <= 2.1, (idle, big))
            self.assertLessEqual(abs(big[0] - 2 * idle[0]), 2, (idle, big))
            if shutil.which("tesseract"):
                prog.keydown("z", "c", "b")
                held = prog.wait_shot(lambda sh: not piano_mismatches(sh, {60, 64, 67}),
                                      what="C major lit again")
                text = ocr(held.path, (30, 2 * CHORD_ROW[0] - 6, 1400, 2 * CHORD_ROW[1] + 6))
                self.assertEqual(text, "AKORD: C", "tesseract read %r" % text)
                prog.keyup("z", "c", "b")
            else:
                print("tesseract missing: the chord line's OCR is skipped", flush=True)
            # A click where the practice button is drawn opens the practice mode.
            prog.click(*scaled(985, 27))
            prog.wait_stdout("[Cwiczenia] ZAGRAJ: ")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)
            with open(os.path.join(s.home, ".config", "sorvena", "okno.json")) as f:
                saved = json.load(f)
            self.assertEqual((saved["width"], saved["height"], saved["fullscreen"]),
                             (BIG[0], BIG[1], False))
            # The next start opens at that size.
            again = s.start()
            again.wait_shot(lambda sh: (sh.width, sh.height) == BIG, what="the remembered size")

    def full_screen_round_trip(self, s, prog, display, scale, offset):
        """From the main screen in full screen: a key lit and the practice mode at their scaled
        places, back to the window at the layout's own pixels, full again, and okno.json keeps
        the window's size with full screen on."""
        prog.keydown("z")
        prog.wait_shot(lambda sh: not piano_mismatches(sh, {60}, scale, offset),
                       what="C4 lit full screen")
        prog.keyup("z")
        prog.key("F2")
        prog.wait_stdout("[Cwiczenia] ZAGRAJ: ")
        # The practice button's frame, one layout pixel at its scaled place.
        prog.wait_shot(lambda sh: sh.pixel(*scaled(985, 8, scale, offset)) == (255, 255, 255)
                       and sh.pixel(*scaled(985, 10, scale, offset)) != (255, 255, 255),
                       what="the practice mode full screen")
        prog.key("F11")
        prog.wait_stdout("[Okno] Pelny ekran: wylaczony")
        prog.wait_shot(lambda sh: (sh.width, sh.height) == LAYOUT
                       and not piano_mismatches(sh, set(), 1), what="the window again")
        prog.key("F11")
        prog.wait_shot(lambda sh: (sh.width, sh.height) == display, what="full again")
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0)
        with open(os.path.join(s.home, ".config", "sorvena", "okno.json")) as f:
            saved = json.load(f)
        self.assertTrue(saved["fullscreen"])
        self.assertEqual((saved["width"], saved["height"]), LAYOUT)

    def test_f11_makes_every_screen_full_screen_and_back(self):
        if not shutil.which("openbox"):
            self.skipTest("openbox missing: full screen needs a window manager")
        with harness.Session(screen="1280x800") as s:
            s.spawn(["openbox"], name="openbox")
            # A window manager that answers for the desktop is ready.
            harness.wait_for(lambda: subprocess.run(
                ["xdotool", "get_desktop"], env=s.x_env, capture_output=True).returncode == 0,
                what="openbox")
            prog = s.start()
            prog.wait_shot(lambda sh: sh.pixel(2, 2) == MENU_BACKGROUND, what="the menu")
            # Full screen from the menu: the layout scaled by 1280/1170, bars above and below.
            prog.key("F11")
            scale = 1280 / 1170
            offset = (0, int((800 - 480 * scale) // 2))
            prog.wait_shot(lambda sh: (sh.width, sh.height) == (1280, 800),
                           what="the menu full screen")
            prog.wait_stdout("[Okno] Pelny ekran: wlaczony")
            prog.key("Escape")
            prog.wait_shot(lambda sh: sh.pixel(640, 2) == BACKGROUND
                           and not piano_mismatches(sh, set(), scale, offset),
                           what="the main screen full screen")
            self.full_screen_round_trip(s, prog, (1280, 800), scale, offset)
            again = s.start()
            again.wait_shot(lambda sh: (sh.width, sh.height) == (1280, 800),
                            what="full screen after a restart")

    def test_f11_without_a_window_manager_covers_the_display_and_draws_for_it(self):
        # No window manager to grant full screen: the window itself covers the display, the
        # drawing follows the size the window really has, and that is what okno.json keeps.
        with harness.Session(screen="1600x1000") as s:
            prog = s.start()
            prog.wait_shot(lambda sh: sh.pixel(2, 2) == MENU_BACKGROUND, what="the menu")
            prog.key("Escape")
            prog.wait_shot(lambda sh: (sh.width, sh.height) == LAYOUT
                           and not piano_mismatches(sh, set(), 1), what="the main screen")
            prog.key("F11")
            prog.wait_stdout("[Okno] Pelny ekran: wlaczony")
            scale = 1600 / 1170
            offset = (0, int((1000 - 480 * scale) // 2))
            prog.wait_shot(lambda sh: (sh.width, sh.height) == (1600, 1000)
                           and not piano_mismatches(sh, set(), scale, offset),
                           what="the piano drawn for the whole display")
            self.full_screen_round_trip(s, prog, (1600, 1000), scale, offset)
            # Started full screen, and back to the window kept.
            again = s.start()
            again.wait_shot(lambda sh: (sh.width, sh.height) == (1600, 1000),
                            what="full screen after a restart")
            again.key("F11")
            again.wait_stdout("[Okno] Pelny ekran: wylaczony")
            again.wait_shot(lambda sh: (sh.width, sh.height) == LAYOUT,
                            what="the remembered window")

    def test_f10_palette_tells_every_state_apart_in_simulated_colour_vision(self):
        with harness.Session(screen=SCREEN) as s:
            prog = s.start()
            first_frame(prog)
            resize(prog, *BIG)
            prog.key("F2")
            target = harness.wait_for(lambda: TARGET_LINE.search(prog.stdout()),
                                      what="a target").group(1)

            def answer_colours():
                """(right, wrong) text colours from screenshots of a right and a wrong answer."""
                wrong, _, _ = wrong_third(target)
                # The last answer's line stays beside the next target until a new answer.
                before = text_colour(prog.screenshot(), ANSWER_ROW)
                prog.keydown(*computer_keys(wrong))
                shot = prog.wait_shot(
                    lambda sh: text_colour(sh, ANSWER_ROW) not in (None, before),
                    what="the wrong answer's line")
                wrong_colour = text_colour(shot, ANSWER_ROW)
                prog.keyup(*computer_keys(wrong))
                prog.keydown(*computer_keys(voicing(target)))
                shot = prog.wait_shot(
                    lambda sh: text_colour(sh, ANSWER_ROW) not in (None, wrong_colour),
                    what="the right answer's line")
                right_colour = text_colour(shot, ANSWER_ROW)
                return right_colour, wrong_colour, shot

            right, wrong, _ = answer_colours()
            self.assertEqual((right, wrong), (STANDARD_RIGHT, STANDARD_WRONG))
            keys = computer_keys(voicing(target))
            prog.keyup(*keys)
            # Red and green, far apart to normal vision, come close for deuteranopes.
            self.assertGreater(delta_e(right, wrong, NORMAL), 100)
            self.assertLess(delta_e(right, wrong, DEUTERANOPIA), 30)

            prog.key("F10")
            prog.wait_stdout("[Okno] Paleta: dla_daltonistow")
            target = harness.wait_for(
                lambda: TARGET_LINE.findall(prog.stdout())[1:2], what="the next target")[0]
            right, wrong, shot = answer_colours()
            self.assertEqual((right, wrong), (SAFE_RIGHT, SAFE_WRONG))
            lit = set(voicing(target))
            self.assertEqual(piano_mismatches(shot, lit, white_lit=SAFE_WHITE_LIT,
                                              black_lit=SAFE_BLACK_LIT), [])
            # A lit key carries a mark (white on a white key, black on a black one).
            note = min(lit)
            x, _, white = KEYS[note]
            mark_y = 431 if white else 341
            self.assertEqual(shot.pixel(*scaled(x, mark_y)),
                             (255, 255, 255) if white else (0, 0, 0), "the lit key's mark")
            # Lit against unlit keys, right against wrong, as each vision sees the screenshots.
            white_pairs = [(shot.pixel(*scaled(*KEYS[n][:2])), WHITE_UNLIT)
                           for n in lit if KEYS[n][2]]
            black_pairs = [(shot.pixel(*scaled(*KEYS[n][:2])), BLACK_UNLIT)
                           for n in lit if not KEYS[n][2]]
            for vision in (NORMAL, DEUTERANOPIA, PROTANOPIA):
                self.assertGreater(delta_e(right, wrong, vision), 40)
                for a, b in white_pairs + black_pairs:
                    self.assertGreater(delta_e(a, b, vision), 40, (a, b))
            prog.keyup(*computer_keys(voicing(target)))
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0)
            with open(os.path.join(s.home, ".config", "sorvena", "okno.json")) as f:
                self.assertEqual(json.load(f)["palette"], "dla_daltonistow")


if __name__ == "__main__":
    harness.run_tests()
