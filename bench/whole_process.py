#!/usr/bin/env python3
"""Whole-process start and open times of the real program beside `soffice --writer`, in one run.

Each program is started under an X server of the caller's (DISPLAY must name one with a window
manager) with a home of its own whose settings an untimed first start wrote, once with no file
and once per file named. Three moments are taken from launch: the first visible window whose
name matches (the moment the server mapped it, as `xev` reports); the moment that window has been
painted (the last drawing on the screen, as the server's damage reports give it, before the first
0.2 s after the map with no drawing and less than half a core of processor, so that a file being
read counts; drawings narrower than 4 pixels, a caret's blink, do not count); and
the moment the process settles (its processor time, read every 20 ms, grows by less than 10 % of
the wall time over the 0.3 s that follow). The figures are the median and the best of the runs;
the ratios are the other program's median over ours. --ours-only leaves the other program out;
--fresh starts every run in a new home with no settings. `bench/corpus_open.py` times every
corpus file with the same start.

    DISPLAY=:74 bench/whole_process.py [--runs N] [--ours build/quillora] [--cores 2-7] FILE...
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of the process and its threads, None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError):
        return None


def visible_window(pid, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", name],
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def descendants(pid):
    """The process and the ones it started (soffice runs its work in a child)."""
    found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    children = [int(p) for p in found.stdout.split()]
    out = [pid]
    for child in children:
        out += descendants(child)
    return out


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return False


def close(process, patience=15):
    family = descendants(process.pid)[1:]
    for pid in reversed(descendants(process.pid)):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        for pid in reversed(descendants(process.pid)):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        process.wait()
    # A child that outlives its parent (soffice's soffice.bin) would take the next run's files
    # from a window already up.
    deadline = time.monotonic() + patience
    while family and time.monotonic() < deadline:
        family = [pid for pid in family if os.path.exists(f"/proc/{pid}") and not zombie(pid)]
        time.sleep(0.05)
    for pid in family:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass


QUIET = 0.2  # a paint has ended when the screen has not changed for this long
CARET = 4  # drawings narrower than this many pixels are a caret's blink, not a paint


def watch_damage():
    """Prints the monotonic moment and the rectangle of every drawing on the screen, one a line,
    until stopped: the DAMAGE extension's raw rectangles on the root window, through libX11 and
    libXdamage by ctypes (no headers or Python bindings needed). Run as a child process, like xev,
    so that it blocks in its own event loop; the monotonic clock is the machine's, shared with
    the caller."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not display or not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("no X server with the DAMAGE extension")
    damage.XDamageCreate(display, x11.XDefaultRootWindow(display), 0)  # raw rectangles
    x11.XFlush(display)
    print("ready", flush=True)
    event = (ctypes.c_long * 24)()
    while True:
        x11.XNextEvent(display, event)
        raw = bytes(event)
        if int.from_bytes(raw[0:4], "little") != event_base.value:  # XDamageNotify is the base
            continue
        # XDamageNotifyEvent on LP64: the area (an XRectangle) follows the 8-byte timestamp at 56.
        x, y, w, h = (int.from_bytes(raw[64 + 2 * i:66 + 2 * i], "little", signed=i < 2) for i in range(4))
        print(f"{time.monotonic():.4f} {x} {y} {w} {h}", flush=True)


def painted_at(drawings, window, now, busy):
    """The moment the paint that followed the window's map ended: the last drawing (at least
    CARET pixels wide) before the first QUIET seconds with no drawing in which the process used
    less than half a core (a file being read draws nothing but keeps a core busy), once that
    quiet has passed by now; None before. drawings holds (moment, width), moments from launch;
    busy(a, b) gives the processor seconds used between two moments, None if not yet known."""
    def quiet(since, until):
        used = busy(since, until)
        return used is not None and used < 0.5 * (until - since)

    last = window
    for at, width in drawings:
        if at < window or width < CARET:
            continue
        if at - last >= QUIET and quiet(last, last + QUIET):
            return last
        last = at
    return last if now - last >= QUIET and quiet(last, last + QUIET) else None


