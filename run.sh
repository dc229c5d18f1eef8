#!/usr/bin/env bash
# Builds TALVO Link and runs it next to a simulated controller on 127.0.0.1.
#   ./run.sh            the program's windows (needs a desktop or Xvfb)
#   ./run.sh --console  the command-line program instead (no desktop needed): one status, then
#                       talvo watch until Ctrl+C
# Extra options after the mode go to the simulator, e.g. ./run.sh -- --demo, or -- --serial 7000 --alarm 5
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

mode=gui
if [ "${1:-}" = "--console" ]; then mode=console; shift; fi
[ "${1:-}" = "--" ] && shift

cmake --preset default >/dev/null
targets=(talvo-sim talvo)
[ "$mode" = gui ] && targets+=(talvo-link)
cmake --build --preset default --target "${targets[@]}"

bin=build/default
mkdir -p "$bin/demo"
sim_args=(--address 127.0.0.1 --usb-folder "$bin/demo/usb-drive" "$@")
if [ "$mode" = gui ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop found (DISPLAY is not set): start a desktop session or use 'xvfb-run ./run.sh', or try './run.sh --console'." >&2
  exit 1
fi

"$bin/sim/talvo-sim" "${sim_args[@]}" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
sleep 0.3

if [ "$mode" = console ]; then
  "$bin/cli/talvo" status 127.0.0.1
  echo "Watching 127.0.0.1 (Ctrl+C to stop)."
  "$bin/cli/talvo" watch 127.0.0.1 || true
else
  # The program keeps its settings file in its working folder.
  echo "Type 127.0.0.1 into the address boxes, a machine name, and press CONNECT."
  (cd "$bin/demo" && "../app/talvo-link")
fi
