#!/usr/bin/env bash
# Tavric vs Godot 3.2.3 (Debian's godot3, GLES3): N textured cubes (4
# textures, a tenth blended) in an 800x600 window, vsync off, both under one
# Xvfb server (software GPUs: lavapipe for Tavric's Vulkan, llvmpipe for
# Godot's OpenGL). Prints ms per frame per engine, Tavric's CPU ms of
# submission and recording, draw calls, and first-frame pipeline waits with
# 0 and the default pipeline workers.
#
#   bench/cubes_vs_godot/run.sh [build-dir]
#
# Environment: COUNTS ("1000 10000"), FRAMES (200), WARMUP (30), DISPLAY_NUM;
# TAVRIC_BENCH_RENDER_STATS=1 makes the program print its last frame's render
# statistics (passes, draws, light path) on standard error.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
tavric="$build/tavric_cubes_vs_godot"
counts="${COUNTS:-1000 10000}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"

[[ -x "$tavric" ]] || { echo "missing $tavric: configure with -DTAVRIC_BUILD_BENCH=ON, build tavric_cubes_vs_godot" >&2; exit 1; }
if ! command -v godot3 >/dev/null; then
  apt-get install -y godot3 >/dev/null || { echo "missing godot3: apt-get install -y godot3" >&2; exit 1; }
fi
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

# Godot writes its project cache beside the project: run it from a copy.
project="$(mktemp -d)"
trap 'rm -rf "$project"' RETURN
cp "$here/godot/"* "$project/"

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
for n in $counts; do
  t="$("$tavric" "$n" "$frames" "$warmup" 2>/dev/null | grep '^tavric' || true)"
  t0="$(TAVRIC_DEBUG_PIPELINE_WORKERS=0 "$tavric" "$n" 2 0 2>/dev/null | grep '^tavric' || true)"
  g="$(CUBES="$n" FRAMES="$frames" WARMUP="$warmup" godot3 --path "$project" --resolution 800x600 2>/dev/null |
       grep '^godot' || true)"
  echo "$t"
  echo "${t0/tavric/tavric(workers=0)}"
  echo "$g"
  tm="$(sed -n 's/.*ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$t")"
  gm="$(sed -n 's/.*ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$g")"
  cpu="$(awk -v l="$t" 'BEGIN { match(l, /submit_ms=[0-9.]+/); s = substr(l, RSTART + 10, RLENGTH - 10);
                              match(l, /record_ms=[0-9.]+/); r = substr(l, RSTART + 10, RLENGTH - 10); print s + r }')"
  awk -v n="$n" -v t="${tm:-0}" -v g="${gm:-0}" -v c="${cpu:-0}" 'BEGIN {
    if (g > 0 && t > 0) printf "cubes=%d tavric/godot frame time=%.2f (target <= 1.1); tavric CPU share=%.0f%%\n", n, t / g, 100 * c / t
  }'
done
