#!/usr/bin/env bash
# Cross-builds Tarnel and its Debian package for arm64 (the phones that run
# Debian-based systems) on an amd64 Debian machine, and runs the arm64
# build's tests under qemu-user: the unit and pixel tests, the monkey's
# hundred thousand actions, one end-to-end journey of the arm64 program in
# a real window on an Xvfb, and the other end-to-end tests that can run
# emulated. Prints one line a check and a summary; ends non-zero when a
# check failed. Not part of tools/test.sh: it takes minutes.
#
#   tools/cross-arm64.sh        (TARNEL_JOBS=N for the build's and ctest's jobs)
#
# Installs what is missing first, as tools/setup.sh does: the arm64
# architecture in dpkg, the cross compilers, qemu-user and the :arm64
# development packages beside the host's (multiarch). The build is in
# build/cross-arm64, the package in build/cross-arm64/package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/cross-arm64"
logs="$build/logs"
jobs=${TARNEL_JOBS:-$(nproc)}
started=$(date +%s)

# ---- What the cross build needs ----------------------------------------------
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture to dpkg"
  $sudo dpkg --add-architecture arm64
fi
# The host's tools for building and testing (llvm-rc, wayland-scanner,
# Xvfb, Weston, the package's validators), then the arm64 ones.
source "$root/tools/setup.sh" test
# The cross compilers, the emulator, and the libraries the program and its
# tests link, for arm64 (their runtime libraries and the arm64 C library
# come with them).
TARNEL_PACKAGES=(crossbuild-essential-arm64 qemu-user
  libsdl2-dev:arm64 libx11-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64
  libwayland-dev:arm64 libxkbcommon-dev:arm64 zlib1g-dev:arm64
  libgtest-dev:arm64 libxtst-dev:arm64)
tarnel_install_packages

# ---- Checks ----------------------------------------------------------------------
# A failed check is counted and the next one runs; only the build's steps
# end the run early (`|| summary`).
set +e
mkdir -p "$logs"
passed=0
failed=0
skipped=0
check_number=0

# check NAME COMMAND...: runs the command with its output in a log of its
# own and prints one line.
check() {
  local name=$1
  shift
  check_number=$((check_number + 1))
  local log
  log="$logs/$(printf '%02d' "$check_number")-$(tr -c 'a-zA-Z0-9\n' '-' <<<"$name" | head -c 60).log"
  local begin status=0
  begin=$(date +%s)
  "$@" >"$log" 2>&1 || status=$?
  local took=$(($(date +%s) - begin))
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    printf 'PASS  %s (%d s)%s\n' "$name" "$took" "${check_note:+: $check_note}"
  else
    failed=$((failed + 1))
    printf 'FAIL  %s (%d s): see %s\n' "$name" "$took" "$log"
    tail -n 15 "$log" | sed 's/^/      /'
  fi
  check_note=""
  return "$status"
}
check_note=""

skip() {
  skipped=$((skipped + 1))
  printf 'SKIP  %s: %s\n' "$1" "$2"
}

summary() {
  local took=$(($(date +%s) - started))
  printf 'cross-arm64: %d passed, %d failed, %d skipped in %d min %02d s\n' \
    "$passed" "$failed" "$skipped" $((took / 60)) $((took % 60))
  if [ "$failed" -ne 0 ]; then exit 1; fi
  exit 0
}

# Counts of a ctest run for the check's line: "N tests, M skipped".
ctest_counts() {
  local line total skipped_here
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
  [ -n "$line" ] || return 0
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  skipped_here=$(grep -cE '\(Skipped\)$' "$1" || true)
  check_note="$total test$([ "$total" -eq 1 ] || echo s)"
  [ "$skipped_here" -eq 0 ] || check_note+=", $skipped_here skipped"
  return 0
}

