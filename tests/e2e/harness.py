"""Drives the real Sorvena program for end-to-end tests: a private X server, a fresh HOME, the
program with its console and sound output captured, keys, clicks, screenshots, and a private JACK
server for MIDI input. Python standard library only, plus Xvfb, xdotool, ImageMagick and jackd2.

Every server and program started here is stopped when its context manager exits, whatever the
outcome. Nothing here sleeps a fixed time to let something happen: it polls for a condition under a
generous deadline, so a busy machine makes a run slower, never wrong.
"""

import array
import contextlib
import ctypes
import ctypes.util
import itertools
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# CTest's SKIP_RETURN_CODE for the e2e tests.
SKIP = 77

# Deadlines in seconds. Generous: on a loaded machine the program may take long to start.
WINDOW_DEADLINE = 60.0
DEFAULT_DEADLINE = 30.0
EXIT_DEADLINE = 30.0
POLL_INTERVAL = 0.05

# The colour of the top-left corner: the start-up menu's background and the main screen's.
MENU_BACKGROUND = (20, 20, 20)
MAIN_BACKGROUND = (30, 30, 30)

AUDIO_RATE = 44100
AUDIO_CHANNELS = 2
AUDIO_FRAME_BYTES = 4 * AUDIO_CHANNELS

# The path of the sorvena binary, set by run_tests() from the command line.
BINARY = None


# ---------------------------------------------------------------------------------------------
# Running a test file


def require_tools(*extra):
    """Exits with SKIP when Xvfb, xdotool or one of the extra tools a test names is missing.

    ImageMagick is not checked: without it a run fails, as it should where the rest is present.
    """
    missing = [t for t in ("Xvfb", "xdotool") + extra if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing), flush=True)
        sys.exit(SKIP)


def run_tests(*extra_tools):
    """Entry of a test file: `python3 some_test.py /path/to/sorvena [unittest options]`."""
    global BINARY
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH_TO_SORVENA [unittest options]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv.pop(1))
    if not os.access(BINARY, os.X_OK):
        sys.exit("not an executable: " + BINARY)
    require_tools(*extra_tools)
    unittest.main(verbosity=2)


def wait_for(predicate, deadline=DEFAULT_DEADLINE, what="condition"):
    """Polls predicate until it returns something truthy and returns that value.

    An AssertionError from the predicate fails at once (the program died, say); other exceptions
    are retried, since the predicate may race the program. On timeout raises AssertionError naming
    `what`, chained to the last exception so the failure shows why the condition never held.
    """
    end = time.monotonic() + deadline
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except AssertionError:
            raise
        except Exception as error:
            last_error = error
        if time.monotonic() >= end:
            raise AssertionError("timed out after %.0f s waiting for %s" % (deadline, what)) \
                from last_error
        time.sleep(POLL_INTERVAL)


_names = itertools.count(1)


def _unique_name(prefix):
    return "%s_%d_%d" % (prefix, os.getpid(), next(_names))


def _stop_process(proc, grace=10.0):
    """SIGTERM, then SIGKILL after `grace` seconds, to the process group of proc only."""
    if proc.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


# ---------------------------------------------------------------------------------------------
# X server


@contextlib.contextmanager
def xvfb(deadline=WINDOW_DEADLINE, screen="1280x800"):
    """A private Xvfb on a display number it picks itself; yields the DISPLAY value (":N").
    `screen` is its size, WIDTHxHEIGHT."""
    read_fd, write_fd = os.pipe()
    try:
        # -displayfd: the server chooses a free display and writes its number once it accepts
        # connections, so parallel runs never race for a number and readiness needs no guessing.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24",
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, start_new_session=True)
    finally:
        os.close(write_fd)
    try:
        number = b""
        end = time.monotonic() + deadline
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            ready, _, _ = select.select([read_fd], [], [], max(left, 0))
            if not ready:
                raise RuntimeError("Xvfb did not become ready")
            chunk = os.read(read_fd, 16)
            if not chunk:
                err = proc.stderr.read().decode(errors="replace") if proc.poll() is not None else ""
                raise RuntimeError("Xvfb exited before becoming ready:\n" + err)
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        os.close(read_fd)
        _stop_process(proc)
        proc.stderr.close()


