#!/usr/bin/env python3
"""What each feature of examples/hello's 3D level costs a frame.

Runs copies of the project headless, each with one feature of
scenes/hello3d.json turned off (and one with all of them off), ROUNDS times
in alternating order, and prints the median frame time, fps and process CPU
time a frame of each, and the share of the full level's frame each feature
takes. A node added to each copy counts the frames and quits.

    tools/hello3d_feature_cost.py BUILD_DIR [--rounds 3] [--warmup 20] [--frames 40] [--only full,no_ssao]
"""
import argparse
import copy
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENE = "scenes/hello3d.json"

COUNTER = """--@layer nodes
local M = {}
M.class = "BenchFps"

function M.Process(self, _dt)
\tself.n = (self.n or 0) + 1
\tif self.n == %(warmup)d then
\t\tself.t0 = os.clock()
\t\tprint("bench_fps start")
\telseif self.n == %(warmup)d + %(frames)d then
\t\tlocal ms = (os.clock() - self.t0) * 1000 / %(frames)d
\t\tprint(string.format("bench_fps ms_per_frame=%%.3f", ms))
\t\tEngine.quit()
\tend
end

return M
"""


def find(nodes, name):
    for n in nodes:
        if n.get("name") == name:
            return n
        hit = find(n.get("children", []), name)
        if hit:
            return hit
    return None


def drop(nodes, name):
    for i, n in enumerate(nodes):
        if n.get("name") == name:
            del nodes[i]
            return True
        if drop(n.get("children", []), name):
            return True
    return False


# Each edit takes (scene, project) and turns one feature off.
def no_decal(s, p):
    drop(s["nodes"], "Puddle")


def no_ssao(s, p):
    s["environment"].pop("ssao", None)


def no_fog(s, p):
    s["environment"].pop("volumetric_fog", None)
    drop(s["nodes"], "HollowMist")


def no_probegi(s, p):
    drop(s["nodes"], "Bounce")


def no_ssr(s, p):
    s["environment"].pop("ssr", None)


def no_sun_shadow(s, p):
    find(s["nodes"], "Sun")["shadow"] = False


def no_clouds(s, p):
    s["environment"]["sky"].pop("cloud_layer", None)


def no_water(s, p):
    drop(s["nodes"], "Pond")


def one_terrain_layer(s, p):
    m = find(s["nodes"], "Ground")["material"]
    m["terrain_layers"] = m["terrain_layers"][:1]
    m.pop("splat_map", None)


def no_post(s, p):
    p["rendering"].pop("post", None)


def no_particles(s, p):
    drop(s["nodes"], "Sparks")
    drop(s["nodes"], "Dust")


FEATURES = [no_decal, no_ssao, no_fog, no_probegi, no_ssr, no_sun_shadow, no_clouds, no_water,
            one_terrain_layer, no_post, no_particles]


def all_off(s, p):
    for f in FEATURES:
        f(s, p)


def all_off_no_sky(s, p):
    all_off(s, p)
    s["environment"].pop("sky", None)


# all_off_no_sky: what is left without the sky (not in the default list).
VARIANTS = {"full": None, **{f.__name__: f for f in FEATURES}, "all_off": all_off}
EXTRA = {"all_off_no_sky": all_off_no_sky}


def make_copy(base, name, edit, warmup, frames):
    dst = os.path.join(base, name)
    shutil.copytree(os.path.join(ROOT, "examples", "hello"), dst, symlinks=True)
    with open(os.path.join(dst, SCENE)) as f:
        scene = json.load(f)
    with open(os.path.join(dst, "project.json")) as f:
        project = json.load(f)
    if edit:
        edit(scene, project)
    scene["nodes"].append({"type": "Node", "name": "BenchFps", "script": "scripts/bench_fps.luau"})
    with open(os.path.join(dst, SCENE), "w") as f:
        json.dump(scene, f, indent=1)
    with open(os.path.join(dst, "project.json"), "w") as f:
        json.dump(project, f, indent=1)
    with open(os.path.join(dst, "scripts", "bench_fps.luau"), "w") as f:
        f.write(COUNTER % {"warmup": warmup, "frames": frames})
    return dst


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_once(tavric, project, frames, extra):
    """Returns (wall ms a frame, CPU ms a frame, load) or None."""
    env = dict(os.environ, TAVRIC_NO_BOOT_DIALOG="1", NODEVICE_SELECT="1", SDL_AUDIODRIVER="dummy")
    cmd = [tavric, "--project", project, "--headless", "--scene", SCENE, "--max-fps", "0"] + extra
    load = open("/proc/loadavg").read().split()[0]
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
    cpu0 = None
    wall = None
    for line in proc.stderr:  # script prints go to the log, on stderr
        if "bench_fps start" in line:
            cpu0 = cpu_seconds(proc.pid)
        elif "bench_fps ms_per_frame=" in line:
            cpu1 = cpu_seconds(proc.pid)
            wall = float(line.split("=")[1].split()[0])
            cpu = (cpu1 - cpu0) * 1000 / frames if cpu0 is not None else float("nan")
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
    return (wall, cpu, load) if wall else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--warmup", type=int, default=20)
    ap.add_argument("--frames", type=int, default=40)
    ap.add_argument("--only", default="")
    ap.add_argument("--keep", action="store_true", help="keep the project copies")
    args, extra = ap.parse_known_args()
    tavric = os.path.join(os.path.abspath(args.build), "tavric")
    names = [n for n in args.only.split(",") if n] or list(VARIANTS)
    base = tempfile.mkdtemp(prefix="hello3d_cost_")
    try:
        projects = {n: make_copy(base, n, {**VARIANTS, **EXTRA}[n], args.warmup, args.frames) for n in names}
        results = {n: [] for n in names}
        print("# %s  cpus %d  load %s" % (time.strftime("%FT%TZ", time.gmtime()), os.cpu_count(),
                                          " ".join(open("/proc/loadavg").read().split()[:3])), flush=True)
        for r in range(args.rounds):
            order = names if r % 2 == 0 else names[::-1]
            for n in order:
                got = run_once(tavric, projects[n], args.frames, extra)
                print("run %s round=%d %s" % (n, r + 1, "wall_ms=%.1f cpu_ms=%.1f load=%s" % got if got else "failed"),
                      flush=True)
                if got:
                    results[n].append(got)
        full = results.get("full")
        full_wall = statistics.median(x[0] for x in full) if full else None
        full_cpu = statistics.median(x[1] for x in full) if full else None
        print("\n| variant | fps | wall ms | CPU ms | share of wall | share of CPU | load |")
        print("|---|---|---|---|---|---|---|")
        for n in names:
            rs = results[n]
            if not rs:
                print("| %s | failed |" % n)
                continue
            w = statistics.median(x[0] for x in rs)
            c = statistics.median(x[1] for x in rs)
            loads = sorted(float(x[2]) for x in rs)
            sw = "%+.0f%%" % (100 * (full_wall - w) / full_wall) if full_wall and n != "full" else ""
            sc = "%+.0f%%" % (100 * (full_cpu - c) / full_cpu) if full_cpu and n != "full" else ""
            print("| %s | %.2f | %.1f | %.1f | %s | %s | %.0f-%.0f |" % (n, 1000 / w, w, c, sw, sc, loads[0], loads[-1]))
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
