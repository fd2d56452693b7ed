# The Debian package, made by CPack from what `cmake --install` puts in
# place (the binary, the desktop entry, the theme icons, the metainfo, the
# manual page, the copyright and changelog):
#
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF
#   cmake --build build && (cd build && cpack -G DEB)
#
# The package depends on the libraries the binary links, as dpkg-shlibdeps
# (Debian's dpkg-dev) finds them, on fontconfig, which the binary loads
# for its first font lookup instead of linking it (so shlibdeps cannot see
# it; 2.12.6 is the oldest that has every function the lookup uses), and on
# the font the program draws with.
# The compiler's notes in the binaries' .comment section go, as Debian's
# own packages strip them (the strip CPack runs keeps them).
install(CODE "
  foreach(file \"${CMAKE_INSTALL_BINDIR}/tarnel\" \"${TARNEL_MODULE_INSTALL_DIR}/tarnel-wayland.so\"
      \"${TARNEL_MODULE_INSTALL_DIR}/tarnel-sdl.so\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot remove the .comment section of \${file}\")
    endif()
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_CONTACT "The Tarnel developers <tarnel@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pocket golf scorecard for one round of up to four players")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tarnel keeps the scores of one round of golf, 18 holes for up to four\n"
  "players, in a small window with a Japanese user interface. It was\n"
  "designed for a 240 x 320 pocket computer screen driven by a stylus, a\n"
  "d-pad and two soft keys; the mouse, a touch screen and the keyboard stand\n"
  "in for them. The round is saved as comma-separated text in Shift_JIS,\n"
  "which a Japanese spreadsheet opens as it is.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TARNEL_HOMEPAGE})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNEL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack takes the architecture from the building machine's dpkg: a cross
# build names the one it builds for (TARNEL_DEBIAN_ARCH, from its toolchain
# file).
if(CMAKE_CROSSCOMPILING AND TARNEL_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNEL_DEBIAN_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libfontconfig1 (>= 2.12.6)")
# The control files with the permissions Debian's policy gives them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The source tarball a distribution builds from (cpack --config
# CPackSourceConfig.cmake, or the package_source target): the source tree
# without what .gitignore leaves out (the build folders) and Git's own.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tarnel-${PROJECT_VERSION})
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" tarnel_source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${tarnel_source_pattern}/\\.git/" "^${tarnel_source_pattern}/\\.git$"
  "^${tarnel_source_pattern}/build/" "^${tarnel_source_pattern}/build$" "^${tarnel_source_pattern}/build-[^/]*/" "\\.swp$")

include(CPack)
