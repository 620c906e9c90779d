#!/usr/bin/env python3
"""Fails when a window text has no translation.

Collects the texts marked with _(), N_() and P_() from the sources (xgettext), then checks that
every one has a non-empty, non-fuzzy English text in po/en.po, that every plural text has its
three Polish forms in po/pl.po, and that msgfmt --check accepts both catalogues.

  scripts/check_translations.py                 the check (run by scripts/test.sh)
  scripts/check_translations.py --write-pot F   writes the template to F (po/sorvena.pot)
  scripts/check_translations.py --update        merges new texts into po/en.po and po/pl.po
                                                (empty, to be translated) and rewrites the pot
"""
import argparse
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["ui", "theory", "recorder", "audio", "files", "songs", "menu", "practice", "live",
           "platform", "midi", "app"]


def sources():
    files = []
    for folder in FOLDERS:
        for pattern in ("*.cpp", "*.hpp"):
            files.extend(sorted((ROOT / folder).glob(pattern)))
    return [str(f.relative_to(ROOT)) for f in files]


def make_pot(out):
    subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", "--keyword=_",
                    "--keyword=N_", "--keyword=P_:1,2", "--package-name=sorvena",
                    "--sort-by-file", "--no-wrap", "-o", str(out)] + sources(),
                   cwd=ROOT, check=True)


def unquote(text):
    body = text.strip()[1:-1]
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body):
            out.append(escapes.get(body[i + 1], body[i + 1]))
            i += 2
        else:
            out.append(body[i])
            i += 1
    return "".join(out)


def read_po(path):
    """Entries as {(msgid, msgid_plural): (msgstrs, fuzzy)}; obsolete (#~) entries skipped."""
    entries = {}
    entry, field, fuzzy = {}, None, False

    def close():
        nonlocal entry, field, fuzzy
        if "msgid" in entry:
            key = (entry["msgid"], entry.get("msgid_plural"))
            strs = [v for k, v in sorted(entry.items()) if k.startswith("msgstr")]
            entries[key] = (strs, fuzzy)
        entry, field, fuzzy = {}, None, False

    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("#~"):
            continue
        if line.startswith("#,") and "fuzzy" in line:
            if "msgid" in entry and field != "msgid":
                close()
            fuzzy = True
            continue
        if not line.strip() or line.startswith("#"):
            if field is not None and field.startswith("msgstr"):
                close()
            continue
        if line.startswith('"'):
            entry[field] += unquote(line)
            continue
        keyword, _, rest = line.partition(" ")
        if keyword == "msgid" and field is not None and field.startswith("msgstr"):
            saved = fuzzy
            close()
            fuzzy = saved
        field = keyword
        entry[field] = unquote(rest)
    close()
    return entries


def check(pot):
    failures = []
    wanted = {k for k in read_po(pot) if k[0] != ""}
    english = read_po(ROOT / "po" / "en.po")
    polish = read_po(ROOT / "po" / "pl.po")
    for key in sorted(wanted, key=lambda k: k[0]):
        strs, fuzzy = english.get(key, ([], False))
        if not strs or any(not s for s in strs) or fuzzy:
            failures.append(f"po/en.po: no English for {key[0]!r}")
        if key[1] is not None:
            strs, fuzzy = polish.get(key, ([], False))
            if len(strs) != 3 or any(not s for s in strs) or fuzzy:
                failures.append(f"po/pl.po: no three Polish forms for {key[0]!r}")
    for lang in ("en", "pl"):
        result = subprocess.run(["msgfmt", "--check", "-o", "/dev/null",
                                 str(ROOT / "po" / f"{lang}.po")], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"msgfmt --check po/{lang}.po:\n{result.stderr}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--write-pot", metavar="FILE")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    if args.write_pot:
        make_pot(pathlib.Path(args.write_pot))
        return 0
    if args.update:
        pot = ROOT / "po" / "sorvena.pot"
        make_pot(pot)
        for lang in ("en", "pl"):
            subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-wrap",
                            "--no-fuzzy-matching", str(ROOT / "po" / f"{lang}.po"), str(pot)],
                           check=True)
        return 0
    with tempfile.TemporaryDirectory() as folder:
        pot = pathlib.Path(folder) / "sorvena.pot"
        make_pot(pot)
        failures = check(pot)
        count = len([k for k in read_po(pot) if k[0] != ""])
    for failure in failures:
        print(failure)
    if failures:
        print(f"check_translations: {len(failures)} missing of {count} texts")
        return 1
    print(f"check_translations: all {count} window texts translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
