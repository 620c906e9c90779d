"""The Debian package that `cpack -G DEB` builds: its control fields, its files, and a Depends
line that names the package of every library the packaged binary links. Nothing is installed on
the machine.

Usage: package_test.py BUILD_DIR [unittest options]
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD_DIR = None
WORK_DIR = None
DEB = None

# What a fresh Debian 12 machine must pull in for Sorvena to start and speak.
REQUIRED_DEPENDS = {"libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "librtmidi6", "libfluidsynth3",
                    "fonts-liberation", "fonts-oflb-euterpe", "zenity"}

EXPECTED_FILES = {
    "./usr/bin/sorvena": "-rwxr-xr-x",
    "./usr/share/applications/sorvena.desktop": "-rw-r--r--",
    "./usr/share/icons/hicolor/scalable/apps/sorvena.svg": "-rw-r--r--",
    "./usr/share/man/man1/sorvena.1.gz": "-rw-r--r--",
    "./usr/share/metainfo/io.github.sorvena.Sorvena.metainfo.xml": "-rw-r--r--",
    "./usr/share/doc/sorvena/copyright": "-rw-r--r--",
}
# The shipped songs.
EXPECTED_FILES.update({
    "./usr/share/sorvena/piosenki/" + name: "-rw-r--r--"
    for name in os.listdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                        "data", "piosenki"))})

LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")


def run(*args):
    result = subprocess.run(list(args), capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed:\n%s%s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout


def field(name):
    return run("dpkg-deb", "-f", DEB, name).strip()


def relation_names(value):
    """Package names of a relation field: "a (>= 1), b | c" gives {"a", "b", "c"}."""
    names = set()
    for part in re.split(r"[,|]", value):
        part = part.strip()
        if part:
            names.add(re.match(r"[a-z0-9][a-z0-9+.-]*", part).group(0))
    return names


def project_version():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M)
    return match.group(1).strip()


def setUpModule():
    global WORK_DIR, DEB
    WORK_DIR = tempfile.mkdtemp(prefix="sorvena-deb-")
    run("cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
        "-B", WORK_DIR)
    debs = glob.glob(os.path.join(WORK_DIR, "*.deb"))
    if len(debs) != 1:
        raise RuntimeError("expected one .deb in %s, found %s" % (WORK_DIR, debs))
    DEB = debs[0]


def tearDownModule():
    shutil.rmtree(WORK_DIR, ignore_errors=True)


class PackageTest(unittest.TestCase):
    def test_control_fields(self):
        info = run("dpkg-deb", "-I", DEB)
        self.assertIn(" Package: sorvena\n", info)
        self.assertEqual(field("Version"), project_version())
        self.assertEqual(field("Section"), "sound")
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        description = field("Description").splitlines()
        self.assertTrue(description[0].strip(), "no synopsis")
        self.assertGreater(len(description), 1, "no long description")
        self.assertLessEqual(REQUIRED_DEPENDS, relation_names(field("Depends")))
        self.assertIn("fluid-soundfont-gm", relation_names(field("Recommends")))

    def test_contents(self):
        listing = {}
        for line in run("dpkg-deb", "-c", DEB).splitlines():
            columns = line.split()
            listing[columns[-1]] = (columns[0], columns[1])
        for path, mode in EXPECTED_FILES.items():
            with self.subTest(path=path):
                self.assertIn(path, listing)
                self.assertEqual(listing[path], (mode, "root/root"))
        # Nothing of the build or the tests slips in.
        unexpected = [p for p, (mode, _) in listing.items()
                      if not mode.startswith("d") and p not in EXPECTED_FILES]
        self.assertEqual(unexpected, [])

    def test_copyright_is_the_licence_in_debian_format(self):
        root = os.path.join(WORK_DIR, "doc-root")
        run("dpkg-deb", "-x", DEB, root)
        with open(os.path.join(root, "usr", "share", "doc", "sorvena", "copyright"),
                  encoding="utf-8") as f:
            text = f.read()
        header, _, files = text.partition("\n\n")
        self.assertEqual(header.splitlines()[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/"
                         "copyright-format/1.0/")
        stanza = files.splitlines()
        self.assertEqual(stanza[:3], ["Files: *", "Copyright: 2026 Sorvena developers",
                                      "License: Expat"])
        # The licence text continues the field: each line indented, an empty line as " .".
        body = [line[1:] if line != " ." else "" for line in stanza[3:]]
        with open(LICENSE, encoding="utf-8") as f:
            licence = f.read().splitlines()
        self.assertEqual(licence[0], "MIT License")
        self.assertEqual(licence[2], "Copyright (c) 2026 Sorvena developers")
        self.assertEqual(body, licence[4:])

    def test_depends_names_every_linked_library(self):
        root = os.path.join(WORK_DIR, "root")
        run("dpkg-deb", "-x", DEB, root)
        binary = os.path.join(root, "usr", "bin", "sorvena")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                            run("readelf", "-d", binary))
        self.assertIn("libSDL2-2.0.so.0", needed)
        resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", binary), re.M))
        depends = relation_names(field("Depends"))
        for library in needed:
            with self.subTest(library=library):
                self.assertIn(library, resolved, "ldd cannot resolve it")
                multiarch = os.path.basename(os.path.dirname(resolved[library]))
                owner = run("dpkg", "-S", "*/%s/%s" % (multiarch, library))
                package = owner.splitlines()[0].split(":")[0]
                self.assertIn(package, depends)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest options]" % sys.argv[0])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    tools = ("cpack", "dpkg-deb", "dpkg", "readelf", "ldd")
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing), flush=True)
        sys.exit(harness.SKIP)
    unittest.main(verbosity=2)
