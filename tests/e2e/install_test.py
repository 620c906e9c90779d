"""Sorvena as installed by `cmake --install`: the files land where a desktop finds them, the
launcher and the software-centre entry validate, --help and --version answer without a display,
and the installed binary, started from a folder that holds no font, draws its text and opens a
MIDI file given to it.

Usage: install_test.py BUILD_DIR [unittest options]
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CHORD_COLOUR = (255, 215, 0)
CHORD_ROWS = (65, 96)  # y range of the chord line, "AKORD: ..."

BUILD_DIR = None
PREFIX = None

# One note C4 held for 500 ms: format 0, 500 ticks per quarter note, as our own writer makes.
SMALL_MIDI = (b"MThd" + bytes([0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xF4])
              + b"MTrk" + bytes([0, 0, 0, 13])
              + bytes([0x00, 0x90, 60, 100, 0x83, 0x74, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00]))


def installed(*parts):
    return os.path.join(PREFIX, *parts)


def project_version():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M)
    return match.group(1).strip()


def desktop_entry(path):
    """Key -> value of the [Desktop Entry] group."""
    entry = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    for line in lines[1:]:
        if line.startswith("["):
            break
        if line and not line.startswith("#"):
            key, _, value = line.partition("=")
            entry[key] = value
    return entry


def no_display_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def setUpModule():
    global PREFIX
    PREFIX = tempfile.mkdtemp(prefix="sorvena-prefix-")
    result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", PREFIX],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


class InstallTest(unittest.TestCase):
    def test_files_land_where_a_desktop_finds_them(self):
        binary = installed("bin", "sorvena")
        self.assertTrue(os.access(binary, os.X_OK), binary)
        self.assertTrue(os.path.isfile(installed("share", "icons", "hicolor", "scalable", "apps",
                                                 "sorvena.svg")))
        with gzip.open(installed("share", "man", "man1", "sorvena.1.gz"), "rt") as man:
            self.assertTrue(man.read().startswith(".TH SORVENA 1"))
        with gzip.open(installed("share", "man", "pl", "man1", "sorvena.1.gz"), "rt") as man:
            self.assertIn(".SH OPIS", man.read())

    def test_installed_program_finds_its_catalogues(self):
        # Run from the prefix, away from the build tree's catalogues.
        for env, first in (({"LANGUAGE": "en"}, "Usage: sorvena"), ({"LANG": "C"}, "Uzycie")):
            result = subprocess.run([installed("bin", "sorvena"), "--help"], capture_output=True,
                                    text=True, env=dict(os.environ, **env), timeout=30)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(result.stdout.startswith(first), result.stdout[:80])

    def test_launcher_validates_and_opens_midi_files(self):
        path = installed("share", "applications", "sorvena.desktop")
        check = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        report = check.stdout + check.stderr
        self.assertEqual(check.returncode, 0, report)
        self.assertNotIn("error", report)
        self.assertNotIn("warning", report)

        entry = desktop_entry(path)
        # %f: the file manager's file becomes the program's one argument.
        self.assertEqual(entry["Exec"], "sorvena %f")
        self.assertEqual(entry["Icon"], "sorvena")
        self.assertEqual(entry["Name"], "Sorvena")
        self.assertEqual(entry["Terminal"], "false")
        self.assertIn("Comment[pl]", entry)
        self.assertEqual(set(entry["MimeType"].strip(";").split(";")),
                         {"audio/midi", "audio/x-midi"})
        self.assertLessEqual({"Audio", "Music", "Education"},
                             set(entry["Categories"].strip(";").split(";")))

    def test_software_centre_entry_validates_and_names_the_launcher(self):
        path = installed("share", "metainfo", "io.github.sorvena.Sorvena.metainfo.xml")
        check = subprocess.run(["appstreamcli", "validate", "--no-net", path],
                               capture_output=True, text=True)
        report = check.stdout + check.stderr
        self.assertEqual(check.returncode, 0, report)
        # Errors and warnings are lines "E: ..." and "W: ..."; hints and pedantic notes may stay.
        self.assertEqual(re.findall(r"^[EW]: .*$", report, re.M), [])

        root = ElementTree.parse(path).getroot()
        launcher = root.find("launchable[@type='desktop-id']").text
        self.assertTrue(os.path.isfile(installed("share", "applications", launcher)), launcher)
        self.assertEqual([r.get("version") for r in root.iter("release")][0], project_version())
        self.assertIsNotNone(root.find("description/p[@{http://www.w3.org/XML/1998/namespace}"
                                       "lang='pl']"))
        self.assertEqual(root.findtext("project_license"), "MIT")

    def test_help_and_version_answer_without_a_display(self):
        binary = installed("bin", "sorvena")
        for option, expected in [("--help", "Uzycie: sorvena [PLIK.mid]"), ("-h", "--version"),
                                 ("--version", "sorvena %s\n" % project_version())]:
            with self.subTest(option=option):
                result = subprocess.run([binary, option], env=no_display_env(),
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                self.assertEqual(result.stderr, "")

    def test_runs_from_another_folder_draws_text_and_opens_a_midi_file(self):
        with harness.Session(binary=installed("bin", "sorvena")) as session:
            # A folder with no ttf/ in it: the font must come from the system.
            elsewhere = os.path.join(session.dir, "elsewhere")
            os.mkdir(elsewhere)
            song = os.path.join(session.dir, "piosenka.mid")
            with open(song, "wb") as f:
                f.write(SMALL_MIDI)

            prog = session.start(args=[song], cwd=elsewhere)
            shot = prog.leave_start_menu(
                lambda s: s.pixel(2, 2) == harness.MAIN_BACKGROUND
                and s.count(CHORD_COLOUR, 0, CHORD_ROWS[0], s.width, CHORD_ROWS[1]) > 0,
                what="the chord line drawn in %s" % (CHORD_COLOUR,))
            self.assertEqual((shot.width, shot.height), (1170, 480))
            prog.wait_stdout("Pomyslnie wczytano plik" + song + "Gotowy do odtworzenia")

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest options]" % sys.argv[0])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    harness.require_tools("desktop-file-validate", "appstreamcli", "cmake")
    unittest.main(verbosity=2)
