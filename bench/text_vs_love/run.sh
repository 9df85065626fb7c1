#!/usr/bin/env bash
# Tavric vs LÖVE 11.4: the width and the wrap (400 px) of a 2,000-word
# paragraph in DejaVu Sans 16 px, and Tavric's 500 cold glyph bakes at source
# 48, range 16. LÖVE needs a window for its fonts, so it runs under its own
# Xvfb server.
#
#   bench/text_vs_love/run.sh [build-dir] [runs]
#
# Environment: DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
runs="${2:-1}"
tavric="$build/tavric_text_bench"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric_text_bench target" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

source "$here/../xvfb.sh"
start_xvfb 640x480

# Mean real time of one iteration of a Google Benchmark, in microseconds.
us_of() { awk -v name="$1" '$1 == name { v = $2; u = $3; if (u == "ms") v *= 1000; if (u == "ns") v /= 1000; printf "%.1f", v }'; }

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)"
printf '%-4s %12s %12s %12s %12s %14s\n' run tavric_width love_width tavric_wrap love_wrap bake_us_glyph
for r in $(seq "$runs"); do
  t="$("$tavric" --benchmark_min_time=0.5 2>/dev/null)"
  tw="$(us_of BM_ParagraphWidth <<<"$t")"
  twr="$(us_of BM_ParagraphWrap400 <<<"$t")"
  bake="$(us_of BM_ColdGlyphBakes500 <<<"$t")"
  per_glyph="$(awk -v b="$bake" 'BEGIN { printf "%.1f", b / 500 }')"
  l="$(love "$here/love" "$here/paragraph.txt" "$font" 300 2>/dev/null | grep '^love ')"
  lw="$(sed -n 's/.*width_us=\([0-9.]*\).*/\1/p' <<<"$l")"
  lwr="$(sed -n 's/.*wrap_us=\([0-9.]*\).*/\1/p' <<<"$l")"
  printf '%-4s %12s %12s %12s %12s %14s\n' "$r" "$tw" "${lw:--}" "$twr" "${lwr:--}" "$per_glyph"
done
echo "# microseconds per call; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
