#!/usr/bin/env bash
# Runs every CTest test. Tests that need a window get a private Xvfb server;
# GPU tests use software Vulkan (lavapipe) when there is no other device.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

if command -v Xvfb >/dev/null 2>&1; then
  # -displayfd: Xvfb picks a free display and writes its number once it
  # accepts connections, so no test starts before the server is ready.
  display_file=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    export DISPLAY=":$(head -n1 "$display_file")"
  else
    echo "run_tests: Xvfb did not start; window tests will skip" >&2
  fi
  rm -f "$display_file"
fi

export TAVRIC_NO_BOOT_DIALOG=1
# Mesa's device-select layer opens a Wayland and an X11 connection for every
# Vulkan instance, headless ones included, to rank devices by the display's
# GPU. The tests' only device is lavapipe: keep hundreds of parallel GPU tests
# off the shared X server.
export NODEVICE_SELECT=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A test that fails is run once more (its first output stays in the log): a
# fault fails both times, a test that lost a race on a loaded machine does not.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2

# CTest runs every test in a process of its own. A developer runs a test
# executable whole, and tests that leave process-wide state behind (a shared
# fixture copy changed, SDL video left on) fail only then, so each executable
# also runs once as one process. TAVRIC_WHOLE_RUNS: "quick" (the default)
# leaves out the two executables that take minutes whole (their tests are
# most of the suite's time), "all" runs every one, "0" none.
whole_runs=${TAVRIC_WHOLE_RUNS:-quick}
slow_whole="tavric_cli_tests tavric_render3d_tests"
# A failure left by process-wide state comes back on a second whole run; one
# that does not (a test that lost a race on a loaded machine) is named as
# flaky in the log and fails nothing, so it is seen and can be mended.
failed_lines() { grep -E '^\[  FAILED  \]' "$1" | sort -u || tail -n 40 "$1"; }
run_whole() {
  local exe=$1 logs try
  logs=$(mktemp -d)
  for try in 1 2; do
    if (cd "$build" && "$exe" --gtest_brief=1) >"$logs/$try" 2>&1; then
      if [ "$try" = 2 ]; then
        echo "run_tests: $(basename "$exe") failed once when run whole and passed the second time (flaky):"
        failed_lines "$logs/1"
      fi
      rm -rf "$logs"
      return 0
    fi
  done
  echo "run_tests: $(basename "$exe") fails when run whole, twice:"
  failed_lines "$logs/2"
  rm -rf "$logs"
  return 1
}
if [ "$whole_runs" != 0 ]; then
  export build
  export -f failed_lines run_whole
  for exe in "$build"/tavric_*_tests; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    if [ "$whole_runs" != all ] && [[ " $slow_whole " == *" $(basename "$exe") "* ]]; then continue; fi
    realpath "$exe"
  done | xargs -P "$jobs" -I{} bash -c 'run_whole "$1"' _ {}
  echo "run_tests: every test executable passed when run whole ($whole_runs)"
fi
