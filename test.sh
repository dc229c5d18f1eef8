#!/usr/bin/env bash
# Builds TALVO Link and runs the whole test suite: a normal build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded core tests, and the
# Debian package built, checked, installed, started from its menu entry and removed again.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

presets=(package default asan tsan)
[ $# -gt 0 ] && presets=("$@")
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  if [ "$preset" = package ]; then
    scripts/package-test.sh
    continue
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
