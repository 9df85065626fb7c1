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
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    fi
  done
fi

export TAVRIC_NO_BOOT_DIALOG=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
