#!/usr/bin/env python3
"""Tavric's Luau layer vs the reference Luau runner on Luau's own benchmark scripts.

    bench/luau_vs_reference/run.py [build-dir] [rounds] [script-name ...]

Runs every script of ../shared/luau-bench/tests/ (or only the named ones) through
<build-dir>/tavric-luau (default build-bench, else build), the reference `luau`
interpreter and `luau --codegen`, alternating them, `rounds` times (default 3).
Each script prints its own timings; a round keeps a runner's best in-script time,
and the table shows the median of the rounds (and the best round's ratio to
codegen). Ratios above 1 mean Tavric is faster. A benchmark, not a test.
"""
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def find_shared():
    # the checkout's parent for a main checkout, the grandparent for a worktree under /work/wt/
    d = ROOT
    for _ in range(4):
        d = os.path.dirname(d)
        if os.path.isdir(os.path.join(d, "shared", "luau-bench")):
            return os.path.join(d, "shared")
    return None


TIMES = re.compile(r"\|><\|([^|]+)((?:\|><\|[0-9.eE+-]+)+)\|\|_\|\|")


def best_time(cmd, cwd, timeout):
    try:
        out = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    m = TIMES.search(out.stdout)
    if out.returncode != 0 or not m:
        tail = (out.stderr or out.stdout).strip().splitlines()[-1:] or ["no timings printed"]
        return None, tail[0]
    return min(float(x) for x in m.group(2).split("|><|") if x), None


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def main():
    args = sys.argv[1:]
    build = args.pop(0) if args and not args[0].isdigit() and os.path.isdir(args[0]) else None
    rounds = int(args.pop(0)) if args and args[0].isdigit() else 3
    only = set(a.removesuffix(".lua") for a in args)
    if build is None:
        build = next((os.path.join(ROOT, b) for b in ("build-bench", "build")
                      if os.path.exists(os.path.join(ROOT, b, "tavric-luau"))), os.path.join(ROOT, "build-bench"))
    build = os.path.abspath(build)
    tavric = os.path.join(build, "tavric-luau")
    if not os.access(tavric, os.X_OK):
        sys.exit(f"missing {tavric}: build the tavric-luau target")
    shared = find_shared()
    if shared is None:
        sys.exit("missing shared/luau-bench above " + ROOT)
    bench_dir = os.path.join(shared, "luau-bench")
    luau = os.path.join(shared, "peers", "luau", "luau")
    have_ref = os.access(luau, os.X_OK)
    if not have_ref:
        print(f"# reference runner {luau} is absent: Tavric's times only, no ratios")
    scripts = sorted(f[:-4] for f in os.listdir(os.path.join(bench_dir, "tests")) if f.endswith(".lua"))
    if only:
        scripts = [s for s in scripts if s in only]

    with open("/proc/loadavg") as f:
        load0 = " ".join(f.read().split()[:3])
    runners = [("tavric", [tavric])]
    if have_ref:
        runners += [("luau", [luau]), ("codegen", [luau, "--codegen"])]
    best = {s: {} for s in scripts}
    notes = {}
    for _ in range(rounds):
        for s in scripts:
            for name, cmd in runners:
                t, err = best_time(cmd + ["tests/" + s + ".lua"], bench_dir, 600)
                if t is None:
                    notes[(s, name)] = err
                    continue
                best[s].setdefault(name, []).append(t)

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"# rounds: {rounds}  load before: {load0}  after: {load}  cpus: {os.cpu_count()}  tavric: {tavric}")
    print(f"{'script':<20} {'tavric_ms':>10} {'luau_ms':>10} {'codegen_ms':>11} {'vs_luau':>8} {'vs_codegen':>11} {'best_vs_cg':>11}")
    logs = {"luau": [], "codegen": []}
    for s in scripts:
        b = {name: median(v) for name, v in best[s].items()}
        t = b.get("tavric")
        cells = []
        for name in ("luau", "codegen"):
            r = b.get(name)
            if t and r:
                logs[name].append(math.log(r / t))
                cells.append(f"{r / t:.2f}")
            else:
                cells.append("-")
        fmt = lambda v: f"{v:.2f}" if v is not None else "-"
        runs = best[s]
        top = f"{min(runs['codegen']) / min(runs['tavric']):.2f}" if runs.get("tavric") and runs.get("codegen") else "-"
        print(f"{s:<20} {fmt(t):>10} {fmt(b.get('luau')):>10} {fmt(b.get('codegen')):>11} {cells[0]:>8} {cells[1]:>11} {top:>11}")
    if have_ref:
        gm = [f"{math.exp(sum(v) / len(v)):.2f}" if v else "-" for v in (logs["luau"], logs["codegen"])]
        print(f"{'geomean':<20} {'':>10} {'':>10} {'':>11} {gm[0]:>8} {gm[1]:>11}")
    for (s, name), err in sorted(notes.items()):
        print(f"# {s} on {name}: {err}")
    print("# times: median over the rounds of each round's best in-script ms; ratio = reference time / Tavric time"
          " (above 1: Tavric is faster); best_vs_cg: the best rounds' ratio to codegen")


if __name__ == "__main__":
    main()
