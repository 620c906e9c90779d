#!/usr/bin/env python3
"""Start-up cost of Sorvena: time from launch to the first drawn frame, and resident memory then
and two seconds later, with FluidR3_GM.sf2 loaded as the fallback SoundFont (a fresh HOME, so no
configuration). For comparison, `fluidsynth -ni` loading the same font (wall time to exit and peak
resident memory), as it comes and with dynamic sample loading on, as Sorvena uses it.

Usage: bench/startup.py PATH_TO_SORVENA [RUNS]

The program prints nothing extra. Its first frame is seen by polling one pixel of its window through
libX11 (a corner of the window turns to the background colour of the main screen or the menu) on a
private Xvfb of the end-to-end harness; sound goes to SDL's disk driver. Goal: the first frame
within 300 ms and under 64 MB resident.
"""

import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
# Backgrounds of the main screen and of the menu, as 24-bit X pixels.
FRAME_COLOURS = {(30 << 16) | (30 << 8) | 30, (20 << 16) | (20 << 8) | 20}
DEADLINE = 60.0
# Without a GPU (Xvfb) SDL's default OpenGL renderer runs on llvmpipe, which maps
# libLLVM and compiles shaders at start; the program then picks the software renderer with an
# unaccelerated window framebuffer itself. The second row forces OpenGL for comparison.
RENDERERS = (
    ("its own choice of renderer", {}),
    ("OpenGL renderer (SDL's default)", {"SDL_RENDER_DRIVER": "opengl"}),
)


class Pixels:
    """Reads single pixels of a window straight from the X server, far faster than a screenshot."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # An unmapped window answers XGetImage with BadMatch; ignore it instead of exiting.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda dpy, event: 0)
        self.x.XSetErrorHandler(self._handler)
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def pixel(self, window, x, y):
        image = self.x.XGetImage(self.dpy, window, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            return self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            self.x.XDestroyImage(image)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def find_window(env, proc, end):
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError("sorvena exited with %s" % proc.returncode)
        out = subprocess.run(["xdotool", "search", "--name", "Sorvena"], env=env,
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.002)
    raise RuntimeError("no window")


def resident_kb(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    return fields["VmRSS"], fields["VmHWM"]


def one_run(binary, env):
    with harness.Session(binary) as session:
        pixels = Pixels(session.display)
        try:
            start = time.monotonic()
            prog = session.start(env=env, wait_window=False)
            end = start + DEADLINE
            window = prog.window = find_window(session.x_env, prog.proc, end)
            shown = time.monotonic()
            while pixels.pixel(window, 2, 2) not in FRAME_COLOURS:
                if time.monotonic() > end or not prog.running():
                    raise RuntimeError("no frame drawn\n" + prog.console())
                time.sleep(0.001)
            drawn = time.monotonic()
            rss_first, _ = resident_kb(prog.proc.pid)
            time.sleep(2.0)
            rss_later, peak = resident_kb(prog.proc.pid)
            if "Fallback: zaladowano domyslny SF2: " + FONT not in prog.stdout():
                raise RuntimeError("FluidR3_GM.sf2 was not the loaded font\n" + prog.console())
            prog.close_window()
            prog.wait_exit()
        finally:
            pixels.close()
    return {"window_ms": (shown - start) * 1000, "frame_ms": (drawn - start) * 1000,
            "rss_first_mb": rss_first / 1024, "rss_2s_mb": rss_later / 1024,
            "peak_mb": peak / 1024}


def fluidsynth_run(*options):
    before = time.monotonic()
    proc = subprocess.Popen(["fluidsynth", "-ni", "-a", "file", "-o", "audio.file.name=/dev/null",
                             *options, FONT], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return {"wall_ms": (time.monotonic() - before) * 1000, "peak_mb": usage.ru_maxrss / 1024}


def summary(name, runs, key, unit):
    values = [r[key] for r in runs]
    print("  %-34s median %7.1f %s   min %7.1f   max %7.1f" % (
        name, statistics.median(values), unit, min(values), max(values)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    harness.BINARY = binary
    print("load average: %.1f %.1f %.1f on %d CPUs" % (*os.getloadavg(), os.cpu_count()),
          flush=True)

    for label, env in RENDERERS:
        runs = [one_run(binary, env) for _ in range(count)]
        print("sorvena, %s, %d runs:" % (label, count))
        summary("launch to window", runs, "window_ms", "ms")
        summary("launch to first frame", runs, "frame_ms", "ms")
        summary("resident at first frame", runs, "rss_first_mb", "MB")
        summary("resident 2 s later", runs, "rss_2s_mb", "MB")
        summary("peak resident", runs, "peak_mb", "MB")

    if subprocess.run(["which", "fluidsynth"], capture_output=True).returncode != 0:
        print("fluidsynth not installed (scripts/setup.sh installs it); no comparison")
        return
    for label, options in (("fluidsynth -ni", ()),
                           ("fluidsynth -ni, dynamic samples",
                            ("-o", "synth.dynamic-sample-loading=1"))):
        fs = [fluidsynth_run(*options) for _ in range(count)]
        print("%s, %d runs:" % (label, count))
        summary("launch to exit", fs, "wall_ms", "ms")
        summary("peak resident", fs, "peak_mb", "MB")


if __name__ == "__main__":
    main()
