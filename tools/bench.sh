#!/usr/bin/env bash
# Builds Tarnel's normal build (the one tools/test.sh tests) and prints the
# benchmark's table: every figure beside a floor measured in the same run,
# their ratio or difference, the goal and whether it was met. Runs the
# benchmark under a display server of its own. Installs the Debian
# packages it needs first when they are missing.
#
#   tools/bench.sh [RUNS]    RUNS runs of each program for the start, 20 by default
#
# Status 1 only when some figure could not be measured; a missed goal is
# reported in the table, not failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" test

normal="$root/build/test-normal"
# Warnings stay what the build folder says: errors when the test command
# made it, not when this command is the first to.
CC=gcc CXX=g++ cmake -S "$root" -B "$normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNEL_TESTS=ON >/dev/null
cmake --build "$normal" -j "$(nproc)" --target tarnel_bench
# A display server that does not reset between clients, so that no run
# waits for the last one's reset.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$normal/bench/tarnel_bench" "$normal" "$@"
