#!/usr/bin/env bash
# Tavric vs Godot 3.2.3 (Debian's godot3, GLES3): the cost of the
# screen-space reflection. The same scene (coloured cubes in rows on a
# polished metallic floor, 1280x720, vsync off) with the reflection off and
# on (Tavric: the half-size trace, its default), both engines under one Xvfb
# server (software GPUs: lavapipe for Tavric's Vulkan, llvmpipe for Godot's
# OpenGL). Prints ms per frame of each run, each engine's added ms and their
# ratio, and the machine load. Target: Tavric's added ms at most 1.5 x godot's.
#
#   bench/ssr_vs_godot/run.sh [build-dir]
#
# Environment: CUBES (200), FRAMES (200), WARMUP (30), DISPLAY_NUM.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
tavric="$build/tavric_ssr_vs_godot"
cubes="${CUBES:-200}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"

[[ -x "$tavric" ]] || { echo "missing $tavric: configure with -DTAVRIC_BUILD_BENCH=ON, build tavric_ssr_vs_godot" >&2; exit 1; }
command -v godot3 >/dev/null || { echo "missing godot3: apt-get install -y godot3" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

# Godot writes its project cache beside the project: run it from a copy.
project="$(mktemp -d)"
cp "$here/godot/"* "$project/"
source "$here/../xvfb.sh"
start_xvfb 1280x720 "rm -rf '$project'"

ms() { sed -n 's/.* ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$1"; }
echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
declare -A t g
for mode in off on; do
  line="$("$tavric" "$mode" "$cubes" "$frames" "$warmup" 2>/dev/null | grep '^tavric' || true)"
  echo "$line"
  t[$mode]="$(ms "$line")"
  line="$(SSR="$mode" CUBES="$cubes" FRAMES="$frames" WARMUP="$warmup" \
       godot3 --path "$project" --resolution 1280x720 2>/dev/null | grep '^godot' || true)"
  echo "$line"
  g[$mode]="$(ms "$line")"
done
awk -v t0="${t[off]:-0}" -v t1="${t[on]:-0}" -v g0="${g[off]:-0}" -v g1="${g[on]:-0}" 'BEGIN {
  ta = t1 - t0; ga = g1 - g0
  printf "added ms: tavric=%.2f godot=%.2f", ta, ga
  if (ga > 0) printf " ratio=%.2f (target: <= 1.5)", ta / ga
  printf "\n"
}'
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
