"""Nothing a learner made is lost however the program ends: a terminal closed (SIGHUP), SIGTERM,
Ctrl+C, or the X server gone keep the recording and the settings; each quit's recording is kept
beside the earlier ones; an unreadable config.json is copied aside and the window says so; a
pipe, a folder or a large file at a settings path never stops the start and is kept aside once; a
DISPLAY that does not answer is refused instead of running without a window; an answer the drill
confirmed survives kill -9 right after its line, and answers the data folder cannot take wait in
the working folder for the next start.
Usage: keeping_test.py PATH_TO_SORVENA
"""
import glob
import os
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from practice_test import (Drill, attempts, computer_keys, practice_open,  # noqa: E402
                           voicing, wait_attempts)
from first_hour_test import (C4_KEY, E4_KEY, MAIN_BACKGROUND, NOTICE_FAILURE,  # noqa: E402
                             RECORD, RECORD_FRAME, WHITE_LIT, WHITE_UNLIT, FRAME, midi_notes,
                             notice_colours)

KEPT_LINE = "Niezapisane nagranie zachowano w pliku "
RIGHT = "[Cwiczenia] DOBRZE: "
# The keys and the notes they play in the first octave.
KEYS = [("z", C4_KEY, 60), ("c", E4_KEY, 64), ("b", (26 + 40 * 11 + 19, 340), 67)]


