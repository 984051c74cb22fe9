#!/usr/bin/env python3
"""Whole-process start and open times of the real program beside `soffice --writer`, in one run.

Each program is started under an X server of the caller's (DISPLAY must name one with a window
manager) with a home of its own whose settings an untimed first start wrote, once with no file
and once per file named. Two moments are taken from launch: the first visible window whose
name matches (the moment the server mapped it, as `xev` reports), and the moment the process settles (its processor time, read every 20 ms, grows by
less than 10 % of the wall time over the 0.3 s that follow). The figures are the median and the
best of the runs; the ratios are the other program's median over ours. --ours-only leaves the
other program out; --fresh starts every run in a new home with no settings.

    DISPLAY=:74 bench/whole_process.py [--runs N] [--ours build/quillora] [--cores 2-7] FILE...
"""

import argparse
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


def close(process):
    for pid in reversed(descendants(process.pid)):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        for pid in reversed(descendants(process.pid)):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        process.wait()


def timed_start(command, env, name, limit=60.0):
    """Seconds from launch to the first visible window named name and to settling, and the
    processor seconds the process had used when it settled (steadier than the clock on a
    loaded machine). The processor time is read every 20 ms while another thread looks for the
    window, so that neither waits for the other: read between the window searches, 0.3 s apart
    at best, the moment of settling came out up to 0.7 s late."""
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
        close(process)
        watcher.terminate()
        watcher.wait()
    return found.get("window"), settled, used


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
    def new_home():
        home = tempfile.mkdtemp(prefix="whole-process-")
        return home, dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_CACHE_HOME=os.path.join(home, ".cache"))

    for label, make in programs(args):
        home, env = new_home()
        try:
            if not args.fresh:
                command, name = make(home, [])
                first_start(command, env, name)
            for case, files in cases:
                windows, settles, cpus = [], [], []
                for _ in range(args.runs):
                    run_home, run_env = new_home() if args.fresh else (home, env)
                    command, name = make(run_home, files)
                    window, settled, used = timed_start(command, run_env, name)
                    if args.fresh:
                        shutil.rmtree(run_home, ignore_errors=True)
                    if window is not None:
                        windows.append(window)
                    if settled is not None:
                        settles.append(settled)
                        cpus.append(used)
                results[(label, case)] = (summary(windows), summary(settles), summary(cpus))
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def shown(value):
        return f"{value[0]:6.2f} s {value[1]:6.2f} s" if value is not None else "   n/a      n/a  "

    print(f"{'case':28} {'program':18} {'window (median, best)':>21} {'settled (median, best)':>22} "
          f"{'processor (median, best)':>24}")
    for case, _ in cases:
        for label, _ in programs(args):
            window, settled, used = results[(label, case)]
            print(f"{case:28} {label:18} {shown(window):>21} {shown(settled):>22} {shown(used):>24}")
        if args.ours_only:
            continue
        ours = results[("ours", case)]
        other = results[("soffice --writer", case)]
        ratios = [f"{o[0] / q[0]:5.1f}x" if q and o and q[0] else "  n/a" for q, o in zip(ours, other)]
        print(f"{case:28} {'ratio (them/us)':18} {ratios[0]:>21} {ratios[1]:>22} {ratios[2]:>24}")


if __name__ == "__main__":
    main()
