#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: 500 strings of 20 characters a frame in DejaVu Sans
# 16 px, 800x600, vsync off, both under one Xvfb server (lavapipe for
# Tavric's Vulkan, llvmpipe for LÖVE's OpenGL). Prints fps and draw calls of
# both, Tavric's uniform bytes per frame and its cold-glyph cost.
#
#   bench/text_draw_vs_love/run.sh [build-dir] [runs]
#
# Environment: STRINGS (500), FRAMES (200), WARMUP (30), DISPLAY_NUM (first
# free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-1}"
strings="${STRINGS:-500}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"
tavric="$build/tavric_text_draw_vs_love"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_text_draw_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" | tail -1; }

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %8s %10s %10s %12s %12s %14s %14s\n' run strings tavric_fps love_fps tavric_calls love_calls \
  uniform_bytes cold_ms_glyph
for r in $(seq "$runs"); do
  t="$("$tavric" "$strings" "$frames" "$warmup" 2>/dev/null)"
  l="$(love "$here/love" "$font" "$strings" "$frames" "$warmup" 2>/dev/null | grep '^love ' || true)"
  printf '%-4s %8s %10s %10s %12s %12s %14s %14s\n' "$r" "$strings" \
    "$(grep '^tavric strings' <<<"$t" | field fps)" "$(field fps <<<"$l")" \
    "$(grep '^tavric strings' <<<"$t" | field draw_calls)" "$(field draw_calls <<<"$l")" \
    "$(grep '^tavric strings' <<<"$t" | field uniform_bytes)" "$(grep '^tavric cold' <<<"$t" | field ms_per_glyph)"
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