# ---------------------------------------------------------------------------------------------
# JACK server


@contextlib.contextmanager
def jack_server(name=None, deadline=DEFAULT_DEADLINE, rate=None, period=None, sync=False):
    """A private JACK server on the dummy driver; yields its server name.

    Clients reach it by JACK_DEFAULT_SERVER=name, which Session.env sets for Session(jack=True).
    sync=True makes the server wait for every client in each period instead of skipping a late
    one, for tests that count frames on a busy machine.
    """
    name = name or _unique_name("sorvena_e2e_jack")
    env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1",
               JACK_NO_START_SERVER="1")
    log = tempfile.TemporaryFile()
    proc = subprocess.Popen(
        ["jackd", "--no-realtime", "-n", name] + (["--sync"] if sync else [])
        + ["-d", "dummy", "-r", str(rate or AUDIO_RATE)]
        + (["-p", str(period)] if period else []),
        env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
        start_new_session=True)
    try:
        def running():
            if proc.poll() is not None:
                log.seek(0)
                raise RuntimeError("jackd exited:\n" + log.read().decode(errors="replace"))
            check = subprocess.run(["jack_wait", "-c", "-s", name], env=env,
                                   capture_output=True, text=True)
            return check.stdout.strip() == "running"
        wait_for(running, deadline, "the JACK server %s" % name)
        yield name
    finally:
        _stop_process(proc)
        log.close()


# ---------------------------------------------------------------------------------------------
# Screenshots


class Shot:
    """One screenshot of a window; pixel(x, y) in window coordinates gives (r, g, b)."""

    def __init__(self, ppm_bytes, path=None):
        self.path = path
        # Binary PPM: "P6", width, height, maxval (255), one whitespace, then RGB bytes.
        fields = []
        pos = 0
        while len(fields) < 4:
            while ppm_bytes[pos:pos + 1].isspace():
                pos += 1
            if ppm_bytes[pos:pos + 1] == b"#":
                pos = ppm_bytes.index(b"\n", pos)
                continue
            end = pos
            while not ppm_bytes[end:end + 1].isspace():
                end += 1
            fields.append(ppm_bytes[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM: %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self._rgb = memoryview(ppm_bytes)[pos + 1:]
        if len(self._rgb) < self.width * self.height * 3:
            raise ValueError("truncated screenshot")

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d outside %dx%d" % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self._rgb[i:i + 3])

    def region(self, x0, y0, x1, y1):
        """Pixels of the rectangle [x0, x1) x [y0, y1) as a list of (x, y, (r, g, b))."""
        return [(x, y, self.pixel(x, y)) for y in range(y0, y1) for x in range(x0, x1)]

    def count(self, colour, x0, y0, x1, y1):
        return sum(1 for _, _, c in self.region(x0, y0, x1, y1) if c == tuple(colour))


# ---------------------------------------------------------------------------------------------
# Closing a window as a window manager would


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_wm_delete(display, window_id):
    """Sends WM_DELETE_WINDOW to the window: what a window manager's close button does.

    Debian 12's xdotool has no such command (its windowclose destroys the window, windowkill kills
    the client), so this talks to libX11 directly.
    """
    libx11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    libx11.XOpenDisplay.restype = ctypes.c_void_p
    libx11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    libx11.XInternAtom.restype = ctypes.c_ulong
    libx11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    libx11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                  ctypes.POINTER(_XEvent)]
    libx11.XFlush.argtypes = [ctypes.c_void_p]
    libx11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = libx11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = libx11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = libx11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if libx11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(event)) == 0:
            raise RuntimeError("XSendEvent failed")
        libx11.XFlush(dpy)
    finally:
        libx11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------------
# Sound captured by SDL's disk audio driver


def read_audio(path, start_frame=0, frame_count=None):
    """Float samples of the capture (32-bit float stereo, 44100 Hz) as (left, right) arrays."""
    with open(path, "rb") as f:
        f.seek(start_frame * AUDIO_FRAME_BYTES)
        size = -1 if frame_count is None else frame_count * AUDIO_FRAME_BYTES
        data = f.read(size)
    data = data[:len(data) - len(data) % AUDIO_FRAME_BYTES]
    samples = array.array("f")
    samples.frombytes(data)
    return samples[0::2], samples[1::2]


