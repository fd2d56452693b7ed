#!/usr/bin/env bash
# Makes the screenshots of the README and the metainfo from the real
# window: the program built as tools/run.sh builds it, shown at scale 2 on a
# display server of its own (Xvfb), typed on with xdotool, each picture
# read by tools/capture_window once it has settled. Installs the Debian
# packages it needs first when they are missing.
#
#   tools/screenshots.sh [SHOT...]
#
# Shots, written to docs/screenshots/SHOT.png (all of them by default), of
# a whole round of four, two of them with names of four kanji and two with
# long Latin ones, as golfers have, which the names column cuts:
#   grid             the grid, the front nine
#   back-nine        the grid switched to the back nine (IN)
#   keypad           the keypad open over it, a score being typed
#   names            the names dialog with the four names
#   menu             the Tools menu open
#   save             the Save dialog, a name being typed
#   exit             the question of Exit with the round unsaved
#   about            the About box
#   about-landscape  the About box, the screen turned with F9
#   phone            the grid in a window made 720 x 1440 from outside, as a
#                    phone's compositor sizes it (a 720-pixel-wide panel)
#   phone-keyboard   the names dialog on a phone's session (phoc at 720 x
#                    1440, scale 2) with its on-screen keyboard (squeekboard)
#                    up for the names
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" screenshots

shots=("$@")
all_shots=(grid back-nine keypad names menu save exit about about-landscape phone phone-keyboard)
[ ${#shots[@]} -eq 0 ] && shots=("${all_shots[@]}")
for shot in "${shots[@]}"; do
  case " ${all_shots[*]} " in
    *" $shot "*) ;;
    *) echo "screenshots: no shot called $shot" >&2 && exit 2 ;;
  esac
done
wanted() {
  local shot
  for shot in "${shots[@]}"; do [ "$shot" = "$1" ] && return 0; done
  return 1
}

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF >/dev/null
cmake --build "$build" --target tarnel capture_window
out="$root/docs/screenshots"
mkdir -p "$out"

# A private display, home and runtime folder: no running copy of the
# user's is met, and nothing of the user's is read.
scratch=$(mktemp -d)
xvfb=""
program=""
phone_pids=()  # the phone's session: its Xvfb, phoc, squeekboard, session bus
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ ${#phone_pids[@]} -gt 0 ] && kill -KILL "${phone_pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1600x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "screenshots: Xvfb did not start" >&2 && cat "$scratch/xvfb.log" >&2 && exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
mkdir -m 700 -p "$scratch/home" "$scratch/documents" "$scratch/runtime"

window=""
start_program() {
  HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TARNEL_DOCUMENTS="$scratch/documents" \
    TARNEL_HOST=x11 TARNEL_SCALE=2 TARNEL_ORIENTATION=portrait "$build/app/tarnel" &
  program=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --class QUENDA | head -n 1)
  [ -n "$window" ] || { echo "screenshots: the program showed no window" >&2 && exit 1; }
  xdotool windowfocus --sync "$window"
}
keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
shoot() {
  "$build/tools/capture_window" "$window" "$out/$1.png"
  echo "$1: $(stat -c %s "$out/$1.png") bytes"
}

# A round of four, hole by hole, front nine then back nine; the names
# typed in the names dialog (Tools, down past the separator to the names).
front=(
  "4 5 4 6" "3 4 3 5" "5 5 6 7" "4 4 5 4" "4 6 4 5"
  "3 3 4 4" "5 6 5 6" "4 5 4 5" "5 4 6 5"
)
back=(
  "4 4 5 5" "5 6 4 6" "3 3 4 3" "4 5 5 6" "6 5 5 7"
  "3 4 3 4" "4 4 6 5" "5 5 4 6" "4 6 5 5"
)
names=(長谷川翔 Ishikawa 渡辺美香 Matsuyama)
type_names() {
  local i
  for i in 0 1 2 3; do
    [ "$i" -gt 0 ] && keys Tab
    xdotool type --delay 60 "${names[$i]}"
  done
}
enter_nine() {
  local hole player row
  for hole in "$@"; do
    read -r -a row <<<"$hole"
    for player in 0 1 2 3; do
      keys Return "${row[$player]}" F1
      [ "$player" -lt 3 ] && keys Right
    done
    keys Left Left Left Down
  done
}
switch_half() { keys F2 Down Return; }
enter_round() {
  keys F2 Down Down Return
  type_names
  keys F1
  enter_nine "${front[@]}"
  switch_half
  enter_nine "${back[@]}"
  switch_half
  # The cursor back on the first player's first hole (the cursor wraps
  # from the ninth row to the first).
}

