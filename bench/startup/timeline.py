#!/usr/bin/env python3
"""Runs one command and stamps every line it writes to stderr (and stdout)
with the milliseconds since the spawn, so the gaps between the start-up's
log lines show where the time goes.

    timeline.py [--top N] -- command args...
"""
import subprocess
import sys
import threading
import time


def main() -> int:
    args = sys.argv[1:]
    top = 8
    if len(args) >= 2 and args[0] == "--top":
        top = int(args[1])
        args = args[2:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    lines = []
    lock = threading.Lock()
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)

    def reader(stream, tag):
        for raw in iter(stream.readline, b""):
            t = (time.perf_counter() - start) * 1000.0
            with lock:
                lines.append((t, tag, raw.decode("utf-8", "replace").rstrip("\n")))

    threads = [threading.Thread(target=reader, args=(proc.stdout, "out")),
               threading.Thread(target=reader, args=(proc.stderr, "err"))]
    for th in threads:
        th.start()
    rc = proc.wait()
    end = (time.perf_counter() - start) * 1000.0
    for th in threads:
        th.join()
    lines.sort(key=lambda x: x[0])

    prev = 0.0
    gaps = []
    for t, tag, text in lines:
        gaps.append((t - prev, text))
        print(f"{t:8.1f} ms  +{t - prev:7.1f}  {tag}  {text[:150]}")
        prev = t
    gaps.append((end - prev, "<exit>"))
    print(f"{end:8.1f} ms  +{end - prev:7.1f}  exit status {rc}")
    print(f"# largest gaps (time spent before the line appeared), of {end:.1f} ms:")
    for gap, text in sorted(gaps, reverse=True)[:top]:
        print(f"#  {gap:7.1f} ms  before: {text[:110]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
