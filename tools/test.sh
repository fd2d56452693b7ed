#!/usr/bin/env bash
# Builds Tarnel and runs every test: a normal build with g++, and a build
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer that also
# runs the fuzzers for a bounded time. Then prints the benchmark table
# (tools/bench.sh).
# Here, and only here, compiler warnings are errors (TARNEL_WERROR; the
# benchmark keeps the setting of the normal build it shares).
# Installs the Debian packages it needs first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" test

jobs=$(nproc)
normal="$root/build/test-normal"
sanitize="$root/build/test-sanitize"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs ctest and adds its counts to the totals. A test that hangs fails
# after ten minutes (the longest set their own limit) instead of holding the
# run until CI gives up on it.
passed=0
failed=0
run_ctest() {
  local status=0
  ctest "$@" --timeout 600 --output-on-failure | tee "$log" || status=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local failures total
    failures=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - failures))
    failed=$((failed + failures))
  fi
  return "$status"
}

echo "== normal build (g++)"
CC=gcc CXX=g++ cmake -S "$root" -B "$normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNEL_TESTS=ON -DTARNEL_WERROR=ON >/dev/null
cmake --build "$normal" -j "$jobs"
run_ctest --test-dir "$normal" -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build (clang), with the fuzzers"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARNEL_TESTS=ON -DTARNEL_SANITIZE=ON -DTARNEL_FUZZ=ON -DTARNEL_BENCH=OFF -DTARNEL_WERROR=ON >/dev/null
cmake --build "$sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir "$sanitize" -j "$jobs"

# Benchmarks are figures, not tests: one that cannot measure says so and
# the run goes on.
echo "== benchmarks"
"$root/tools/bench.sh" || echo "benchmarks: some figures could not be measured"

echo "== both builds"
echo "tests: $passed passed, $failed failed"
