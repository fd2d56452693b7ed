#!/usr/bin/env bash
# Proves the Debian package where nothing else was installed: builds it as
# a distribution would (Release, Debian's hardening flags), makes a minimal
# root of each Debian release named (mmdebstrap), installs the package in
# it with apt and nothing else, and starts the installed tarnel there, on
# X11 (an Xvfb of the check's own) and on Wayland (Weston on that Xvfb,
# with its CPU renderer so that its picture can be read back): the card
# shows, drawn with its Japanese font, exactly as the same package draws it
# on this machine; Japanese names and a score typed in, Save As writes
# exactly the expected bytes; the running program has no GL library mapped.
# Then piuparts installs, removes and purges the package in a fresh copy
# of the root. One line a check, then the totals; ends 1 when any failed.
#
#   sudo tools/check-package.sh [RELEASE...]     (bookworm trixie by default)
#
# Needs root (the roots are entered with chroot) and the package registry
# (MIRROR, http://deb.debian.org/debian by default); takes some minutes a
# release. Not part of the test command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: needs root, to enter the roots it makes: sudo $0 $*" >&2
  exit 2
fi
source "$root/tools/setup.sh" check-package

releases=("$@")
[ ${#releases[@]} -eq 0 ] && releases=(bookworm trixie)
mirror=${MIRROR:-http://deb.debian.org/debian}

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/tarnel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarnel_*.deb)

scratch=$(mktemp -d /tmp/tarnel-check.XXXXXX)
passed=0
failed=0
xvfb=""
mounts=()
cleanup() {
  local at
  for ((at = ${#mounts[@]} - 1; at >= 0; at--)); do umount -l "${mounts[$at]}" 2>/dev/null || true; done
  jobs -p | xargs -r kill -KILL 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

check() {  # NAME OK(0/1) [WHY]
  if [ "$2" -eq 0 ]; then
    printf 'ok    %s\n' "$1"
    passed=$((passed + 1))
  else
    printf 'FAIL  %s%s\n' "$1" "${3:+: $3}"
    failed=$((failed + 1))
  fi
}

# The display the programs show on, and the tool that reads a window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "check-package: Xvfb did not start" >&2 && exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
capture="$build/tools/capture_window"
chroot=$(command -v chroot)
keys() { xdotool key --clearmodifiers --delay 40 "$@"; }

# The round typed in each run, and the bytes its Save As must write: four
# names, a 5 for the first player on the first hole. On X11 the names are
# Japanese (Shift_JIS in the file); on Wayland they are Latin, which the
# compositor's keyboard map has.
japanese=(佐藤 鈴木 高橋 田中)
latin=(Aoi Ken Mika Ren)
expected="$scratch/expected.txt"
expect_round() {
  {
    printf '%s,%s,%s,%s\r\n' "$@"
    printf '5,0,0,0\r\n'
    for _ in $(seq 17); do printf '0,0,0,0\r\n'; done
    printf '5,0,0,0\r\n0,0,0,0\r\n5,0,0,0\r\n'
  } | iconv -f UTF-8 -t CP932 >"$expected"
}

# Types the round with the names that follow into the focused program and
# saves it as $1/round: the names dialog (Tools, down past the separator),
# the keypad on the cursor's cell, then File, Save As.
type_and_save() {
  local documents=$1
  shift
  expect_round "$@"
  keys F2 Down Down Return
  sleep 0.5
  local first=1 name
  for name in "$@"; do
    [ $first -eq 1 ] || keys Tab
    first=0
    xdotool type --delay 80 "$name"
  done
  keys F1
  sleep 0.5
  keys Return 5 F1
  sleep 0.5
  keys F1 Down Return
  sleep 0.5
  xdotool type --delay 40 "$documents/round"
  keys F1
}

# Waits up to 20 s for FILE to hold the expected bytes.
saved_as_expected() {
  for _ in $(seq 100); do
    [ -f "$1" ] && cmp -s "$1" "$expected" && return 0
    sleep 0.2
  done
  return 1
}

# The libraries of GL that a running process has mapped, if any.
gl_mapped() {
  grep -oE '[^/ ]*(libEGL|libGL|libGLX|_dri\.so|libglapi)[^/ ]*' "/proc/$1/maps" | sort -u | tr '\n' ' ' || true
}

# On $1's screen of the release's root: types and saves the round with the
# names that follow into the focused program, checks the file's bytes, and
# that the program maps no GL library.
check_save_and_gl() {
  local screen=$1 ok=1 gl
  shift
  type_and_save /home/check/documents "$@"
  saved_as_expected "$dir/home/check/documents/round.txt" && ok=0
  check "$release: $screen: Save As writes the round's bytes" $ok
  gl=$(gl_mapped "$program")
  check "$release: $screen: no GL library mapped" "$([ -z "$gl" ] && echo 0 || echo 1)" "$gl"
}

# Whether the picture in PPM file $2 stands somewhere in the one in $1,
# pixel for pixel.
contains_picture() {
  python3 - "$1" "$2" <<'EOF'
import sys
def read(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace(): at += 1
        start = at
        while not data[at:at + 1].isspace(): at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]
big_w, big_h, big = read(sys.argv[1])
small_w, small_h, small = read(sys.argv[2])
for y in range(big_h - small_h + 1):
    x = big[y].find(small[0])
    while x >= 0:
        if x % 3 == 0 and all(big[y + r][x:x + small_w * 3] == small[r] for r in range(small_h)):
            sys.exit(0)
        x = big[y].find(small[0], x + 1)
sys.exit(1)
EOF
}

# Starts `tarnel` as $1 (the installed one in a root: chroot DIR tarnel)
# with the environment that follows, in the background; its pid in
# $program.
program=""
start() {
  local how=$1
  shift
  # shellcheck disable=SC2086
  env -i "$@" $how >"$scratch/program.log" 2>&1 &
  program=$!
}

# The reference: the same package's program, built here, on this machine.
mkdir -m 700 -p "$scratch/here/home" "$scratch/here/runtime" "$scratch/here/documents"
start "$build/app/tarnel" HOME="$scratch/here/home" XDG_RUNTIME_DIR="$scratch/here/runtime" \
  TARNEL_DOCUMENTS="$scratch/here/documents" DISPLAY="$DISPLAY" TARNEL_HOST=x11 TARNEL_SCALE=1 \
  TARNEL_ORIENTATION=portrait PATH=/usr/bin:/bin
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program" | head -n 1 || true)
[ -n "$window" ] || { echo "check-package: the program built here showed no window" >&2 && exit 1; }
"$capture" "$window" "$scratch/reference.ppm"
kill -TERM "$program"
wait "$program" 2>/dev/null || true

for release in "${releases[@]}"; do
  echo "== $release"
  tarball="$scratch/$release.tar.gz"
  if ! mmdebstrap --variant=apt --quiet "$release" "$tarball" "$mirror" >"$scratch/mmdebstrap.log" 2>&1; then
    check "$release: a minimal root" 1 "$(tail -n 3 "$scratch/mmdebstrap.log" | tr '\n' ' ')"
    continue
  fi
  check "$release: a minimal root" 0
  dir="$scratch/$release"
  mkdir "$dir"
  tar -C "$dir" -xzf "$tarball"
  cp "$deb" "$dir/tmp/"
  for point in proc dev tmp/.X11-unix; do
    mkdir -p "$dir/$point"
    case $point in
      proc) mount -t proc proc "$dir/proc" ;;
      *) mount --bind "/$point" "$dir/$point" ;;
    esac
    mounts+=("$dir/$point")
  done

  installed=0
  chroot "$dir" apt-get update -q >"$scratch/apt.log" 2>&1 &&
    chroot "$dir" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
      >>"$scratch/apt.log" 2>&1 || installed=1
  check "$release: apt installs $(basename "$deb")" $installed "$(tail -n 3 "$scratch/apt.log" | tr '\n' ' ')"
  [ $installed -eq 0 ] || continue
  # SDL's own dependencies may bring Mesa's buffer library (libgbm, for
  # its console driver), which is no GL; EGL, GL and Mesa's drivers must
  # not come.
  gl=$(chroot "$dir" dpkg-query -W -f='${Package} ' 'libegl*' 'libgl1*' 'libglx*' 'libgbm*' 'libgl1-mesa-dri' \
    2>/dev/null || true)
  linked=$(chroot "$dir" sh -c 'ldd /usr/bin/tarnel /usr/lib/*/tarnel/tarnel-*.so' |
    grep -E 'libEGL|libGL|_dri' || true)
  check "$release: no GL library linked" "$([ -z "$linked" ] && echo 0 || echo 1)" "$linked"
  echo "      (GL packages in the root: ${gl:-none})"

  # X11: the card as this machine shows it, then the round typed and saved.
  mkdir -m 700 -p "$dir/run/check" "$dir/home/check/documents"
  start "$chroot $dir /usr/bin/tarnel" HOME=/home/check XDG_RUNTIME_DIR=/run/check \
    TARNEL_DOCUMENTS=/home/check/documents DISPLAY="$DISPLAY" TARNEL_HOST=x11 TARNEL_SCALE=1 \
    TARNEL_ORIENTATION=portrait PATH=/usr/bin:/bin LANG=C.UTF-8
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program" | head -n 1 || true)
  if [ -z "$window" ]; then
    check "$release: X11: the window shows" 1 "$(head -c 300 "$scratch/program.log")"
  else
    "$capture" "$window" "$scratch/x11.ppm"
    same=1
    cmp -s "$scratch/x11.ppm" "$scratch/reference.ppm" && same=0
    check "$release: X11: the card shows with its Japanese font, as here" $same \
      "its picture differs from the one this machine's build shows"
    xdotool windowfocus --sync "$window"
    check_save_and_gl X11 "${japanese[@]}"
  fi
  kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true

  # Wayland: Weston on the Xvfb, its socket in a runtime folder the root
  # shares; the same card inside Weston's picture, then the round saved.
  rm -rf "$dir/home/check/documents"/* "$dir/run/check"/*
  XDG_RUNTIME_DIR="$dir/run/check" weston --backend=x11-backend.so --use-pixman --socket=wayland-check \
    --width=800 --height=700 --idle-time=0 >"$scratch/weston.log" 2>&1 &
  weston=$!
  for _ in $(seq 100); do
    [ -S "$dir/run/check/wayland-check" ] && break
    sleep 0.1
  done
  start "$chroot $dir /usr/bin/tarnel" HOME=/home/check XDG_RUNTIME_DIR=/run/check WAYLAND_DISPLAY=wayland-check \
    TARNEL_DOCUMENTS=/home/check/documents TARNEL_HOST=wayland TARNEL_SCALE=1 TARNEL_ORIENTATION=portrait \
    PATH=/usr/bin:/bin LANG=C.UTF-8
  output=$(timeout 20 xdotool search --sync --onlyvisible --class "Weston Compositor" | head -n 1 || true)
  shown=1
  for _ in $(seq 20); do
    [ -n "$output" ] && "$capture" "$output" "$scratch/wayland.ppm" 2>/dev/null &&
      contains_picture "$scratch/wayland.ppm" "$scratch/reference.ppm" && shown=0 && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.5
  done
  check "$release: Wayland: the card shows with its Japanese font, as here" $shown \
    "$(head -c 300 "$scratch/program.log")"
  if [ $shown -eq 0 ]; then
    xdotool windowfocus --sync "$output"
    check_save_and_gl Wayland "${latin[@]}"
  fi
  kill -KILL "$program" "$weston" 2>/dev/null || true
  wait "$program" "$weston" 2>/dev/null || true

  # piuparts: install, removal and purge in a fresh copy of the root.
  ok=1
  # Debian 13's debconf leaves its own folder tmp.ci behind after any
  # purge, which the piuparts of Debian 12 does not know to ignore.
  piuparts -d "$release" -b "$tarball" --mirror "$mirror main" --ignore=/var/cache/debconf/tmp.ci/ "$deb" \
    >"$scratch/piuparts.log" 2>&1 && ok=0
  check "$release: piuparts installs, removes and purges it" $ok \
    "$(grep -m 3 -E 'ERROR|FAIL' "$scratch/piuparts.log" | tr '\n' ' ')"

  for ((at = ${#mounts[@]} - 1; at >= 0; at--)); do umount -l "${mounts[$at]}" 2>/dev/null || true; done
  mounts=()
done

echo "check-package: $passed passed, $failed failed ($(basename "$deb"))"
[ "$failed" -eq 0 ]
