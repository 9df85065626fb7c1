#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: 100 anti-aliased lines of 256 points changing every
# frame; the main thread's time per frame for rebuilding and recording them
# (Tavric: Line2D, round joints and caps; LÖVE: love.graphics.line, smooth).
#
#   bench/lines_vs_love/run.sh [build-dir] [runs]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-love}"
runs="${2:-1}"
tavric="$build/tavric_lines_vs_love"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_lines_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

ms_of() { sed -n 's/.* ms_per_frame=\([0-9.]*\).*/\1/p' | tail -1; }
echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %10s %10s %8s\n' run tavric_ms love_ms ratio
for r in $(seq "$runs"); do
  t="$("$tavric" 100 256 300 30 2>/dev/null | ms_of)"
  l="$(love "$here/love" 100 256 300 30 2>/dev/null | ms_of)"
  ratio="$(awk -v t="${t:-0}" -v l="${l:-0}" 'BEGIN { if (t > 0) printf "%.2f", l / t; else print "-" }')"
  printf '%-4s %10s %10s %8s\n' "$r" "${t:--}" "${l:--}" "$ratio"
done
echo "# ratio = LÖVE ms / Tavric ms (above 1: Tavric is faster)"
