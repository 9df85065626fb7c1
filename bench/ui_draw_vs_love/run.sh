#!/usr/bin/env bash
# Tavric's UI drawing at 1280x720, vsync off, under one Xvfb server
# (lavapipe for Tavric's Vulkan, llvmpipe for LÖVE's OpenGL): the HUD frame
# alone, then the stress frame beside LÖVE 11.4 drawing the same.
#
#   bench/ui_draw_vs_love/run.sh [build-dir] [runs]
#
# Environment: FRAMES (200), WARMUP (30), DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-1}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"
tavric="$build/tavric_ui_draw_vs_love"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_ui_draw_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1280x720

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" | tail -1; }

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %8s %10s %10s %10s %12s %12s\n' run hud_fps hud_rec_ms hud_end_ms stress_fps love_fps stress_calls
for r in $(seq "$runs"); do
  h="$("$tavric" hud "$frames" "$warmup" 2>/dev/null)"
  s="$("$tavric" stress "$frames" "$warmup" 2>/dev/null)"
  l="$(love "$here/love" "$font" "$frames" "$warmup" 2>/dev/null | grep '^love ' || true)"
  printf '%-4s %8s %10s %10s %10s %12s %12s\n' "$r" "$(field fps <<<"$h")" "$(field record_ms <<<"$h")" \
    "$(field end_frame_ms <<<"$h")" "$(field fps <<<"$s")" "$(field fps <<<"$l")" "$(field draw_calls <<<"$s")"
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
