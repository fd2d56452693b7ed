#!/usr/bin/env bash
# Installs the Debian packages that Tarnel needs, when any is missing.
# Sourced by run.sh (to build and run), test.sh (also the tests, the
# fuzzers and the benchmarks) and screenshots.sh:
# `source setup.sh run|test|screenshots`. Names no compiler version: the
# sanitizer runtime is the one of the clang installed.
set -euo pipefail

# To build and run: the compiler, make (the plain CMake commands' build
# tool), the resource compiler (llvm-rc, from llvm), SDL2 and X11,
# FreeType, fontconfig and the Japanese font, zlib for the icon theme's
# PNG files, and for the Wayland screen libwayland (with wayland-scanner),
# the xdg-shell protocol's description and xkbcommon.
TARNEL_PACKAGES=(
  cmake ninja-build make g++ pkg-config llvm clang zlib1g-dev
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fontconfig fonts-ipafont-gothic
  libwayland-dev wayland-protocols libxkbcommon-dev
)
case "${1:-run}" in
  test)
    # The tests, a display server for the end-to-end runs and the
    # benchmarks (xvfb-run needs xauth), the XTEST client library that
    # types on the end-to-end runs' windows, valgrind for the benchmarks,
    # strace, which kills the program at a system call for the tests and
    # counts a store's calls for the benchmarks, and the validators of the
    # installed files and the Debian package (CPack's package needs
    # dpkg-shlibdeps and file).
    TARNEL_PACKAGES+=(libgtest-dev xvfb xauth libxtst-dev valgrind strace
      desktop-file-utils appstream lintian dpkg-dev file man-db)
    # Weston, on its X11 backend, for the Wayland runs and the Wayland
    # start, with the decorations plugin that a desktop install of SDL
    # brings along.
    TARNEL_PACKAGES+=(weston libdecor-0-plugin-1-cairo)
    # sway on its headless backend, for the Wayland runs without input
    # devices, the choice of screen beside a compositor that draws the
    # title bars and the decorations and the scale on a wlroots desktop;
    # wtype, which types there, and grim, which reads its output back.
    TARNEL_PACKAGES+=(sway wtype grim)
    # A phone's session for the on-screen keyboard's runs: phoc, squeekboard,
    # wtype, a session bus, and gsettings and gdbus for the keyboard's setting.
    TARNEL_PACKAGES+=(phoc squeekboard wtype dbus-daemon libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend)
    # A phone's window manager for X11, which holds every window full
    # screen, for the turn of the screen in a window of the system's size.
    TARNEL_PACKAGES+=(matchbox-window-manager)
    # Cage, the kiosk compositor (with the Xwayland it starts at its
    # start), for the runs under it as a user that is not root.
    TARNEL_PACKAGES+=(cage xwayland)
    ;;
  screenshots)
    # A display server and xdotool, which types on the window; for the
    # phone's session, phoc, squeekboard and a session bus (dbus-launch)
    # with gsettings for the on-screen keyboard's setting.
    TARNEL_PACKAGES+=(xvfb xauth xdotool phoc squeekboard dbus-x11 libglib2.0-bin gsettings-desktop-schemas
      dconf-gsettings-backend)
    ;;
  check-package)
    # The package's tools (CPack's needs dpkg-shlibdeps and file), the
    # roots and piuparts, a display server with Weston on it, xdotool,
    # which types on the windows, iconv (libc-bin) for the expected bytes
    # and python3, which finds one picture in another.
    TARNEL_PACKAGES+=(dpkg-dev file mmdebstrap piuparts xvfb xauth xdotool weston libc-bin python3)
    ;;
esac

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
  if [ -z "${tarnel_apt_updated:-}" ]; then
    $sudo apt-get update -q
    tarnel_apt_updated=1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

tarnel_install_packages

if [ "${1:-run}" = "test" ]; then
  # The sanitizer and fuzzer runtimes belong to one clang version: the one
  # that `clang` is (Debian's clang package follows the release's LLVM).
  clang_major=$(clang -dumpversion | cut -d. -f1)
  TARNEL_PACKAGES=("libclang-rt-${clang_major}-dev")
  tarnel_install_packages
fi
