#!/usr/bin/env python3
"""How long GET /state waits while the live server does something long.

Starts `corvelain_host serve` on a copy of the panel file, then for each
long step asks /state again and again (one request at a time, 5 ms apart)
for a few seconds while the step runs, and prints the answers' p50, p95
and worst time:

  quiet     nothing else happens
  stream    a page opens its first window stream (the first drawing)
  seconds   POST /command "seconds 3600"
  reload    the panel file is saved again (the panel is rebuilt)

Usage: serve_latency.py CORVELAIN_HOST PANEL_FILE [--seconds S]
"""

import argparse
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def ask_state(port, stop, times):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    while not stop.is_set():
        start = time.perf_counter()
        connection.request("GET", "/state")
        response = connection.getresponse()
        response.read()
        times.append((time.perf_counter() - start) * 1000)
        time.sleep(0.005)
    connection.close()


def open_stream(port):
    """A page's first window stream: read its first message, keep it open."""
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(b"GET /window/0/stream HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                 % port)
    sock.recv(65536)
    return sock


def post_command(port, line):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    connection.request("POST", "/command", body=line.encode(),
                       headers={"Host": "127.0.0.1:%d" % port})
    connection.getresponse().read()
    connection.close()


def measure(port, name, action, seconds):
    times = []
    stop = threading.Event()
    asker = threading.Thread(target=ask_state, args=(port, stop, times))
    asker.start()
    time.sleep(0.3)
    kept = action()
    time.sleep(seconds)
    stop.set()
    asker.join()
    print("%-8s %5d answers  p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms"
          % (name, len(times), percentile(times, 0.5),
             percentile(times, 0.95), max(times)), flush=True)
    return kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("panel")
    parser.add_argument("--seconds", type=float, default=3.0)
    args = parser.parse_args()

    # The panel's folder is copied: its bitmaps beside it, its file saved.
    work = tempfile.mkdtemp()
    folder = os.path.join(work, "panel")
    shutil.copytree(os.path.dirname(os.path.abspath(args.panel)), folder)
    panel = os.path.join(folder, os.path.basename(args.panel))
    server = subprocess.Popen([args.host, "serve", "--panel", panel,
                               "--port", "0"], stdout=subprocess.PIPE)
    try:
        line = server.stdout.readline().decode()
        port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
        measure(port, "quiet", lambda: None, args.seconds)
        kept = measure(port, "stream", lambda: open_stream(port), args.seconds)
        command = threading.Thread(target=post_command,
                                   args=(port, "seconds 3600"))
        measure(port, "seconds", command.start, args.seconds)
        command.join()

        def save_again():
            with open(panel, "a") as out:
                out.write("\n")
        measure(port, "reload", save_again, args.seconds)
        kept.close()
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
