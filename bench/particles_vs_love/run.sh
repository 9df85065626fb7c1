#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: one 2D emitter of about N particles stepped 600 times at
# 1/60 s, simulation only; particles simulated per millisecond for both.
#
#   bench/particles_vs_love/run.sh [build-dir] [runs]
#
# Environment: COUNTS ("10000 50000"), DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-love}"
runs="${2:-1}"
counts="${COUNTS:-10000 50000}"
tavric="$build/tavric_particles_vs_love"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_particles_vs_love target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 1024x768

rate_of() { sed -n 's/.* particles_per_ms=\([0-9.]*\).*/\1/p' | tail -1; }
look_of() { sed -n 's/.* with_appearance_per_ms=\([0-9.]*\).*/\1/p' | tail -1; }
alive_of() { sed -n 's/.* alive_mean=\([0-9]*\).*/\1/p' | tail -1; }
echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %-9s %12s %12s %14s %12s %12s %7s\n' run particles tavric_alive tavric_p_ms tavric_look_ms love_alive \
  love_p_ms ratio
for r in $(seq "$runs"); do
  for n in $counts; do
    t_out="$("$tavric" "$n" 600 120 2>/dev/null)"
    l_out="$(love "$here/love" "$n" 600 120 2>/dev/null)"
    t="$(rate_of <<<"$t_out")"
    l="$(rate_of <<<"$l_out")"
    ratio="$(awk -v t="${t:-0}" -v l="${l:-0}" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')"
    printf '%-4s %-9s %12s %12s %14s %12s %12s %7s\n' "$r" "$n" "$(alive_of <<<"$t_out")" "${t:--}" \
      "$(look_of <<<"$t_out")" "$(alive_of <<<"$l_out")" "${l:--}" "$ratio"
  done
done
echo "# p_ms = particles simulated per ms of update; tavric_look_ms also counts working out every particle's"
echo "# size and colour (LÖVE's update stores them, Tavric's drawing computes them)"
echo "# ratio = tavric_p_ms / love_p_ms (above 1: Tavric is faster)"
