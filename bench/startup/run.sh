#!/usr/bin/env bash
# Start-up timings of the tavric executable: wall time from spawn to exit for
#   first_frame   the benchmark project (a copy of examples/hello whose one
#                 script calls Engine.quit() in its first _process, so the run
#                 ends right after its first frame is drawn and presented)
#   validate      --validate of a small three-node project
#   features      --features (process start and exit only: the floor)
#   render_caps   --render-caps (the floor plus one GPU device probe)
# each headless (no DISPLAY, --headless) and, when Xvfb exists, under a fresh
# Xvfb server of its own. Prints min / median / max in milliseconds.
#
#   bench/startup/run.sh [build-dir] [runs]        (defaults: build-startup, 20)
#
# Environment: CASES (subset of the names above), HYPERFINE=1 to also run
# each case through hyperfine when it is installed, BREAKDOWN=1 to print one
# time-stamped log of a first_frame run and a validate run (timeline.py).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-startup}"
runs="${2:-20}"
cases="${CASES:-first_frame validate features render_caps}"
tavric="$build/tavric"
[[ -x "$tavric" ]] || { echo "missing $tavric: build the tavric target (Release)" >&2; exit 1; }

# --validate writes generated/ into the project: work on copies.
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$here/project" "$work/project"
cp -r "$here/validate_project" "$work/validate_project"
export TAVRIC_NO_BOOT_DIALOG=1
export TAVRIC_SAVE_DIR="$work/save"

args_of() {
  case "$1" in
    first_frame) echo "--project $work/project" ;;
    validate) echo "--validate --project $work/validate_project" ;;
    features) echo "--features --json" ;;
    render_caps) echo "--render-caps --json" ;;
  esac
}

now_us() { local t="${EPOCHREALTIME/./}"; echo "$t"; }

# One timed run; fails the case when the exit status is unexpected.
time_once() {
  local mode="$1"; shift
  local t0 t1 status=0
  t0="$(now_us)"
  if [[ "$mode" == headless ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$tavric" "$@" --headless >"$work/last.out" 2>"$work/last.err" || status=$?
  else
    DISPLAY="$display" "$tavric" "$@" >"$work/last.out" 2>"$work/last.err" || status=$?
  fi
  t1="$(now_us)"
  echo "$(( t1 - t0 )) $status"
}

stats() {  # microseconds on stdin -> "min median max" in ms
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", v[1] / 1000, m / 1000, v[NR] / 1000 }'
}

run_case() {
  local mode="$1" name="$2" samples="" bad=0 line us status
  # shellcheck disable=SC2046
  time_once "$mode" $(args_of "$name") >/dev/null  # warm the page cache
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2046
    line="$(time_once "$mode" $(args_of "$name"))"
    us="${line% *}"; status="${line#* }"
    # validate exits 1 while parts of the check are not built (the type
    # checker); it still counts as a run when it printed its report.
    if [[ "$name" == validate ]]; then
      grep -q '"loaded":true' "$work/last.out" || bad=$((bad + 1))
    elif [[ "$status" != 0 ]]; then
      bad=$((bad + 1))
    fi
    samples+="$us"$'\n'
  done
  read -r mn md mx < <(printf '%s' "$samples" | stats)
  printf '%-9s %-12s %5s %9s %9s %9s %s\n' "$mode" "$name" "$runs" "$mn" "$md" "$mx" \
    "$([[ $bad -gt 0 ]] && echo "($bad runs failed: $(tail -1 "$work/last.err"))")"
  if [[ "${HYPERFINE:-0}" == 1 ]] && command -v hyperfine >/dev/null; then
    local cmd
    cmd="$tavric $(args_of "$name")"
    if [[ "$mode" == headless ]]; then cmd="env -u DISPLAY -u WAYLAND_DISPLAY $cmd --headless"; else cmd="env DISPLAY=$display $cmd"; fi
    hyperfine -N -i -w 1 -r "$runs" --style basic "$cmd" 2>&1 | sed 's/^/    /'
  fi
}

display=""
modes="headless"
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  if [[ -s "$work/display" ]]; then display=":$(head -1 "$work/display")"; modes="headless xvfb"; fi
fi

echo "# $(date -u +%FT%TZ)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpus: $(nproc)  xvfb: ${display:-none}"
printf '%-9s %-12s %5s %9s %9s %9s\n' mode case runs min_ms med_ms max_ms
for mode in $modes; do
  for name in $cases; do run_case "$mode" "$name"; done
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ "${BREAKDOWN:-0}" == 1 ]]; then
  echo "# first_frame, headless, one run, stderr lines stamped on arrival:"
  env -u DISPLAY -u WAYLAND_DISPLAY python3 "$here/timeline.py" -- "$tavric" --project "$work/project" --headless
  echo "# validate, one run:"
  env -u DISPLAY -u WAYLAND_DISPLAY python3 "$here/timeline.py" -- "$tavric" --validate --project "$work/validate_project"
fi
