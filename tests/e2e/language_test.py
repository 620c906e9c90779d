"""The window's language in the real program: LANGUAGE=en shows the menu, the drill and --help
in English; LANGUAGE=pl and no locale at all show the same Polish pixels; choosing English in the
menu's "7. Język / Language" changes the window at once and is kept in jezyk.json for the next
start.

Usage: language_test.py PATH_TO_SORVENA. Reading the English words needs tesseract.
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MENU_BACKGROUND = harness.MENU_BACKGROUND
GREEN = (46, 204, 113)
# The main list: the title, the help line and the seven lines from y 130, 35 apart.
MENU_TEXT = (40, 20, 1150, 370)


def ocr(path, box):
    """The words tesseract reads in the box of a screenshot (a block of lines)."""
    crop = path + ".box.png"
    x0, y0, x1, y1 = box
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0),
                    "+repage", "-negate", "-scale", "200%", crop], check=True, capture_output=True)
    result = subprocess.run(["tesseract", crop, "-", "--psm", "6"], capture_output=True,
                            text=True, timeout=120)
    return " ".join(result.stdout.split())


def menu_line(line):
    """Predicate: the start-up menu's main list with `line` green."""
    def shows(shot):
        if shot.pixel(2, 2) != MENU_BACKGROUND:
            return False
        green = {i for i in range(7)
                 if shot.count(GREEN, 60, 130 + 35 * i + 4, 400, 130 + 35 * i + 28) > 0}
        return green == {line}
    return shows


def text_pixels(shot, box):
    x0, y0, x1, y1 = box
    return [c for _, _, c in shot.region(x0, y0, x1, y1)]


class LanguageTest(unittest.TestCase):
    def menu_shot(self, session, env):
        prog = session.start(env=env)
        shot = prog.wait_shot(menu_line(0), what="the menu with its first line green")
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())
        return shot

    def test_polish_without_a_locale_and_with_pl_english_with_en(self):
        with harness.Session() as session:
            none = self.menu_shot(session, None)
            polish = self.menu_shot(session, {"LANGUAGE": "pl", "LANG": "pl_PL.UTF-8"})
            c_locale = self.menu_shot(session, {"LC_ALL": "C"})
            english = self.menu_shot(session, {"LANGUAGE": "en"})
            # Polish as it has always been, pixel for pixel, with pl, with C and with nothing.
            self.assertEqual(text_pixels(none, MENU_TEXT), text_pixels(polish, MENU_TEXT))
            self.assertEqual(text_pixels(none, MENU_TEXT), text_pixels(c_locale, MENU_TEXT))
            self.assertNotEqual(text_pixels(none, MENU_TEXT), text_pixels(english, MENU_TEXT))
            if harness.shutil.which("tesseract"):
                words = ocr(english.path, MENU_TEXT)
                for word in ("SETTINGS MENU", "MIDI device", "Quit", "About"):
                    self.assertIn(word, words, "tesseract read %r" % words)
                self.assertNotIn("Wyj", words)

            # --help follows the locale too, without a window.
            for env, first in (({"LANGUAGE": "en"}, "Usage: sorvena"),
                               ({"LANG": "C"}, "Uzycie: sorvena")):
                result = subprocess.run([harness.BINARY, "--help"], capture_output=True,
                                        text=True, env=session.env(extra=env), timeout=30)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(first), result.stdout[:80])

    def test_menu_choice_switches_at_once_and_is_kept(self):
        with harness.Session() as session:
            prog = session.start()
            polish = prog.wait_shot(menu_line(0), what="the Polish menu")
            prog.key("Up")  # wraps to the last line, "7. Język / Language"
            prog.wait_shot(menu_line(6), what="the language line green")
            prog.key("Return")
            # Automatycznie, Polski, English: the choice now (automatic) is green.
            prog.wait_shot(lambda s: s.count(GREEN, 80, 174, 400, 198) > 0,
                           what="the language list on Automatycznie")
            prog.key("Down", "Down", "Return")
            english = prog.wait_shot(menu_line(6), what="back on the language line")
            self.assertNotEqual(text_pixels(polish, (40, 20, 1150, 120)),
                                text_pixels(english, (40, 20, 1150, 120)),
                                "the title did not change at once")
            path = os.path.join(session.home, ".config", "sorvena", "jezyk.json")
            with open(path, encoding="utf-8") as f:
                self.assertEqual(json.load(f), {"jezyk": "angielski"})
            if harness.shutil.which("tesseract"):
                words = ocr(english.path, MENU_TEXT)
                self.assertIn("Quit", words, "tesseract read %r" % words)

            # The drill in English; the console stays as scripts read it.
            prog.key("Escape")
            prog.wait_shot(lambda s: s.pixel(2, 2) == harness.MAIN_BACKGROUND,
                           what="the main screen")
            prog.key("F2")
            if harness.shutil.which("tesseract"):
                harness.wait_for(
                    lambda: "Answers" in ocr(prog.screenshot().path, (20, 170, 700, 200)),
                    what="the drill's count line in English")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertNotIn("Answers", prog.stdout())

            # The next start keeps the choice, whatever the environment says.
            again = session.start(env={"LANGUAGE": "pl"})
            # config.json brings the menu back on the line it was left on.
            kept = again.wait_shot(menu_line(6), what="the menu again on the language line")
            self.assertEqual(text_pixels(kept, (40, 20, 1150, 120)),
                             text_pixels(english, (40, 20, 1150, 120)))
            again.close_window()
            self.assertEqual(again.wait_exit(), 0, again.console())


if __name__ == "__main__":
    harness.run_tests()
