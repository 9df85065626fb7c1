#!/usr/bin/env bash
# The 3D side-by-side benchmarks against Godot 3.2.3 in one run: 1,000 and
# 10,000 cubes, the shadowed cubes, the 2,000 unlit boxes and the sky (both
# kinds), each ROUNDS times with the engine and Godot alternating (the order
# flips every round, so both see the same load). Prints one line per run and
# a table of median frame rates, their ratio, the median of the per-round
# ratios and the 1-minute load seen.
#
#   tools/bench_vs_godot.sh [build-dir]      # a Release build with -DTAVRIC_BUILD_BENCH=ON (make bench)
#
# Environment: ROUNDS (3), FRAMES (200), WARMUP (30), CASES (all:
# "cubes1000 cubes10000 shadows mesh3d sky_procedural sky_panorama"),
# DISPLAY_NUM. The boxes bench presents immediately, as the others do
# (TAVRIC_MESH_BENCH_IMMEDIATE; MESH_FIFO=1 keeps its default FIFO).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-bench}" && pwd)"
rounds="${ROUNDS:-3}"
frames="${FRAMES:-200}"
warmup="${WARMUP:-30}"
cases="${CASES:-cubes1000 cubes10000 shadows mesh3d sky_procedural sky_panorama}"

cubes_bin="$build/tavric_cubes_vs_godot"
sky_bin="$build/tavric_sky_vs_godot"
shadows_bin="$build/tavric_shadows_vs_godot_bench"
mesh_bin="$build/tavric_mesh3d_vs_godot_bench"
for b in "$cubes_bin" "$sky_bin" "$shadows_bin" "$mesh_bin"; do
  [[ -x "$b" ]] || { echo "missing $b: make bench (or configure with -DTAVRIC_BUILD_BENCH=ON and build it)" >&2; exit 1; }
done
command -v godot3 >/dev/null || { echo "missing godot3: apt-get install -y godot3" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

work="$(mktemp -d)"
source "$root/bench/xvfb.sh"
start_xvfb 1024x768 "rm -rf '$work'"
# Godot writes its project cache beside the project: run it from copies.
mkdir -p "$work/cubes" "$work/sky"
cp "$root/bench/cubes_vs_godot/godot/"* "$work/cubes/"
cp "$root/bench/sky_vs_godot/godot/"* "$work/sky/"
"$sky_bin" --write-panorama "$work/sky/sky.hdr"

export TAVRIC_SHADOW_BENCH_FRAMES="$frames" TAVRIC_MESH_BENCH_FRAMES="$frames"
[[ "${MESH_FIFO:-0}" == 1 ]] || export TAVRIC_MESH_BENCH_IMMEDIATE=1
godot=(godot3 --audio-driver Dummy --resolution 800x600)

# The steady ms per frame of a "... ms_per_frame=X ..." line: the field
# itself, not the sky lines' later restart_ms_per_frame (a greedy match
# would take that last one).
ms_field() { sed -n 's/.*[[:space:]]ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$1" | head -n1; }
# A Google Benchmark counter of the one benchmark the filter selected.
gbench_ms() {
  local bin="$1" filter="$2" out="$work/gbench.json"
  rm -f "$out"
  "$bin" --benchmark_filter="$filter" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1 || true
  [[ -s "$out" ]] || return 0
  python3 -c 'import json,sys
b=[x for x in json.load(open(sys.argv[1]))["benchmarks"] if "frame_ms" in x]
print("%.2f" % b[0]["frame_ms"] if b else "")' "$out"
}

# One run of one side of a case: prints its ms per frame (empty on failure).
run_side() {
  local side="$1" case="$2" n line
  case "$case" in
    cubes*)
      n="${case#cubes}"
      if [[ "$side" == tavric ]]; then
        line="$("$cubes_bin" "$n" "$frames" "$warmup" 2>/dev/null | grep '^tavric' || true)"
      else
        line="$(CUBES="$n" FRAMES="$frames" WARMUP="$warmup" "${godot[@]}" --path "$work/cubes" 2>/dev/null |
                grep '^godot' || true)"
      fi
      ms_field "$line" ;;
    sky_*)
      # One changed-sky frame after the steady ones: Godot's peer prints only then.
      local kind="${case#sky_}"
      if [[ "$side" == tavric ]]; then
        line="$("$sky_bin" "$kind" 1000 "$frames" "$warmup" 1 2>/dev/null | grep '^tavric' || true)"
      else
        line="$(SKY="$kind" PANORAMA="$work/sky/sky.hdr" CUBES=1000 FRAMES="$frames" WARMUP="$warmup" RESTARTS=1 \
                "${godot[@]}" --path "$work/sky" 2>/dev/null | grep '^godot' || true)"
      fi
      ms_field "$line" ;;
    shadows) gbench_ms "$shadows_bin" "$([[ "$side" == tavric ]] && echo BM_Tavric || echo BM_Godot3)" ;;
    mesh3d) gbench_ms "$mesh_bin" "$([[ "$side" == tavric ]] && echo BM_Tavric || echo BM_Godot3)" ;;
    *) echo "unknown case $case" >&2 ;;
  esac
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
load1() { cut -d' ' -f1 /proc/loadavg; }

echo "# $(date -u +%FT%TZ)  $(git -C "$root" rev-parse --short HEAD 2>/dev/null || true)  cpus: $(nproc)  load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# $rounds alternated rounds, $warmup warm-up + $frames measured frames, 800x600, vsync off"
table=()
for c in $cases; do
  t_ms="" g_ms="" loads="" pairs=""
  for r in $(seq "$rounds"); do
    order="tavric godot"
    (( r % 2 == 0 )) && order="godot tavric"
    for side in $order; do
      l="$(load1)"
      ms="$(run_side "$side" "$c")"
      echo "run case=$c round=$r side=$side ms_per_frame=${ms:-failed} load=$l"
      loads+=" $l"
      if [[ "$side" == tavric ]]; then t_ms+=" $ms"; t_round="$ms"; else g_ms+=" $ms"; g_round="$ms"; fi
    done
    # Within a round both sides saw about the same load: its ratio drifts less.
    pairs+=" $(awk -v t="${t_round:-0}" -v g="${g_round:-0}" 'BEGIN { if (t > 0 && g > 0) printf "%.2f", g / t }')"
  done
  tm="$(median <<<"$t_ms")"
  gm="$(median <<<"$g_ms")"
  lo="$(tr ' ' '\n' <<<"$loads" | grep -v '^$' | sort -g | head -n1)"
  hi="$(tr ' ' '\n' <<<"$loads" | grep -v '^$' | sort -g | tail -n1)"
  pm="$(median <<<"$pairs")"
  table+=("$(awk -v c="$c" -v t="${tm:-0}" -v g="${gm:-0}" -v lo="$lo" -v hi="$hi" -v p="${pairs# }" -v pm="${pm:-n/a}" 'BEGIN {
    tf = t > 0 ? 1000 / t : 0; gf = g > 0 ? 1000 / g : 0
    printf "| %-14s | %8.1f | %8.1f | %5s | %s (%s) | %s-%s |", c, tf, gf, (tf > 0 && gf > 0) ? sprintf("%.2f", tf / gf) : "n/a",
           pm, p, lo, hi }')")
done
echo
echo "| case           | tavric fps | godot fps | ratio | median of round ratios (each round) | load (1 min) |"
echo "|----------------|----------|----------|-------|------|------|"
printf '%s\n' "${table[@]}"
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