def audio_frames(path):
    """Frames written to the capture so far (0 while the file does not exist)."""
    try:
        return os.path.getsize(path) // AUDIO_FRAME_BYTES
    except FileNotFoundError:
        return 0


def peak_level(samples):
    return max((abs(s) for s in samples), default=0.0)


def tone_level(samples, frequency, rate=AUDIO_RATE):
    """Amplitude of one frequency in samples (Goertzel over a Hann window); a sine of amplitude
    A at that frequency gives about A."""
    n = len(samples)
    if n == 0:
        return 0.0
    coeff = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    step = 2.0 * math.pi / n
    for i, x in enumerate(samples):
        s0 = x * (0.5 - 0.5 * math.cos(step * i)) + coeff * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 4.0 * math.sqrt(max(power, 0.0)) / n  # 2/n for a one-sided bin, x2 for the window


def dominant_frequency(samples, rate=AUDIO_RATE, low=20.0, high=4000.0):
    """Frequency in Hz of the strongest partial between low and high.

    Takes up to 8192 samples: a coarse scan on the DFT's bin spacing, then a refinement to a
    tenth of a hertz around the best bin. Pure Python, so keep the slice short.
    """
    samples = samples[:8192]
    n = len(samples)
    if n < 256:
        raise ValueError("too few samples for a frequency estimate: %d" % n)
    spacing = rate / n
    best = max((k * spacing for k in range(max(1, int(low / spacing)), int(high / spacing) + 1)),
               key=lambda f: tone_level(samples, f, rate))
    fine = best
    for width in (spacing / 10.0, spacing / 100.0):
        candidates = [best + width * j for j in range(-10, 11)]
        fine = max(candidates, key=lambda f: tone_level(samples, f, rate))
        best = fine
    return fine


# ---------------------------------------------------------------------------------------------
# The program


class StandInZenity:
    """A zenity of the test's own, first on PATH: it records its arguments and pid, then answers
    as `answer` said: the exit status (0 choice, 1 cancel, "wait" stays open) and the path it
    prints, if any. `folder` is the PATH prefix to start the program with."""

    SCRIPT = """#!/bin/sh
printf '%s\\n' "$@" > '{dir}/args'
echo $$ > '{dir}/pid'
code=$(sed -n 1p '{dir}/answer')
[ "$code" = wait ] && sleep 600
path=$(sed -n 2p '{dir}/answer')
[ -n "$path" ] && printf '%s\\n' "$path"
exit "$code"
"""

    def __init__(self, parent):
        self.folder = os.path.join(parent, "zenity")
        os.mkdir(self.folder)
        script = os.path.join(self.folder, "zenity")
        with open(script, "w") as f:
            f.write(self.SCRIPT.format(dir=self.folder))
        os.chmod(script, 0o755)

    def answer(self, code, path=""):
        """Sets the next answer and forgets the arguments of the last call."""
        with open(os.path.join(self.folder, "answer"), "w") as f:
            f.write("%s\n%s\n" % (code, path))
        with open(os.path.join(self.folder, "args"), "w"):
            pass

    def args(self):
        with open(os.path.join(self.folder, "args")) as f:
            return f.read().splitlines()

    def pid_file(self):
        return os.path.join(self.folder, "pid")


