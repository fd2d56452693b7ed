#!/usr/bin/env bash
# Builds Tarnel and starts it. Installs the Debian packages it needs first
# when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" run

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF >/dev/null
cmake --build "$build" --target tarnel
exec "$build/app/tarnel"
