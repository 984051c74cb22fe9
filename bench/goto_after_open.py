#!/usr/bin/env python3
"""Times the Go To window asked for at once after opening a long document.

Starts the real program under an X display already running (with a window manager) on a copy
of a home whose first-run question has been answered, with the document on the command line.
As soon as the first page's text is on screen Ctrl+G is pressed; the script reports how long
the Go To window took to map and to show painted pixels. Screens are polled with `import`
(a few milliseconds a step), so the figures are upper bounds by about one step.

    bench/goto_after_open.py --binary build/quillora --home HOME --file book.rtf --runs 3
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time


def shot(display, window, crop=None):
    args = ["import", "-display", display, "-window", window]
    if crop:
        args += ["-crop", crop]
    args += ["-depth", "8", "rgb:-"]
    try:
        return subprocess.run(args, capture_output=True, timeout=5).stdout
    except subprocess.TimeoutExpired:
        return b""


def page_text(data):
    """Text on a page: mostly white pixels (not the black of a window not yet drawn) and dark ones."""
    dark = white = 0
    for i in range(0, len(data) - 2, 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if r < 96 and g < 96 and b < 96:
            dark += 1
        elif r > 224 and g > 224 and b > 224:
            white += 1
    return white * 3 > len(data) // 2 and dark > 200


def lit_pixels(data):
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i] > 32 or data[i + 1] > 32 or data[i + 2] > 32)


def find_window(display, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                         capture_output=True, text=True, env=dict(os.environ, DISPLAY=display)).stdout.split()
    return out[0] if out else None


def figure(seconds, places):
    return "-" if seconds is None else f"{seconds:.{places}f}"


def one_run(opts):
    home = tempfile.mkdtemp(prefix="goto-home-")
    shutil.rmtree(home)
    shutil.copytree(opts.home, home)
    env = dict(os.environ, HOME=home, DISPLAY=opts.display)
    start = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", opts.core, opts.binary, opts.file], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The first page's text: dark pixels in the middle of the screen, where the page shows.
        # Each figure is None when its wait timed out: a timeout is no measurement.
        text = None
        while time.monotonic() - start < 30:
            if page_text(shot(opts.display, "root", opts.page_area)):
                text = time.monotonic() - start
                break
            time.sleep(0.005)
        if text is None:
            return None, None, None
        subprocess.run(["xdotool", "key", "ctrl+g"], env=env)
        pressed = time.monotonic()
        window = mapped = painted = None
        while time.monotonic() - pressed < 20:
            window = find_window(opts.display, "^Go To$")
            if window:
                mapped = time.monotonic() - pressed
                break
            time.sleep(0.005)
        while window and time.monotonic() - pressed < 20:
            if lit_pixels(shot(opts.display, window)) > 1000:
                painted = time.monotonic() - pressed
                break
            time.sleep(0.005)
        return text, mapped, painted
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--home", required=True, help="a home whose first-run question was answered")
    parser.add_argument("--file", required=True)
    parser.add_argument("--display", default=os.environ.get("DISPLAY", ":0"))
    parser.add_argument("--core", default="1")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--page-area", default="600x300+420+250")
    opts = parser.parse_args()
    for run in range(opts.runs):
        text, mapped, painted = one_run(opts)
        load = os.getloadavg()[0]
        print(f"run {run + 1}: text on screen {figure(text, 2)} s; Go To mapped {figure(mapped, 3)} s, painted "
              f"{figure(painted, 3)} s after Ctrl+G (load {load:.1f})", flush=True)
        time.sleep(1)


if __name__ == "__main__":
    main()
