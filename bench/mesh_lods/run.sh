#!/usr/bin/env bash
# The LOD bake of a 100,000-triangle model against its cache read and
# against Debian's gltfpack simplifying the same file to half.
#
#   bench/mesh_lods/run.sh [build-dir]     (a Release build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-release}"
bench="$build/tavric_mesh_lods_bench"

[[ -x "$bench" ]] || { echo "missing $bench: build the tavric_mesh_lods_bench target (Release)" >&2; exit 1; }
if ! command -v gltfpack >/dev/null; then
  # The yardstick only; nothing links it.
  if [[ $(id -u) -eq 0 ]]; then apt-get install -y gltfpack >/dev/null; else sudo apt-get install -y gltfpack >/dev/null; fi
fi
echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)  $(gltfpack -v 2>&1 | head -1)"
"$bench" --benchmark_repetitions="${REPS:-3}" --benchmark_report_aggregates_only=true
