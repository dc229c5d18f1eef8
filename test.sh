#!/usr/bin/env bash
# Builds TALVO Link and runs the whole test suite: a normal build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of the threaded core tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

presets=(default asan tsan)
[ $# -gt 0 ] && presets=("$@")
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
