#!/usr/bin/env bash
# Tavric vs Godot 3.2.3 (Debian's godot3, GLES3): 1,000 lit cubes under a
# procedural sky and under a 2048 x 1024 panorama in an 800x600 window,
# vsync off, both under one Xvfb server (software GPUs: lavapipe for
# Tavric's Vulkan, llvmpipe for Godot's OpenGL). Prints ms per frame with a
# steady sky, ms per frame while the sky changes every frame (a re-bake and
# the "sky.prefilter" step each frame), and the machine load.
#
#   bench/sky_vs_godot/run.sh [build-dir]
#
# Environment: CUBES (1000), FRAMES (200), WARMUP (30), RESTARTS (20), DISPLAY_NUM.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
tavric="$build/tavric_sky_vs_godot"
cubes="${CUBES:-1000}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"
restarts="${RESTARTS:-20}"

[[ -x "$tavric" ]] || { echo "missing $tavric: configure with -DTAVRIC_BUILD_BENCH=ON, build tavric_sky_vs_godot" >&2; exit 1; }
if ! command -v godot3 >/dev/null; then
  apt-get install -y godot3 >/dev/null || { echo "missing godot3: apt-get install -y godot3" >&2; exit 1; }
fi
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

# Godot writes its project cache beside the project: run it from a copy.
project="$(mktemp -d)"
cp "$here/godot/"* "$project/"
source "$here/../xvfb.sh"
start_xvfb 1024x768 "rm -rf '$project'"
"$tavric" --write-panorama "$project/sky.hdr"

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
for sky in procedural panorama; do
  t="$("$tavric" "$sky" "$cubes" "$frames" "$warmup" "$restarts" 2>/dev/null | grep '^tavric' || true)"
  g="$(SKY="$sky" PANORAMA="$project/sky.hdr" CUBES="$cubes" FRAMES="$frames" WARMUP="$warmup" RESTARTS="$restarts" \
       godot3 --path "$project" --resolution 800x600 2>/dev/null | grep '^godot' || true)"
  echo "$t"
  echo "$g"
  tm="$(sed -n 's/.* ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$t")"
  gm="$(sed -n 's/.* ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$g")"
  awk -v s="$sky" -v t="${tm:-0}" -v g="${gm:-0}" 'BEGIN {
    if (g > 0 && t > 0) printf "sky=%s tavric fps=%.1f godot fps=%.1f (target: tavric >= godot)\n", s, 1000 / t, 1000 / g
  }'
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