class Program:
    """One running sorvena with its window; made by Session.start."""

    def __init__(self, session, proc, stdout_path, stderr_path):
        self.session = session
        self.proc = proc
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.window = None
        self._shots = 0

    # Console and exit -------------------------------------------------------------------------

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def console(self):
        """Both streams, for failure messages."""
        return "--- stdout ---\n%s--- stderr ---\n%s" % (self.stdout(), self.stderr())

    def wait_stdout(self, text, deadline=DEFAULT_DEADLINE):
        """Waits until text appears on the program's standard output."""
        def seen():
            if text in self.stdout():
                return True
            self.assert_running()
            return False
        return wait_for(seen, deadline, "%r on stdout" % text)

    def wait_stderr(self, text, deadline=DEFAULT_DEADLINE):
        """Waits until text appears on the program's standard error."""
        def seen():
            if text in self.stderr():
                return True
            self.assert_running()
            return False
        return wait_for(seen, deadline, "%r on stderr" % text)

    def running(self):
        return self.proc.poll() is None

    def assert_running(self):
        if not self.running():
            raise AssertionError("the program ended with status %s\n%s"
                                 % (self.proc.returncode, self.console()))

    def wait_exit(self, deadline=EXIT_DEADLINE):
        """Waits for the program to end and returns its exit status (negative: killed by signal)."""
        try:
            return self.proc.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not exit within %.0f s\n%s"
                                 % (deadline, self.console())) from None

    def stop(self):
        _stop_process(self.proc)

    # Window ---------------------------------------------------------------------------------

    def _xdotool(self, *args, timeout=DEFAULT_DEADLINE):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.session.x_env,
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                          result.stderr.strip()))
        return result.stdout

    def find_window(self, name="Sorvena", deadline=WINDOW_DEADLINE):
        """Waits for the program's window and returns its id."""
        def search():
            self.assert_running()
            # --sync blocks until the window exists; the timeout lets us notice an early exit.
            try:
                out = self._xdotool("search", "--sync", "--name", name, timeout=5)
            except subprocess.TimeoutExpired:
                return None
            ids = out.split()
            return int(ids[0]) if ids else None
        self.window = wait_for(search, deadline, "the window %r" % name)
        return self.window

    def key(self, *keys):
        """Presses and releases each key (xdotool key names: z, Right, Escape, ...)."""
        self._xdotool("key", "--window", self.window, *keys)

    def keydown(self, *keys):
        self._xdotool("keydown", "--window", self.window, *keys)

    def keyup(self, *keys):
        self._xdotool("keyup", "--window", self.window, *keys)

    def click(self, x, y, button=1):
        """Clicks at window coordinates."""
        self._xdotool("mousemove", "--window", self.window, x, y, "click", button)

    def close_window(self):
        """Asks the program to quit as a window manager's close button does."""
        send_wm_delete(self.session.display, self.window)

    def screenshot(self):
        """A Shot of the window alone, so pixel coordinates are window coordinates."""
        self._shots += 1
        path = os.path.join(self.session.dir, "shot%03d.ppm" % self._shots)
        subprocess.run(["import", "-window", str(self.window), "-depth", "8", "ppm:" + path],
                       env=self.session.x_env, check=True, capture_output=True,
                       timeout=DEFAULT_DEADLINE)
        with open(path, "rb") as f:
            return Shot(f.read(), path)

    def wait_shot(self, predicate, deadline=DEFAULT_DEADLINE, what="the screen"):
        """Takes screenshots until predicate(shot) holds and returns that shot."""
        def attempt():
            self.assert_running()
            shot = self.screenshot()
            return shot if predicate(shot) else None
        return wait_for(attempt, deadline, what)

    def leave_start_menu(self, shows=None, what="the main screen"):
        """Waits for the start-up menu, which every start shows first, leaves it with Escape, and
        returns the first shot on which shows(shot) holds (default: the main screen's corner)."""
        self.wait_shot(lambda s: s.pixel(2, 2) == MENU_BACKGROUND, what="the start-up menu")
        self.key("Escape")
        return self.wait_shot(shows or (lambda s: s.pixel(2, 2) == MAIN_BACKGROUND), what=what)

    # Sound ----------------------------------------------------------------------------------

    def audio_frames(self):
        return audio_frames(self.session.audio_path)

    def read_audio(self, start_frame=0, frame_count=None):
        return read_audio(self.session.audio_path, start_frame, frame_count)

    def wait_audio(self, start_frame, frame_count, deadline=DEFAULT_DEADLINE):
        """Waits until frame_count frames after start_frame are captured and returns (left, right)."""
        wait_for(lambda: self.audio_frames() >= start_frame + frame_count, deadline,
                 "%d frames of sound after frame %d" % (frame_count, start_frame))
        return self.read_audio(start_frame, frame_count)


