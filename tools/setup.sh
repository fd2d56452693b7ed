#!/usr/bin/env bash
# Installs the Debian packages that Tarnel needs, when any is missing.
# Sourced by run.sh (to build and run) and test.sh (also the tests, the
# fuzzers and the benchmarks): `source setup.sh run|test`.
set -euo pipefail

# To build and run: the compiler, the resource compiler (llvm-rc, from
# llvm), SDL2 and X11, FreeType, fontconfig and the Japanese font.
TARNEL_PACKAGES=(
  cmake ninja-build g++ pkg-config llvm clang
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fontconfig fonts-ipafont-gothic
)
if [ "${1:-run}" = "test" ]; then
  # The tests, the sanitizer and fuzzer runtimes, a display server for the
  # end-to-end runs and the benchmarks (xvfb-run needs xauth), the XTEST
  # client library that types on the end-to-end runs' windows, and
  # valgrind for the benchmarks.
  TARNEL_PACKAGES+=(libgtest-dev libclang-rt-14-dev xvfb xauth libxtst-dev valgrind)
  # Weston, on its X11 backend, for the Wayland runs and the Wayland start,
  # with the decorations plugin that a desktop install of SDL brings along.
  TARNEL_PACKAGES+=(weston libdecor-0-plugin-1-cairo)
fi

tarnel_missing_packages() {
  local missing=()
  for package in "${TARNEL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  echo "${missing[@]:-}"
}

tarnel_install_packages() {
  local missing
  missing=$(tarnel_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

tarnel_install_packages
