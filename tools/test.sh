#!/usr/bin/env bash
# Builds Tarnel and runs every test: a normal build with g++, and a build
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer that also
# runs the fuzzers for a bounded time. Then prints the benchmark figures.
# Installs the Debian packages it needs first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" test

jobs=$(nproc)
normal="$root/build/test-normal"
sanitize="$root/build/test-sanitize"

echo "== normal build (g++)"
CC=gcc CXX=g++ cmake -S "$root" -B "$normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$normal" -j "$jobs"
ctest --test-dir "$normal" -j "$jobs" --output-on-failure

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build (clang), with the fuzzers"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARNEL_SANITIZE=ON -DTARNEL_FUZZ=ON -DTARNEL_BENCH=OFF >/dev/null
cmake --build "$sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitize" -j "$jobs" --output-on-failure

if [ -x "$normal/bench/tarnel_bench" ]; then
  echo "== benchmarks"
  # A display server that does not reset between clients, so that no run
  # waits for the last one's reset.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$normal/bench/tarnel_bench" "$normal"
fi