class Session:
    """A fresh temporary folder (the program's HOME and all captures) on a private X server.

    with Session() as s:
        prog = s.start()          # window found
        ...
    Programs still running at the end are stopped; the folder is removed unless
    SORVENA_E2E_KEEP is set (its path is printed then).
    """

    def __init__(self, binary=None, jack=False, screen="1280x800", jack_rate=None,
                 jack_period=None, jack_sync=False):
        """jack=True starts a private JACK server that the session's processes use, at
        jack_rate (AUDIO_RATE by default) and jack_period frames (the dummy's default), waiting
        for every client each period when jack_sync is set; `screen` is the X screen's size."""
        self.binary = binary or BINARY
        self.want_jack = jack
        self.screen = screen
        self.jack_rate = jack_rate
        self.jack_period = jack_period
        self.jack_sync = jack_sync
        self.jack = None
        self._stack = contextlib.ExitStack()
        self._programs = []

    def __enter__(self):
        try:
            self.dir = tempfile.mkdtemp(prefix="sorvena-e2e-")
            if os.environ.get("SORVENA_E2E_KEEP"):
                print("e2e files kept in " + self.dir, file=sys.stderr, flush=True)
            else:
                self._stack.callback(shutil.rmtree, self.dir, True)
            self.home = os.path.join(self.dir, "home")
            os.mkdir(self.home)
            self.audio_path = os.path.join(self.dir, "audio.raw")
            self.display = self._stack.enter_context(xvfb(screen=self.screen))
            self.x_env = dict(os.environ, DISPLAY=self.display)
            self.x_env.pop("WAYLAND_DISPLAY", None)
            if self.want_jack:
                self.jack = self._stack.enter_context(
                    jack_server(rate=self.jack_rate, period=self.jack_period, sync=self.jack_sync))
        except BaseException:
            self._stack.close()
            raise
        return self

    def __exit__(self, *exc):
        for prog in self._programs:
            prog.stop()
        self._stack.close()
        return False

    def env(self, path_prefix=None, extra=None):
        """The environment a program of this session runs in."""
        env = dict(self.x_env, HOME=self.home, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=self.audio_path,
                   # Never reach or start a JACK server of the machine.
                   JACK_DEFAULT_SERVER=self.jack or _unique_name("sorvena_e2e_nojack"),
                   JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")
        # The desktop's scale of the machine would open a larger window than the tests expect.
        for name in ("GDK_SCALE", "QT_SCALE_FACTOR"):
            env.pop(name, None)
        # The window's language is Polish unless a test asks for another (extra=).
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        if path_prefix:
            env["PATH"] = os.pathsep.join([str(path_prefix), env.get("PATH", "")])
        env.update(extra or {})
        # None takes a variable away (SDL_AUDIODRIVER, to let the program choose JACK).
        return {key: value for key, value in env.items() if value is not None}

    def spawn(self, argv, env=None, name="helper"):
        """Starts a helper process in the session's environment (a MIDI sender, say); it is
        stopped when the session ends. Its output goes to NAME.out and NAME.err in the folder."""
        base = os.path.join(self.dir, name)
        with open(base + ".out", "wb") as fo, open(base + ".err", "wb") as fe:
            proc = subprocess.Popen([str(a) for a in argv], env=self.env(extra=env), cwd=self.dir,
                                    stdin=subprocess.PIPE, stdout=fo, stderr=fe,
                                    start_new_session=True)
        self._stack.callback(_stop_process, proc)
        return proc

    def start(self, args=(), path_prefix=None, env=None, cwd=None, wait_window=True):
        """Starts the program; returns the Program, its window found unless wait_window is off.

        path_prefix goes first on PATH (a stand-in zenity); env adds or overrides variables;
        the working directory is the session folder unless cwd is given.
        """
        n = len(self._programs) + 1
        out = os.path.join(self.dir, "stdout%d.txt" % n)
        err = os.path.join(self.dir, "stderr%d.txt" % n)
        with open(out, "wb") as fo, open(err, "wb") as fe:
            proc = subprocess.Popen([self.binary, *map(str, args)], env=self.env(path_prefix, env),
                                    cwd=cwd or self.dir, stdin=subprocess.DEVNULL, stdout=fo,
                                    stderr=fe, start_new_session=True)
        prog = Program(self, proc, out, err)
        self._programs.append(prog)
        if wait_window:
            prog.find_window()
        return prog
