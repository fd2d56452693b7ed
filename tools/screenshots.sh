#!/usr/bin/env bash
# Makes the screenshots of the README and the metainfo from the real
# window: the program built as tools/run.sh builds it, shown at scale 2 on a
# display server of its own (Xvfb), typed on with xdotool, each picture
# read by tools/capture_window once it has settled. Installs the Debian
# packages it needs first when they are missing.
#
#   tools/screenshots.sh [SHOT...]
#
# Shots, written to docs/screenshots/SHOT.png (all of them by default):
#   grid             the grid with the front nine of a round of four entered
#   keypad           the keypad open over it, a score being typed
#   menu             the Tools menu open
#   about            the About box
#   about-landscape  the About box, the screen turned with F9
#   phone            the grid in a window made 720 x 1440 from outside, as a
#                    phone's compositor sizes it (a 720-pixel-wide panel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh" screenshots

shots=("$@")
[ ${#shots[@]} -eq 0 ] && shots=(grid keypad menu about about-landscape phone)
for shot in "${shots[@]}"; do
  case "$shot" in
    grid | keypad | menu | about | about-landscape | phone) ;;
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
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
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
    TARNEL_SCALE=2 TARNEL_ORIENTATION=portrait "$build/app/tarnel" &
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

# The front nine of a round of four, hole by hole; the names typed in the
# names dialog (Tools, down past the separator to the names).
scores=(
  "4 5 4 6" "3 4 3 5" "5 5 6 7" "4 4 5 4" "4 6 4 5"
  "3 3 4 4" "5 6 5 6" "4 5 4 5" "5 4 6 5"
)
names=(佐藤 鈴木 高橋 田中)
enter_round() {
  keys F2 Down Down Return
  for i in 0 1 2 3; do
    [ "$i" -gt 0 ] && keys Tab
    xdotool type --delay 60 "${names[$i]}"
  done
  keys F1
  for hole in "${scores[@]}"; do
    read -r -a row <<<"$hole"
    for player in 0 1 2 3; do
      keys Return "${row[$player]}" F1
      [ "$player" -lt 3 ] && keys Right
    done
    keys Left Left Left Down
  done
  # The cursor back on the first player's first hole.
  keys Up Up Up Up Up Up Up Up Up
}

start_program
enter_round
wanted grid && shoot grid
if wanted keypad; then
  keys Right Down Return 6
  shoot keypad
  keys Escape Left Up
fi
if wanted menu; then
  keys F2
  shoot menu
  keys Escape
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
