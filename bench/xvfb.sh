# Sourced by the benchmark scripts that draw in a window: starts one Xvfb on
# the first free display from DISPLAY_NUM (default 90), waits for its socket
# and exports DISPLAY. The server is stopped when the script exits.
#
#   start_xvfb <width>x<height> ['command to run at exit as well']
start_xvfb() {
  local num="${DISPLAY_NUM:-90}"
  while [[ -e "/tmp/.X${num}-lock" ]]; do num=$((num + 1)); done
  Xvfb ":$num" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  # shellcheck disable=SC2064  # the pid is fixed now; the extra command expands at exit
  trap "kill $xvfb_pid 2>/dev/null || true; ${2:-}" EXIT
  for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X$num" ]] && break; sleep 0.1; done
  export DISPLAY=":$num"
}
