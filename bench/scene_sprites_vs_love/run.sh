#!/usr/bin/env bash
# Tavric running a project vs LÖVE 11.4: N moving 16x16 Sprite2D nodes in an
# 800x600 window, moved by one script through node members, vsync off, both
# under one Xvfb server (lavapipe for Tavric, llvmpipe for LÖVE). The LÖVE
# side is bench/sprites_vs_love/love (same generator and motion). Both fps
# figures are over the wall time of the measured frames; `engine` is Tavric's
# own frame time (Engine.unscaled_delta summed), which the loop caps per frame,
# so it reads high once a frame takes longer than the cap.
#
#   bench/scene_sprites_vs_love/run.sh [build-dir] [runs]
#
# Environment: COUNTS ("1 1000 10000"), DISPLAY_NUM (first free from 90).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
runs="${2:-1}"
counts="${COUNTS:-1 1000 10000}"
tavric="$build/tavric"
love_dir="$root/bench/sprites_vs_love/love"
export FILTER="${FILTER:-nearest}"

[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric target (Release)" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: apt-get install -y love" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "missing Xvfb" >&2; exit 1; }

work="$(mktemp -d)"
source "$here/../xvfb.sh"
start_xvfb 1024x768 'rm -rf "$work"'

frames_for() { case "$1" in 1 | 1000) echo 500 ;; 10000) echo 200 ;; *) echo 60 ;; esac; }
warmup=30
fps_of() { sed -n 's/.* fps=\([0-9.]*\).*/\1/p' | tail -1; }

# A copy of the project with a scene of N sprites under the mover.
make_project() {
  local n="$1" frames="$2" dir="$work/p$1"
  rm -rf "$dir"
  cp -r "$here/project" "$dir"
  mkdir -p "$dir/scenes"
  sed -i "s/^local FRAMES = .*/local FRAMES = $frames/; s/^local WARMUP = .*/local WARMUP = $warmup/" \
    "$dir/scripts/mover.luau"
  {
    printf '{"nodes": [{"type": "Node2D", "name": "Sprites", "script": "scripts/mover.luau", "children": [\n'
    for ((i = 0; i < n; i++)); do
      [[ $i -gt 0 ]] && printf ',\n'
      printf '{"type": "Sprite2D", "name": "s%d", "texture": "assets/sprite.png", "centered": false, "texture_filter": "%s"}' \
        "$i" "$FILTER"
    done
    printf '\n]}]}\n'
  } >"$dir/scenes/main.json"
  echo "$dir"
}

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)  filter: $FILTER"
printf '%-6s %-8s %8s %8s %8s %11s %10s %10s\n' run sprites frames tavric engine love_batch love_draw ratio
for r in $(seq "$runs"); do
  for n in $counts; do
    f="$(frames_for "$n")"
    project="$(make_project "$n" "$f")"
    out="$(timeout 300 "$tavric" --project "$project" --max-fps 0 2>&1 | grep 'tavric sprites=' || true)"
    t="$(echo "$out" | fps_of)"
    e="$(echo "$out" | sed -n 's/.* engine_fps=\([0-9.]*\).*/\1/p' | tail -1)"
    lb="$(love "$love_dir" "$n" "$f" "$warmup" batch 2>/dev/null | fps_of)"
    ld="$(love "$love_dir" "$n" "$f" "$warmup" draw 2>/dev/null | fps_of)"
    best="$(awk -v a="${lb:-0}" -v b="${ld:-0}" 'BEGIN { print (a > b ? a : b) }')"
    ratio="$(awk -v t="${t:-0}" -v l="$best" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')"
    printf '%-6s %-8s %8s %8s %8s %11s %10s %10s\n' "$r" "$n" "$f" "${t:--}" "${e:--}" "${lb:--}" "${ld:--}" "$ratio"
  done
done
echo "# ratio = tavric fps / the faster LÖVE mode; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