def own_children():
    """Process ids whose parent is this test process."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == os.getpid():
                children.append(int(entry))
    return children


def comm(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


class KeepingTest(unittest.TestCase):

    def start(self, session):
        env = {"XDG_DATA_HOME": os.path.join(session.dir, "data")}
        prog = session.start(env=env)
        prog.leave_start_menu(lambda s: s.pixel(2, 2) == MAIN_BACKGROUND
                              and s.pixel(*C4_KEY) == WHITE_UNLIT)
        return prog

    def record_one_note(self, prog, key, position):
        """Starts recording and taps one key; the program is left recording."""
        prog.click(*RECORD)
        prog.wait_shot(lambda s: s.pixel(*RECORD_FRAME) == FRAME, what="recording")
        prog.keydown(key)
        prog.wait_shot(lambda s: s.pixel(*position) == WHITE_LIT, what=key + " lit")
        prog.keyup(key)
        prog.wait_shot(lambda s: s.pixel(*position) == WHITE_UNLIT, what=key + " released")

    def kept(self, session, n=0):
        name = "ostatnie_nagranie.mid" if n == 0 else "ostatnie_nagranie.%d.mid" % n
        return os.path.join(session.dir, "data", "sorvena", name)

    def test_each_signal_keeps_its_recording_beside_the_earlier_ones(self):
        cases = [(signal.SIGHUP, KEYS[0]), (signal.SIGTERM, KEYS[1]), (signal.SIGINT, KEYS[2])]
        config = None
        with harness.Session() as session:
            for n, (sig, (key, position, note)) in enumerate(cases):
                with self.subTest(signal=sig.name):
                    prog = self.start(session)
                    self.record_one_note(prog, key, position)
                    prog.proc.send_signal(sig)
                    self.assertEqual(prog.wait_exit(), 0, prog.console())
                    self.assertIn(KEPT_LINE + self.kept(session) + " (Wczytaj, aby je odzyskac)\n",
                                  prog.stdout())
                    config = os.path.join(session.home, ".config", "sorvena", "config.json")
                    self.assertIn("[Config] Zapisano konfiguracje do: " + config + "\n",
                                  prog.stdout())
                    if n > 0:
                        self.assertIn("Poprzednie niezapisane nagranie przeniesiono do pliku "
                                      + self.kept(session, 1) + "\n", prog.stdout())
            # The newest under the name, the earlier ones numbered from the newest.
            self.assertEqual([midi_notes(self.kept(session, n))[0][0] for n in (0, 1, 2)],
                             [67, 64, 60])
            self.assertTrue(os.path.exists(config))

    def test_a_lost_display_keeps_the_recording_and_the_settings(self):
        with harness.Session() as session:
            prog = self.start(session)
            self.record_one_note(prog, "z", C4_KEY)
            # The session's own X server, the one Xvfb this test process started, is stopped.
            servers = [pid for pid in own_children() if comm(pid) == "Xvfb"]
            self.assertEqual(len(servers), 1, servers)
            os.kill(servers[0], signal.SIGTERM)
            self.assertEqual(prog.wait_exit(), 1, prog.console())
            self.assertIn("Utracono polaczenie z ekranem X", prog.stderr())
            self.assertIn(KEPT_LINE + self.kept(session), prog.stdout())
            self.assertEqual(midi_notes(self.kept(session)), [(60, True), (60, False)])
            config = os.path.join(session.home, ".config", "sorvena", "config.json")
            self.assertIn("[Config] Zapisano konfiguracje do: " + config + "\n", prog.stdout())

    def test_an_unreadable_config_is_kept_aside_and_the_window_says_so(self):
        with harness.Session() as session:
            folder = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(folder)
            broken = '{"use_sinusoid": true, "loaded_midi_port": 0,'
            with open(os.path.join(folder, "config.json"), "w") as f:
                f.write(broken)
            prog = self.start(session)
            prog.wait_shot(lambda s: notice_colours(s)[0] > 0, what="the notice of the copy")
            copies = glob.glob(os.path.join(folder, "config.json.nieczytelny-*"))
            self.assertEqual(len(copies), 1, prog.console())
            self.assertIn("[Config] Nieczytelny plik " + os.path.join(folder, "config.json")
                          + " zachowano jako " + copies[0] + "\n", prog.stderr())
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            with open(copies[0]) as f:
                self.assertEqual(f.read(), broken)

    def test_a_pipe_a_folder_and_a_large_file_at_the_settings_paths_never_stop_the_start(self):
        files = [("config.json", "[Config] "), ("practice.json", "[Cwiczenia] "),
                 ("okno.json", "[Okno] ")]
        kinds = ["folder", "pipe", "large"]
        # Each kind at each path once, over three sessions.
        for turn in range(3):
            with self.subTest(turn=turn), harness.Session() as session:
                folder = os.path.join(session.home, ".config", "sorvena")
                os.makedirs(folder)
                placed = {}
                for (name, prefix), kind in zip(files, kinds[turn:] + kinds[:turn]):
                    path = os.path.join(folder, name)
                    placed[name] = (prefix, kind, path)
                    if kind == "folder":
                        os.makedirs(path)
                    elif kind == "pipe":
                        os.mkfifo(path)
                    else:
                        with open(path, "w") as f:
                            f.write('{"x": "' + "x" * (2 * 1024 * 1024) + '"}')
                for run in range(2):
                    prog = self.start(session)
                    prog.wait_shot(lambda s: notice_colours(s)[0] > 0, what="a notice")
                    prog.close_window()
                    self.assertEqual(prog.wait_exit(), 0, prog.console())
                    err = prog.stderr()
                    for name, (prefix, kind, path) in placed.items():
                        copies = glob.glob(path + ".nieczytelny-*")
                        if kind != "large":
                            self.assertIn(prefix + "Plik " + path + " nie jest zwyklym plikiem",
                                          err)
                            self.assertEqual(copies, [])
                            continue
                        # Kept at the first start, and only then.
                        self.assertEqual(len(copies), 1, err)
                        kept = prefix + "Nieczytelny plik " + path + " zachowano jako " + copies[0]
                        self.assertEqual(err.count(kept), 1 - run, err)
                        if run == 0:
                            self.assertIn(prefix + "Plik " + name + " jest wiekszy niz 1 MB"
                                          if name != "config.json" else
                                          prefix + "Plik konfiguracji jest wiekszy niz 1 MB", err)
                        elif name == "practice.json":
                            # Written only when a setting changes: the same file at the second
                            # start, and its copy is already there.
                            self.assertIn(prefix + "Nieczytelny plik " + path
                                          + " zachowano juz wczesniej jako " + copies[0], err)
                        else:
                            # Written over at the first quit, after the copy was made.
                            self.assertNotIn(prefix + "Nieczytelny plik", err)
                for name, (prefix, kind, path) in placed.items():
                    if kind == "folder":
                        self.assertTrue(os.path.isdir(path))
                    if kind == "large":
                        self.assertGreater(os.path.getsize(glob.glob(path + ".nieczytelny-*")[0]),
                                           2 * 1024 * 1024)

    def answer(self, prog, drill, count):
        """Plays target `count` right and lets go; returns its symbol."""
        target = drill.wait_target(count)
        keys = computer_keys(voicing(target))
        prog.keydown(*keys)
        drill.wait_right(count, target)
        prog.keyup(*keys)
        return target

    def drill(self, session, env):
        prog = session.start(env=env)
        prog.leave_start_menu(lambda s: s.pixel(2, 2) == MAIN_BACKGROUND
                              and s.pixel(*C4_KEY) == WHITE_UNLIT)
        prog.key("F2")
        prog.wait_shot(practice_open, what="the drill after F2")
        return prog, Drill(self, prog)

    def test_kill_right_after_a_right_answer_loses_no_confirmed_answer(self):
        # Another program holds the history's lock, so the journal alone keeps the answers; the
        # program is killed the moment the console shows the third one.
        with harness.Session() as session:
            data = os.path.join(session.dir, "data")
            env = {"XDG_DATA_HOME": data, "TMPDIR": session.dir}
            db_path = os.path.join(data, "sorvena", "progress.db")
            prog, drill = self.drill(session, env)
            given = [self.answer(prog, drill, 1)]
            wait_attempts(db_path, 1)
            lock = sqlite3.connect(db_path, timeout=10, isolation_level=None)
            lock.execute("BEGIN EXCLUSIVE")
            given.append(self.answer(prog, drill, 2))
            target = drill.wait_target(3)
            keys = computer_keys(voicing(target))
            prog.keydown(*keys)
            deadline = time.monotonic() + harness.DEFAULT_DEADLINE
            while prog.stdout().count(RIGHT) < 3 and time.monotonic() < deadline:
                pass  # no sleep: the kill follows the line as closely as the test can
            prog.proc.send_signal(signal.SIGKILL)
            prog.wait_exit()
            self.assertEqual(prog.stdout().count(RIGHT), 3, prog.console())
            given.append(target)
            lock.execute("COMMIT")
            lock.close()
            self.assertEqual([r["target"] for r in attempts(db_path)], given[:1])

            prog, drill = self.drill(session, env)
            rows = wait_attempts(db_path, 3)
            self.assertEqual([r["target"] for r in rows], given)
            self.assertIn("odpowiedzi czeka na zapis w bazie", prog.stdout())
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertEqual(glob.glob(db_path + ".oczekujace*"), [])

    def test_answers_the_data_folder_cannot_take_wait_for_the_next_start(self):
        # XDG_DATA_HOME names a file: the journal goes to the working folder, the console says
        # where at quit, and a start with a usable folder writes the answers to the history.
        with harness.Session() as session:
            data = os.path.join(session.dir, "data")
            with open(data, "w") as f:
                f.write("a file, not a folder")
            env = {"XDG_DATA_HOME": data, "TMPDIR": session.dir}
            prog, drill = self.drill(session, env)
            given = [self.answer(prog, drill, n) for n in (1, 2)]
            drill.wait_target(3)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            journals = glob.glob(os.path.join(session.dir, "progress.db.oczekujace-*"))
            self.assertEqual(len(journals), 1, prog.console())
            self.assertIn("[Cwiczenia] 2 odpowiedzi czeka w " + journals[0] + "; nastepne "
                          "uruchomienie zapisze je w " + os.path.join(data, "sorvena",
                                                                      "progress.db") + ".\n",
                          prog.stdout())
            self.assertIn("nie przyjal dziennika", prog.stderr())

            os.remove(data)
            prog, drill = self.drill(session, env)
            rows = wait_attempts(os.path.join(data, "sorvena", "progress.db"), 2)
            self.assertEqual([r["target"] for r in rows], given)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertEqual(glob.glob(os.path.join(session.dir, "progress.db.oczekujace*")), [])

    def test_a_display_that_does_not_answer_is_refused(self):
        with harness.Session() as session:
            silent = next(":%d" % n for n in range(500, 1000)
                          if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                          and not os.path.exists("/tmp/.X%d-lock" % n))
            env = session.env()
            env.pop("SDL_VIDEODRIVER")
            env["DISPLAY"] = silent
            result = subprocess.run([session.binary], env=env, cwd=session.dir,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=harness.EXIT_DEADLINE)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("Nie mozna otworzyc okna: ekran DISPLAY=" + silent + " nie odpowiada",
                          result.stderr)
            self.assertFalse(os.path.exists(os.path.join(session.home, ".config", "sorvena",
                                                         "config.json")))

            # Chosen by the user, the offscreen driver is taken: the program starts.
            env["SDL_VIDEODRIVER"] = "offscreen"
            proc = subprocess.Popen([session.binary], env=env, cwd=session.dir,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            try:
                out = ""
                for line in proc.stdout:
                    out += line
                    if line.startswith("[MAIN] &global_synth"):
                        break
                self.assertIn("[MAIN] &global_synth", out)
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.communicate(timeout=harness.EXIT_DEADLINE)
            self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    harness.run_tests()
