#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: a 512 x 512 map of 16-pixel tiles scrolling in an
# 800x600 window, vsync off, both under one Xvfb server (software GPU:
# lavapipe for Tavric's Vulkan, llvmpipe for LÖVE's OpenGL). Prints fps per
# engine and the ratio.
#
#   bench/tilemap_vs_love/run.sh [build-dir] [runs]
#
# Environment: FRAMES (600), DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-love}"
runs="${2:-1}"
frames="${FRAMES:-600}"
warmup=60
tavric="$build/tavric_tilemap_vs_love"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_tilemap_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

fps_of() { sed -n 's/.* fps=\([0-9.]*\).*/\1/p' | tail -1; }

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %7s %8s %11s %12s %7s\n' run frames tavric love_batch love_chunks ratio
for r in $(seq "$runs"); do
  t="$("$tavric" "$frames" "$warmup" 2>/dev/null | fps_of)"
  lb="$(love "$here/love" "$frames" "$warmup" batch 2>/dev/null | fps_of)"
  lc="$(love "$here/love" "$frames" "$warmup" chunks 2>/dev/null | fps_of)"
  best="$(awk -v a="${lb:-0}" -v b="${lc:-0}" 'BEGIN { print (a > b ? a : b) }')"
  ratio="$(awk -v t="${t:-0}" -v l="$best" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')"
  printf '%-4s %7s %8s %11s %12s %7s\n' "$r" "$frames" "${t:--}" "${lb:--}" "${lc:--}" "$ratio"
done
echo "# ratio = tavric fps / the faster LÖVE mode; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
