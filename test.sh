#!/usr/bin/env bash
# Builds TALVO Link and runs the whole test suite: a normal build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded core tests, and the
# Debian package built, checked, installed, started from its menu entry and removed again.
# Everything from the network comes in scripts/install-deps.sh; the rest runs offline.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

presets=(package default asan tsan)
[ $# -gt 0 ] && presets=("$@")
# The tests mostly wait on timers and processes: two per core keeps the cores busy.
jobs=${TALVO_TEST_JOBS:-$(($(nproc) * 2))}
times=()
logs=()
stage() { # name command...: runs it and keeps its time, also when it fails
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  times+=("$(printf '%-16s %5d s' "$name" $((SECONDS - start)))")
  return $rc
}
summary() {
  local rc=$? # the run's own result; a summary line must not replace it
  set +e
  echo "=== times ==="
  [ ${#times[@]} -gt 0 ] && printf '%s\n' "${times[@]}"
  if [ ${#logs[@]} -gt 0 ]; then
    echo "=== the ten slowest tests (seconds) ==="
    # From CTest's lines "  1/99 Test  #5: name ....   Passed    3.21 sec".
    # sed, not head: head leaves early and sort, written to a closed pipe, fails the run.
    for log in "${logs[@]}"; do
      sed -n "s/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 $(basename "$(dirname "$log")") \1/p" "$log"
    done | sort -rn | sed -n 1,10p
  fi
  exit $rc
}
trap summary EXIT
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  if [ "$preset" = package ]; then
    stage package scripts/package-test.sh
    continue
  fi
  stage "$preset build" bash -c "cmake --preset '$preset' >/dev/null && cmake --build --preset '$preset'"
  echo "Network tests: $(cat "build/$preset/test-network.txt")"
  logs+=("build/$preset/ctest-output.txt")
  stage "$preset tests" bash -c "set -o pipefail; ctest --preset '$preset' -j $jobs | tee '${logs[-1]}'"
done