# run_ctest LOG ARGS...: ctest in the build, its output kept for the counts.
run_ctest() {
  local out=$1
  shift
  local status=0
  ctest --test-dir "$build" --output-on-failure "$@" >"$out" 2>&1 || status=$?
  cat "$out"
  ctest_counts "$out"
  grep -qE '[0-9]+% tests passed' "$out" || return 1
  return "$status"
}

# ---- The emulator ------------------------------------------------------------
qemu=$(command -v qemu-aarch64)
preload="$build/qemu_exec_preload.so"
# A kernel with an arm64 entry in binfmt_misc runs arm64 programs started
# by host programs too (a shell, strace); a container's kernel usually has
# none.
binfmt=no
if grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-aarch64; then binfmt=yes; fi

build_preload() {
  aarch64-linux-gnu-gcc -O2 -Wall -Wextra -Werror -shared -fPIC \
    -DTARNEL_QEMU="\"$qemu\"" -DTARNEL_QEMU_PREFIX='"/"' \
    -o "$preload" "$root/tools/qemu_exec_preload.c" -ldl
}
check "the exec library for arm64 programs starting arm64 programs under qemu-user" build_preload || summary

# ---- The build -------------------------------------------------------------------
configure() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/tools/arm64-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TESTS=ON -DTARNEL_WERROR=ON -DTARNEL_BENCH=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$qemu;-L;/;-E;LD_PRELOAD=$preload"
}
check "configure for arm64 (tools/arm64-toolchain.cmake)" configure || summary
check "build with aarch64-linux-gnu-g++ (warnings are errors)" cmake --build "$build" -j "$jobs" || summary

# The program and its screens' modules are arm64 programs for the arm64
# loader.
arm64_binaries() {
  local file
  for file in "$build/app/tarnel" "$build/lib/aarch64-linux-gnu/tarnel/tarnel-wayland.so" \
    "$build/lib/aarch64-linux-gnu/tarnel/tarnel-sdl.so"; do
    readelf -h "$file" | grep -E '^ +Machine: +AArch64$' || { echo "not an arm64 file: $file"; return 1; }
  done
  readelf -l "$build/app/tarnel" | grep -F '[Requesting program interpreter: /lib/ld-linux-aarch64.so.1]'
}
check "the program and its screens' modules are AArch64 ELF files" arm64_binaries