start_program
enter_round
wanted grid && shoot grid
if wanted back-nine; then
  switch_half
  shoot back-nine
  switch_half
fi
if wanted keypad; then
  keys Right Down Return 6
  shoot keypad
  keys Escape Left Up
fi
if wanted names; then
  keys F2 Down Down Return
  shoot names
  keys Escape
fi
if wanted menu; then
  keys F2
  shoot menu
  keys Escape
fi
if wanted save; then
  keys F1 Down Return
  xdotool type --delay 40 "round-1"
  shoot save
  keys Escape
fi
if wanted exit; then
  keys F1 Up Return
  shoot exit
  keys Escape  # Cancel: the round stays
fi
if wanted about || wanted about-landscape; then
  keys ctrl+a
  wanted about && shoot about
  if wanted about-landscape; then
    keys F9
    shoot about-landscape
    keys F9
  fi
  keys Return  # OK: the About box has no Cancel
fi
if wanted phone; then
  # A window placed and sized from outside, as a phone's compositor does
  # with every window; the program draws its screen into it. (The window
  # is read off the screen, so all of it must be on the screen.)
  xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" 720 1440
  shoot phone
fi
kill -KILL "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
program=""

if wanted phone-keyboard; then
  # A phone's session on an X display of its own: a session bus with the
  # on-screen keyboard's setting on, phoc on its X11 backend at 720 x 1440
  # and scale 2, squeekboard, and the program on phoc's Wayland display.
  phone="$scratch/phone"
  mkdir -m 700 -p "$phone/runtime" "$phone/home" "$phone/documents"
  Xvfb -displayfd 3 -screen 0 720x1440x24 -nolisten tcp -noreset 3>"$phone/display" 2>"$phone/xvfb.log" &
  phone_xvfb=$!
  phone_pids+=("$phone_xvfb")
  for _ in $(seq 100); do
    [ -s "$phone/display" ] && break
    sleep 0.1
  done
  phone_display=":$(head -n 1 "$phone/display")"
  printf '[core]\nxwayland=false\n[output:X11-1]\nmode=720x1440\nscale=2\n' >"$phone/phoc.ini"
  export HOME="$phone/home" XDG_RUNTIME_DIR="$phone/runtime"
  eval "$(dbus-launch --sh-syntax)"
  phone_pids+=("$DBUS_SESSION_BUS_PID")
  gsettings set org.gnome.desktop.a11y.applications screen-keyboard-enabled true
  DISPLAY="$phone_display" WLR_BACKENDS=x11 WLR_RENDERER=pixman phoc -C "$phone/phoc.ini" >"$phone/phoc.log" 2>&1 &
  phoc=$!
  phone_pids+=("$phoc")
  for _ in $(seq 100); do
    [ -S "$phone/runtime/wayland-0" ] && break
    sleep 0.1
  done
  WAYLAND_DISPLAY=wayland-0 squeekboard >"$phone/squeekboard.log" 2>&1 &
  squeekboard=$!
  phone_pids+=("$squeekboard")
  sleep 1
  env -u DISPLAY WAYLAND_DISPLAY=wayland-0 TARNEL_DOCUMENTS="$phone/documents" TARNEL_ORIENTATION=portrait \
    "$build/app/tarnel" &
  program=$!
  # phoc's output: the display's one window of the panel's size.
  output=""
  for _ in $(seq 100); do
    output=$(DISPLAY="$phone_display" xwininfo -root -children | awk '$0 ~ / 720x1440\+0\+0 / {print $1; exit}')
    [ -n "$output" ] && break
    sleep 0.1
  done
  [ -n "$output" ] || { echo "screenshots: phoc showed no output window" >&2 && exit 1; }
  sleep 1
  # The names dialog, the names typed on phoc's keyboard, the on-screen
  # keyboard up for them.
  DISPLAY="$phone_display" xdotool mousemove 360 720
  for key in F2 Down Down Return; do DISPLAY="$phone_display" xdotool key --delay 60 "$key"; sleep 0.2; done
  sleep 1
  for name in Aoi Ken; do
    DISPLAY="$phone_display" xdotool type --delay 80 "$name"
    DISPLAY="$phone_display" xdotool key Tab
  done
  sleep 1.5
  DISPLAY="$phone_display" "$build/tools/capture_window" "$output" "$out/phone-keyboard.png"
  echo "phone-keyboard: $(stat -c %s "$out/phone-keyboard.png") bytes"
  kill -KILL "$program" "${phone_pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  program=""
  phone_pids=()
fi
