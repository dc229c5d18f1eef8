#!/bin/sh
# Runs a test in a network namespace of its own, with nothing but its own loopback (every
# 127.0.0.x routes there), so tests side by side cannot take each other's ports and need no lock.
# CTest starts the network tests through this (tests/CMakeLists.txt). Linux only.
#   Own_Network.sh --probe     prints the mode this machine allows: root, user or none
#   Own_Network.sh command...  runs command in its own network
set -eu

mode() {
  # As root a plain network namespace; otherwise one inside an unprivileged user namespace.
  command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 || { echo none; return; }
  if [ "$(id -u)" -eq 0 ] && unshare -n ip link set lo up 2>/dev/null; then
    echo root
  elif unshare -rn ip link set lo up 2>/dev/null; then
    echo user
  else
    echo none
  fi
}

if [ "${1:-}" = --probe ]; then
  mode
  exit 0
fi
if [ "${TALVO_OWN_NETWORK:-}" = inside ]; then
  # Abstract sockets (X, D-Bus) belong to the namespace too, so the test starts its own inside.
  ip link set lo up
  unset TALVO_OWN_NETWORK
  exec "$@"
fi
export TALVO_OWN_NETWORK=inside
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n -- "$0" "$@"
fi
exec unshare -rn -- "$0" "$@"
