#!/usr/bin/env bash
# Wall time of `--validate` on a copy of examples/hello with the type-check
# gate (the host tools beside the executable) and without it (a copy of the
# executable and its shaders in a folder without the host tools, so the gate
# skips at once). Prints min / median / max in milliseconds for each.
#
#   bench/validate_gate/run.sh [build-dir] [runs]     (defaults: build-startup, 10)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-startup}"
runs="${2:-10}"
for tool in tavric tavric-script-spec tavric-luau-analyze; do
  [[ -x "$build/$tool" ]] || { echo "missing $build/$tool: build it (Release)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bare"
cp "$build/tavric" "$work/bare/"
cp -r "$build/shaders" "$work/bare/"
export TAVRIC_NO_BOOT_DIALOG=1 TAVRIC_SAVE_DIR="$work/save"

measure() {
  local exe="$1" times=() start end
  for _ in $(seq 0 "$runs"); do
    rm -rf "$work/project"
    cp -r "$root/examples/hello" "$work/project"
    start=$EPOCHREALTIME
    "$exe" --project "$work/project" --validate >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
  done
  # The first run warms the page cache and is dropped.
  printf '%s\n' "${times[@]:1}" | sort -n | awk '{a[NR]=$1} END {printf "%8.1f %8.1f %8.1f\n", a[1], a[int((NR+1)/2)], a[NR]}'
}

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  python3: $(command -v python3)"
printf '%-14s %8s %8s %8s\n' case min_ms med_ms max_ms
printf '%-14s %s\n' with_gate "$(measure "$build/tavric")"
printf '%-14s %s\n' without_gate "$(measure "$work/bare/tavric")"