# ---- The package -----------------------------------------------------------------
deb="$build/package/tarnel_0.7-1_arm64.deb"
make_package() {
  rm -rf "$build/package"
  (cd "$build" && cpack -G DEB -B "$build/package") || return 1
  [ -f "$deb" ] || { echo "no $deb"; return 1; }
  dpkg-deb --info "$deb" || return 1
  [ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || return 1
  [ "$(dpkg-deb --field "$deb" Version)" = 0.7-1 ] || return 1
  # dpkg-shlibdeps found the arm64 libraries' packages through their
  # multiarch shlibs and symbols files.
  local depends package
  depends=$(dpkg-deb --field "$deb" Depends)
  for package in fonts-ipafont-gothic libsdl2-2.0-0 libfreetype6 libfontconfig1 libc6 \
    libwayland-client0 libwayland-cursor0 libxkbcommon0 libx11-6; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || { echo "no dependency on $package"; return 1; }
  done
  local unpacked="$build/package/unpacked"
  dpkg-deb -x "$deb" "$unpacked" || return 1
  readelf -h "$unpacked/usr/bin/tarnel" | grep -E '^ +Machine: +AArch64$' || return 1
  [ -f "$unpacked/usr/lib/aarch64-linux-gnu/tarnel/tarnel-wayland.so" ] &&
    [ -f "$unpacked/usr/lib/aarch64-linux-gnu/tarnel/tarnel-sdl.so" ]
}
check "cpack -G DEB gives tarnel_0.7-1_arm64.deb (arm64, 0.7-1, its libraries' packages)" make_package

# lintian --pedantic -I, held to what the InstalledFiles check allows: no
# error, no warning but the first upload's closing no bug, no hardening
# tag and no unneeded section.
run_lintian() {
  local out
  out=$(lintian --pedantic -I "$deb" 2>/dev/null) || return 1
  echo "$out"
  check_note="tags: $(awk '{print $1 " " $3}' <<<"$out" | sort -u | paste -sd, - | sed 's/,/, /g')"
  [ -n "$out" ] || check_note="no tags"
  ! grep -E '^E: ' <<<"$out" &&
    ! grep -E '^W: ' <<<"$out" | grep -v 'initial-upload-closes-no-bugs' &&
    ! grep -E 'hardening-no-|binary-has-unneeded-section' <<<"$out"
}
if [ -f "$deb" ]; then
  check "lintian --pedantic -I on the arm64 package" run_lintian
else
  skip "lintian --pedantic -I on the arm64 package" "there is no package"
fi
check "the installed files and the package through the validators (InstalledFiles)" \
  run_ctest "$logs/installed-files.ctest" -R '^InstalledFiles$'

# ---- The tests under qemu-user ---------------------------------------------------
# Tests that cannot hold under an emulator, each with its reason (a name
# ending in .* stands for its whole suite).
declare -A skips=(
  ['FontCache.StartWithAWarmCacheKeepsOneThread']="counts the process's threads in /proc/self/task, where qemu-user's own thread shows too"
  ['Ways/SaveKill.*']="strace kills the probe at its n-th system call, and counts the emulator's calls (its futexes and maps) with the program's"
  ['PeakRun.*']="the peak memory it reads of a program is the emulator's with the program's, and its posix_spawnp goes past the exec library's hook"
)
if [ "$binfmt" = no ]; then
  skips['StartFailures.EachEndsWithItsWindowOrItsLineAndLeavesNothingBehind']="a row starts the program through /bin/sh (ulimit -f), a host program, which cannot start an arm64 one without binfmt_misc"
  skips['EndToEndKillAtRename.*']="strace, a host program, starts the program, which it cannot without binfmt_misc"
  skips['EndToEndUnderCage.*']="setpriv, a host program, starts the program as the kiosk's user, which it cannot without binfmt_misc"
fi
mapfile -t skipped_tests < <(printf '%s\n' "${!skips[@]}" | sort)
excluded=""
for test in "${skipped_tests[@]}"; do
  if [[ $test == *'.*' ]]; then
    pattern="${test%.\*}"
    excluded+="|^${pattern//./\\.}\\."
  else
    excluded+="|^${test//./\\.}\$"
  fi
done
journey='EndToEndJourney.ScoreTypedOnTheKeypadShowsInTheGridAndExitWithoutSavingEnds'
end_to_end='^(EndToEnd|StartFailures|Ways/SaveKill)'

check "unit and pixel tests (headless screen, pixels read back)" \
  run_ctest "$logs/unit.ctest" -j "$jobs" -E "^(Monkey|MonkeyFindsTheShortestFailingPrefix|InstalledFiles)\$|$end_to_end$excluded"

monkey_events() {
  ctest --test-dir "$build" -R '^Monkey$' --show-only=json-v1 | grep -A1 '"--events"' | grep -q '"100000"' ||
    { echo "the Monkey test does not send 100000 events"; return 1; }
  run_ctest "$logs/monkey.ctest" -R '^(Monkey|MonkeyFindsTheShortestFailingPrefix)$'
}
check "the monkey: 100,000 actions of seed 1, and its search for a planted fault's prefix" monkey_events

check "end-to-end journey of the arm64 program on an Xvfb: $journey" \
  run_ctest "$logs/journey.ctest" -R "^${journey//./\\.}\$"
check "the other end-to-end tests (Xvfb, Weston)" \
  run_ctest "$logs/e2e.ctest" -j "$jobs" -R "$end_to_end" -E "^${journey//./\\.}\$$excluded"
for test in "${skipped_tests[@]}"; do
  skip "$test" "${skips[$test]}"
done

summary
