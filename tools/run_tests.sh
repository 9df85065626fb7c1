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
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