def processor_between(samples, since, until):
    """Processor seconds used between two moments from the samples (moment, processor seconds),
    None unless samples reach past both."""
    before = [cpu for at, cpu in samples if at <= since]
    after = next((cpu for at, cpu in samples if at >= until), None)
    if not before or after is None:
        return None
    return after - before[-1]


def timed_start(command, env, name, limit=60.0, until_painted=False):
    """Seconds from launch to the first visible window named name, to the end of the paint that
    followed its map and to settling, and the processor seconds the process had used when it
    settled (steadier than the clock on a loaded machine); until_painted returns once the paint
    has ended, without waiting for the process to settle. The processor time is read every 20 ms
    while another thread looks for the window, so that neither waits for the other: read between
    the window searches, 0.3 s apart at best, the moment of settling came out up to 0.7 s late."""
    # The server's own word on when windows were mapped: a window search finds the window some
    # time after it came, the longer the more loaded the machine.
    maps = []
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)

    def watch():
        for line in watcher.stdout:
            if line.startswith("MapNotify"):
                maps.append(time.monotonic())

    threading.Thread(target=watch, daemon=True).start()
    drawings = []
    painter = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--watch-damage"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready = threading.Event()

    def watch_paint():
        for line in painter.stdout:
            if line.startswith("ready"):
                ready.set()
                continue
            at, _, _, width, _ = line.split()
            drawings.append((float(at), int(width)))
        ready.set()

    threading.Thread(target=watch_paint, daemon=True).start()
    ready.wait(5)
    time.sleep(0.2)  # xev has selected its events
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = {}

    def look():
        while "window" not in found and "stop" not in found and time.monotonic() - start < limit:
            if any(visible_window(pid, name) for pid in descendants(process.pid)):
                seen = time.monotonic()
                # The window is the one whose map came last before the search found it.
                mapped = [t for t in maps if start <= t <= seen]
                found["window"] = (mapped[-1] if mapped else seen) - start
            else:
                time.sleep(0.02)

    looker = threading.Thread(target=look)
    looker.start()
    settled = None
    used = None
    painted = None
    samples = []  # (seconds from launch, processor seconds of the process and its children)
    try:
        while time.monotonic() - start < limit:
            time.sleep(0.02)
            now = time.monotonic() - start
            pids = [process.pid] + (found.get("children") or [])
            samples.append((now, sum(filter(None, (cpu_seconds(pid) for pid in pids)))))
            if len(samples) % 25 == 0:
                found["children"] = descendants(process.pid)[1:]
            window = found.get("window")
            if window is None:
                continue
            if painted is None:
                painted = painted_at([(at - start, width) for at, width in list(drawings)], window, now,
                                     lambda a, b: processor_between(samples, a, b))
                if painted is not None and until_painted:
                    break
            # The earliest moment from the window on with a quiet 0.3 s after it.
            for at, cpu in samples:
                if at < window - 0.02 or now - at < 0.3:
                    continue
                later = next((c for t, c in samples if t >= at + 0.3), None)
                if later is not None and later - cpu < 0.1 * 0.3:
                    settled = max(window, at)
                    used = cpu
                    break
            if settled is not None:
                break
    finally:
        found["stop"] = True
        looker.join()
        close(process, patience=3 if until_painted else 15)
        for child in (watcher, painter):
            child.terminate()
            child.wait()
    if painted is None and found.get("window") is not None:
        painted = painted_at([(at - start, width) for at, width in list(drawings)], found["window"],
                             samples[-1][0] if samples else 0.0, lambda a, b: processor_between(samples, a, b))
    return found.get("window"), painted, settled, used


