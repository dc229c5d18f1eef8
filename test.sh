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
  [ -n "$started_build" ] && kill -- -"$started_build" 2>/dev/null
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
build() { # preset: configures and builds it
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}
# While one preset's tests run, the next preset builds beside them at the lowest priority: the
# tests mostly wait on timers and processes, and the build takes the processor time they leave.
# Its output waits in build/<preset>/build-output.txt until the tests are done.
started_build=""
quiet_build() { # preset: builds it at the lowest priority into its output file, and keeps its time
  local start=$SECONDS rc=0
  nice -n 19 bash -c "build '$1'" >"build/$1/build-output.txt" 2>&1 || rc=$?
  echo $((SECONDS - start)) >"build/$1/build-seconds.txt"
  return $rc
}
export -f build quiet_build
background_build() { # preset
  mkdir -p "build/$1"
  # A session of its own, so that a run that stops early ends the whole build with it.
  setsid bash -c 'quiet_build "$1"' _ "$1" &
  started_build=$!
}
finish_background_build() { # preset
  local rc=0
  wait "$started_build" || rc=$?
  started_build=""
  echo "=== $1 build (beside the tests before it) ==="
  if [ $rc -eq 0 ]; then tail -n 2 "build/$1/build-output.txt"; else cat "build/$1/build-output.txt"; fi
  times+=("$(printf '%-16s %5d s  (beside the tests before it)' "$1 build" "$(cat "build/$1/build-seconds.txt")")")
  return $rc
}
trap summary EXIT
built=""
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  next=${presets[$((i + 1))]:-}
  echo "=== $preset ==="
  if [ "$preset" = package ]; then
    stage package scripts/package-test.sh
    continue
  fi
  if [ "$built" = "$preset" ]; then
    finish_background_build "$preset"
  else
    stage "$preset build" build "$preset"
  fi
  echo "Network tests: $(cat "build/$preset/test-network.txt")"
  if [ -n "$next" ] && [ "$next" != package ]; then
    background_build "$next"
    built=$next
  fi
  logs+=("build/$preset/ctest-output.txt")
  stage "$preset tests" bash -c "set -o pipefail; ctest --preset '$preset' -j $jobs | tee '${logs[-1]}'"
done
