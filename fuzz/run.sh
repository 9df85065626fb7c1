#!/usr/bin/env bash
# Fuzzes one reader for a set time: fuzz/run.sh <reader> <seconds> [extra libFuzzer flags]
# Readers: project scene prefab frames atlas pack save particles tileset tilemap
# css html flex fonts locale studio gltf navmesh lods probes.
# Builds build-fuzz/ (clang, libFuzzer, AddressSanitizer) on first use; new
# inputs go to build-fuzz/corpus/<reader>, findings to build-fuzz/findings/<reader>.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh <reader> <seconds> [libFuzzer flags]; readers: project scene prefab frames atlas" \
    "pack save particles tileset tilemap css html flex fonts locale studio gltf navmesh lods probes" >&2
  exit 2
fi
reader=$1
seconds=$2
shift 2
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIC_FUZZ_BUILD:-$top/build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DTAVRIC_BUILD_FUZZ=ON -DTAVRIC_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${TAVRIC_FUZZ_BUILD_JOBS:-8}" --target tavric_fuzz
seeds=$top/fuzz/corpus/$reader
if [ ! -d "$seeds" ]; then
  echo "unknown reader '$reader'" >&2
  exit 2
fi
corpus=$build/corpus/$reader
findings=$build/findings/$reader
mkdir -p "$corpus" "$findings"
export TAVRIC_FUZZ_READER=$reader
# Leak checks run at every input's end; an input running longer than 300 s is a hang (a shared machine under memory pressure stalls every process for a minute or more).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
cd "$findings"
exec "$build/tavric_fuzz" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" "$seeds"
