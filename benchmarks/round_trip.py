#!/usr/bin/env python3
"""R2: from saving a gauge's .cpp to the page's new pixels, as scripts/dev.sh
runs the loop, with one gauge file changed.

    python3 benchmarks/round_trip.py BUILD [RUNS]

BUILD is a native build (build/native) holding corvelain_host; the module is
built there as a shared library (target corvelain_instr_shared). The server
runs `serve --module BUILD/module/Corvelain_Instr.so` on the sample panel
with a page's stream of the main window open. Each run moves the airspeed
needle's resting mark in gauges/instruments/airspeed.cpp (and the next run
moves it back), rebuilds the module as dev.sh does, and times:

  compile  the save to the gauge's object file written
  link     the object file to the module file written
  reload   the module file to the server's count of reloads growing (the
           200 ms the file must keep still, the look every 50 ms, the load)
  draw     the reload to /window/0.png showing the new needle

The source file is put back as it was at the end, whatever happens, and the
module rebuilt from it. Not a test: nothing here passes or fails on a figure.
"""
import hashlib
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAUGE = os.path.join(ROOT, "gauges", "instruments", "airspeed.cpp")
RESTING = "mark(-1, 121, 260),  mark(0, 121, 260),"
MOVED = "mark(-1, 60, 240),   mark(0, 60, 240),"


def now_ms():
    return time.monotonic() * 1000.0


def wall_to_monotonic_ms(path):
    """A file's modification time on the monotonic clock of now_ms()."""
    age = time.time() - os.stat(path).st_mtime
    return now_ms() - age * 1000.0


def get(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read()


def build(build_dir):
    # Compiled for real each time: ccache would answer the second run, which
    # puts the file back as it was, from its cache.
    subprocess.run(["cmake", "--build", build_dir, "--target",
                    "corvelain_instr_shared", "-j2"], check=True,
                   stdout=subprocess.DEVNULL,
                   env=dict(os.environ, CCACHE_DISABLE="1"))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    module = os.path.join(build_dir, "module", "Corvelain_Instr.so")
    obj = os.path.join(build_dir, "CMakeFiles", "corvelain_instr_shared.dir",
                       "gauges", "instruments", "airspeed.cpp.o")
    with open(GAUGE) as f:
        original = f.read()
    if RESTING not in original:
        print("round_trip: airspeed.cpp's resting mark is not the expected one",
              file=sys.stderr)
        return 1
    subprocess.run(["cmake", "--build", build_dir, "--target",
                    "corvelain_host", "corvelain_instr_shared", "-j2"],
                   check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen(
        [os.path.join(build_dir, "host", "corvelain_host"), "serve",
         "--module", module, "--panel",
         os.path.join(ROOT, "host", "sample", "panel.cfg"), "--port", "0"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    stream = None
    rows = []
    try:
        line = server.stdout.readline()
        port = re.match(r"serving http://127\.0\.0\.1:(\d+)/", line).group(1)
        url = f"http://127.0.0.1:{port}"
        # A page watching the main window: the server draws as it changes.
        stream = urllib.request.urlopen(f"{url}/window/0/stream", timeout=30)
        stream.read(4)
        for run in range(runs):
            reloads = json.loads(get(f"{url}/state"))["module_reloads"]
            picture = hashlib.sha1(get(f"{url}/window/0.png")).digest()
            text = original.replace(RESTING, MOVED) if run % 2 == 0 else original
            saved = now_ms()
            with open(GAUGE, "w") as f:
                f.write(text)
            build(build_dir)
            compiled = wall_to_monotonic_ms(obj)
            linked = wall_to_monotonic_ms(module)
            while json.loads(get(f"{url}/state"))["module_reloads"] == reloads:
                time.sleep(0.005)
            reloaded = now_ms()
            while hashlib.sha1(get(f"{url}/window/0.png")).digest() == picture:
                time.sleep(0.005)
            drawn = now_ms()
            rows.append((compiled - saved, linked - compiled, reloaded - linked,
                         drawn - reloaded, drawn - saved))
            print("run %d: compile %.0f ms, link %.0f ms, reload %.0f ms, "
                  "draw %.0f ms, save to pixels %.0f ms" % ((run + 1,) +
                                                            rows[-1]))
    finally:
        if stream is not None:
            stream.close()
        with open(GAUGE, "w") as f:
            f.write(original)
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        build(build_dir)
    medians = [statistics.median(column) for column in zip(*rows)]
    print("R2 save to new pixels, median of %d: %.0f ms (compile %.0f, link "
          "%.0f, reload %.0f, draw %.0f)" % (len(rows), medians[4], medians[0],
                                            medians[1], medians[2], medians[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
