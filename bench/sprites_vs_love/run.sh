#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: N moving 16x16 sprites in an 800x600 window, vsync off,
# both under one Xvfb server (software GPU: lavapipe for Tavric's Vulkan,
# llvmpipe for LÖVE's OpenGL). Prints fps per engine and the ratio.
#
#   bench/sprites_vs_love/run.sh [build-dir] [runs]
#
# Environment: COUNTS ("1000 10000 50000"), DISPLAY_NUM (first free from 90),
# FILTER (nearest|linear, both engines; default nearest).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-love}"
runs="${2:-1}"
counts="${COUNTS:-1000 10000 50000}"
tavric="$build/tavric_sprites_vs_love"
export FILTER="${FILTER:-nearest}"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_sprites_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

# Fewer frames for the big counts keeps a run short; both engines get the same.
frames_for() { case "$1" in 1000) echo 500 ;; 10000) echo 200 ;; *) echo 60 ;; esac; }
warmup=30
fps_of() { sed -n 's/.* fps=\([0-9.]*\).*/\1/p' | tail -1; }

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)  filter: $FILTER"
printf '%-6s %-8s %8s %8s %11s %10s %10s\n' run sprites frames tavric love_batch love_draw ratio
for r in $(seq "$runs"); do
  for n in $counts; do
    f="$(frames_for "$n")"
    t="$("$tavric" "$n" "$f" "$warmup" 2>/dev/null | fps_of)"
    lb="$(love "$here/love" "$n" "$f" "$warmup" batch 2>/dev/null | fps_of)"
    ld="$(love "$here/love" "$n" "$f" "$warmup" draw 2>/dev/null | fps_of)"
    best="$(awk -v a="${lb:-0}" -v b="${ld:-0}" 'BEGIN { print (a > b ? a : b) }')"
    ratio="$(awk -v t="${t:-0}" -v l="$best" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')"
    printf '%-6s %-8s %8s %8s %11s %10s %10s\n' "$r" "$n" "$f" "${t:--}" "${lb:--}" "${ld:--}" "$ratio"
  done
done
echo "# ratio = tavric fps / the faster LÖVE mode; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