def first_start(command, env, name):
    """An untimed start that leaves the settings behind: its questions are answered with Escape
    and its main window closed with Alt+F4, so that it quits as a user would have it."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    try:
        while process.poll() is None and time.monotonic() - start < 60:
            time.sleep(0.5)
            for pid in descendants(process.pid):
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                                       capture_output=True, text=True)
                windows = found.stdout.split()
                if not windows:
                    continue
                # The last window mapped is the one in front: a question, else the main window.
                front = windows[-1]
                title = subprocess.run(["xdotool", "getwindowname", front], capture_output=True, text=True).stdout
                key = "alt+F4" if title.strip() and len(windows) == 1 else "Escape"
                subprocess.run(["xdotool", "windowactivate", "--sync", front, "key", key], capture_output=True)
                break
    finally:
        if process.poll() is None:
            close(process)


def new_home():
    """A home of its own, and the environment that points the program at it."""
    home = tempfile.mkdtemp(prefix="whole-process-")
    return home, dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"))


def summary(values):
    """The median and the best of the runs, None without any."""
    return (statistics.median(values), min(values)) if values else None


def programs(args):
    ours = os.path.abspath(args.ours)
    pin = ["taskset", "-c", args.cores]

    def quillora(home, files):
        return pin + [ours] + files, "Quillora"

    def writer(home, files):
        profile = "file://" + os.path.join(home, "profile")
        return pin + ["soffice", "--writer", "--norestore", "--nologo", f"-env:UserInstallation={profile}"] + files, \
            "LibreOffice|Writer"

    if args.ours_only or not soffice_has_windows():
        return [("ours", quillora)]
    return [("ours", quillora), ("soffice --writer", writer)]


def soffice_has_windows():
    """Whether the installed soffice can show a window at all: a build without a window system
    (Debian's -nogui packages) has no VCL plug-in beside it and only runs headless, so its
    window would never be found."""
    found = shutil.which("soffice")
    if not found:
        return False
    folder = os.path.dirname(os.path.realpath(found))
    return any(name.startswith("libvclplug_") for name in os.listdir(folder))


def main():
    if sys.argv[1:] == ["--watch-damage"]:
        watch_damage()
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ours", default="build/quillora")
    parser.add_argument("--cores", default="2-7")
    parser.add_argument("--ours-only", action="store_true", help="leave the other program out")
    parser.add_argument("--fresh", action="store_true",
                        help="every run in a new home with no settings (no untimed first start)")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("DISPLAY must name an X server with a window manager")
    if not args.ours_only and not soffice_has_windows():
        print("soffice is missing or built without a window system (no libvclplug_* beside it): it cannot "
              "show a window, so only our times are given", file=sys.stderr)
    cases = [("start", [])] + [(os.path.basename(f), [os.path.abspath(f)]) for f in args.files]
    results = {}

    for label, make in programs(args):
        home, env = new_home()
        try:
            # Each program opens copies of its own: soffice writes a lock file beside a document
            # it opens and leaves it behind once stopped, which must not land beside the originals.
            copies = {}
            for number, original in enumerate(args.files):
                folder = os.path.join(home, "documents", str(number))
                os.makedirs(folder)
                copies[os.path.abspath(original)] = shutil.copy(original, folder)
            if not args.fresh:
                command, name = make(home, [])
                first_start(command, env, name)
            for case, files in cases:
                windows, paints, settles, cpus = [], [], [], []
                for _ in range(args.runs):
                    run_home, run_env = new_home() if args.fresh else (home, env)
                    command, name = make(run_home, [copies[f] for f in files])
                    window, painted, settled, used = timed_start(command, run_env, name)
                    if args.fresh:
                        shutil.rmtree(run_home, ignore_errors=True)
                    if window is not None:
                        windows.append(window)
                    if painted is not None:
                        paints.append(painted)
                    if settled is not None:
                        settles.append(settled)
                        cpus.append(used)
                results[(label, case)] = (summary(windows), summary(paints), summary(settles), summary(cpus))
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def shown(value):
        return f"{value[0]:6.2f} s {value[1]:6.2f} s" if value is not None else "   n/a      n/a  "

    columns = ("window", "painted", "settled", "processor")
    print(f"{'case':28} {'program':18} " + " ".join(f"{c + ' (median, best)':>24}" for c in columns))
    for case, _ in cases:
        for label, _ in programs(args):
            print(f"{case:28} {label:18} " + " ".join(f"{shown(v):>24}" for v in results[(label, case)]))
        if args.ours_only:
            continue
        ours = results[("ours", case)]
        other = results[("soffice --writer", case)]
        ratios = [f"{o[0] / q[0]:5.1f}x" if q and o and q[0] else "  n/a" for q, o in zip(ours, other)]
        print(f"{case:28} {'ratio (them/us)':18} " + " ".join(f"{r:>24}" for r in ratios))


if __name__ == "__main__":
    main()
