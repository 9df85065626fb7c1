#!/usr/bin/env bash
# Tavric vs LÖVE 11.4 drawing one 2D emitter of about N particles in an
# 800x600 window under one Xvfb on the same software GPU class: frames per
# second of both, the ratio, and the CPU ms of the draw call per frame.
#
#   bench/particles_vs_love/run_draw.sh [build-dir] [runs]
#
# Environment: COUNTS ("10000 50000"), DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-love}"
runs="${2:-1}"
counts="${COUNTS:-10000 50000}"
tavric="$build/tavric_particles_draw_vs_love"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_particles_draw_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

num="${DISPLAY_NUM:-90}"
while [[ -e "/tmp/.X${num}-lock" ]]; do num=$((num + 1)); done
Xvfb ":$num" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X$num" ]] && break; sleep 0.1; done
export DISPLAY=":$num"

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" | tail -1; }
echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %-9s %10s %12s %10s %12s %14s %7s\n' run particles tavric_fps tavric_draw tavric_dc love_fps love_draw_ms \
  ratio
for r in $(seq "$runs"); do
  for n in $counts; do
    t_out="$("$tavric" "$n" 300 120 2>/dev/null)"
    l_out="$(love "$here/love_draw" "$n" 300 120 2>/dev/null)"
    t="$(field fps <<<"$t_out")"
    l="$(field fps <<<"$l_out")"
    ratio="$(awk -v t="${t:-0}" -v l="${l:-0}" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')"
    printf '%-4s %-9s %10s %12s %10s %12s %14s %7s\n' "$r" "$n" "${t:--}" "$(field draw_ms <<<"$t_out")" \
      "$(field draw_calls <<<"$t_out")" "${l:--}" "$(field draw_ms <<<"$l_out")" "$ratio"
  done
done
echo "# fps = frames per second of simulate + draw + present; draw columns = CPU ms of the draw call per frame"
echo "# ratio = tavric_fps / love_fps (above 1: Tavric is faster)"
