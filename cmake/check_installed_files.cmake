cmake_minimum_required(VERSION 3.25)

# cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<root> -DAPP_ID=<id> -DWORK_DIR=<scratch>
#       -P check_installed_files.cmake
#
# What `cmake --install` and the Debian package put in place, checked the
# way a desktop, a software centre and Debian check them: the files are
# there (the binary, the desktop entry, the theme icons at their sizes, the
# metainfo, the manual page, the copyright and changelog); the desktop
# entry passes desktop-file-validate and names the program's window class
# and icon; the metainfo passes `appstreamcli validate --no-net`, and so
# does the installed tree with validate-tree, and every screenshot the
# metainfo names is in docs/screenshots; the manual page formats without a
# warning; neither the program nor its Wayland module needs a GL library;
# the package made by CPack depends on the font and the libraries the
# binary links, on no GL package, and lintian reports no error on it.
# Skipped (with SKIPPED: and the reason) when a validator is missing;
# tools/setup.sh installs them for the tests.

set(problems "")
function(problem text)
  set(problems "${problems}  ${text}\n" PARENT_SCOPE)
endfunction()

foreach(tool desktop-file-validate appstreamcli lintian dpkg-shlibdeps dpkg-deb man)
  string(MAKE_C_IDENTIFIER ${tool} var)
  find_program(${var} ${tool})
  if(NOT ${var})
    message("SKIPPED: ${tool} is missing (Debian packages desktop-file-utils, appstream, lintian, dpkg-dev, man-db)")
    return()
  endif()
endforeach()
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(cpack NAMES cpack HINTS ${cmake_bin} REQUIRED)

file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
set(prefix ${root}/usr)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

# ---- The files -------------------------------------------------------------
set(desktop ${prefix}/share/applications/${APP_ID}.desktop)
set(metainfo ${prefix}/share/metainfo/${APP_ID}.metainfo.xml)
set(man_page ${prefix}/share/man/man1/tarnel.1.gz)
foreach(file bin/tarnel share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
    share/man/man1/tarnel.1.gz share/doc/tarnel/copyright share/doc/tarnel/changelog.Debian.gz)
  if(NOT EXISTS ${prefix}/${file})
    problem("not installed: ${file}")
  endif()
endforeach()
# The licence: the copyright file in Debian's machine-readable form, with
# the MIT licence's text as LICENSE has it, and the metainfo naming it.
if(EXISTS ${prefix}/share/doc/tarnel/copyright)
  file(READ ${prefix}/share/doc/tarnel/copyright copyright)
  file(STRINGS ${SOURCE_DIR}/LICENSE permission REGEX "^Permission is hereby granted")
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
      OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: 2026 The Tarnel developers\nLicense: Expat\n"
      OR NOT permission OR NOT copyright MATCHES "\nLicense: Expat\n ${permission}")
    problem("the copyright file is not the machine-readable form with the MIT licence:\n${copyright}")
  endif()
endif()
if(EXISTS ${metainfo})
  file(READ ${metainfo} text)
  if(NOT text MATCHES "<project_license>MIT</project_license>")
    problem("the metainfo names no MIT project licence")
  endif()
endif()
if(EXISTS ${prefix}/bin/tarnel)
  file(READ ${prefix}/bin/tarnel elf LIMIT 4 HEX)
  if(NOT elf STREQUAL "7f454c46")
    problem("bin/tarnel is not a program")
  endif()
endif()
# The screens' modules, in the program's own folder of the library
# folder, which the program finds from its own place.
foreach(screen sdl wayland)
  file(GLOB_RECURSE module ${prefix}/lib*/tarnel-${screen}.so)
  if(NOT module MATCHES "/tarnel/tarnel-${screen}\\.so$")
    problem("not installed: the ${screen} screen's module tarnel/tarnel-${screen}.so")
  endif()
endforeach()

# Neither the program nor its screens' modules need GL: no EGL, GL, GLX
# or GLES library among what the loader maps for them (ldd: theirs and
# their libraries' own; for another architecture's files, of a cross
# build, which ldd cannot load, the libraries they name themselves).
find_program(ldd ldd)
find_program(readelf readelf)
file(GLOB_RECURSE screen_modules ${prefix}/lib*/tarnel-*.so)
foreach(file ${prefix}/bin/tarnel ${screen_modules})
  if(NOT ldd OR NOT EXISTS ${file})
    continue()
  endif()
  execute_process(COMMAND ${ldd} ${file} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(out MATCHES "not a dynamic executable" AND readelf)
    execute_process(COMMAND ${readelf} -d ${file} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    problem("ldd ${file}:\n${out}")
  elseif(out MATCHES "lib(EGL|GL|GLX|GLdispatch|GLESv[0-9]|OpenGL)\\.so")
    problem("${file} needs a GL library:\n${out}")
  endif()
endforeach()

# A PNG file's width and height are the big-endian words at bytes 16 and 20.
foreach(size 32 64 128)
  set(icon ${prefix}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  if(NOT EXISTS ${icon})
    problem("not installed: the ${size} px theme icon")
    continue()
  endif()
  file(READ ${icon} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    problem("the ${size} px theme icon is ${width} x ${height}, or no PNG file")
  endif()
endforeach()

# ---- The desktop entry -------------------------------------------------------
execute_process(COMMAND ${desktop_file_validate} ${desktop} OUTPUT_VARIABLE out ERROR_VARIABLE out
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR out MATCHES "error:")
  problem("desktop-file-validate:\n${out}")
endif()
# The window class is the program's string IDS_WINDOW_CLASS.
file(STRINGS ${SOURCE_DIR}/resources/app.rc class_line REGEX "IDS_WINDOW_CLASS")
string(REGEX MATCH "\"([^\"]+)\"" _ "${class_line}")
set(window_class "${CMAKE_MATCH_1}")
if(EXISTS ${desktop})
  file(STRINGS ${desktop} entry)
  foreach(key "StartupWMClass=${window_class}" "Icon=${APP_ID}" "Exec=tarnel" "Name[ja]=" "Comment[ja]="
      "Categories=" "Keywords=")
    set(found FALSE)
    foreach(line ${entry})
      string(FIND "${line}" "${key}" at)
      if(at EQUAL 0)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      problem("the desktop entry has no line starting ${key}")
    endif()
  endforeach()
endif()

# ---- The metainfo ----------------------------------------------------------
# The metainfo on its own, then with the tree it is installed in (its
# launchable desktop entry there).
execute_process(COMMAND ${appstreamcli} validate --no-net ${metainfo} OUTPUT_VARIABLE out ERROR_VARIABLE out
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("appstreamcli validate --no-net:\n${out}")
endif()
execute_process(COMMAND ${appstreamcli} validate-tree --no-net ${prefix} OUTPUT_VARIABLE out ERROR_VARIABLE out
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("appstreamcli validate-tree --no-net:\n${out}")
endif()
if(EXISTS ${metainfo})
  file(READ ${metainfo} xml)
  string(REGEX MATCHALL "<image>[^<]*</image>" images "${xml}")
  if(NOT images)
    problem("the metainfo shows no screenshot")
  endif()
  foreach(image ${images})
    string(REGEX REPLACE "^<image>.*/([^/<]+)</image>$" "\\1" name "${image}")
    if(NOT EXISTS ${SOURCE_DIR}/docs/screenshots/${name})
      problem("the metainfo names a screenshot that docs/screenshots does not hold: ${name}")
    endif()
  endforeach()
  foreach(part "<summary xml:lang=\"ja\">" "<p xml:lang=\"ja\">" "<launchable type=\"desktop-id\">${APP_ID}.desktop<")
    string(FIND "${xml}" "${part}" at)
    if(at EQUAL -1)
      problem("the metainfo has no ${part}")
    endif()
  endforeach()
endif()

# ---- The manual page ---------------------------------------------------------
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
    ${man} --warnings -E UTF-8 -l -Tutf8 ${man_page}
  OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  problem("man --warnings:\n${warnings}")
endif()
# Bold text comes as each letter, a backspace and the letter again, or
# (newer groff) between SGR escape sequences.
string(ASCII 8 backspace)
string(ASCII 27 escape)
string(REGEX REPLACE ".${backspace}" "" page "${page}")
string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" page "${page}")
foreach(section SYNOPSIS KEYS ENVIRONMENT FILES "EXIT STATUS")
  string(FIND "${page}" "\n${section}\n" at)
  if(at EQUAL -1)
    problem("the manual page has no ${section} section")
  endif()
endforeach()

# ---- The Debian package ------------------------------------------------------
execute_process(COMMAND ${cpack} -G DEB -B ${WORK_DIR}/package --config ${BUILD_DIR}/CPackConfig.cmake
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
file(GLOB debs ${WORK_DIR}/package/*.deb)
if(NOT status EQUAL 0 OR NOT debs)
  problem("cpack -G DEB:\n${out}")
else()
  execute_process(COMMAND ${dpkg_deb} --field ${debs} Depends OUTPUT_VARIABLE depends)
  foreach(package fonts-ipafont-gothic libsdl2-2.0-0 libfreetype6 libfontconfig1 libc6
      libwayland-client0 libwayland-cursor0 libxkbcommon0)
    if(NOT depends MATCHES "(^|, )${package}( |,|$)")
      problem("the package does not depend on ${package}: ${depends}")
    endif()
  endforeach()
  # Nor does the package: no GL, EGL or Mesa package among its dependencies.
  if(depends MATCHES "(^|, )(libegl|libgl|libgles|libglx|libopengl|libgbm|mesa|libglapi)")
    problem("the package depends on GL: ${depends}")
  endif()
  execute_process(COMMAND ${lintian} --pedantic -I ${debs} OUTPUT_VARIABLE out ERROR_VARIABLE lintian_errors
    RESULT_VARIABLE status)
  message("lintian --pedantic -I:\n${out}")
  if(out MATCHES "(^|\n)E: ")
    problem("lintian reports errors:\n${out}")
  endif()
  # Warnings too, but the one of a package that was never uploaded to
  # Debian, whose first changelog entry closes no bug asking for it.
  string(REGEX REPLACE "W: [^\n]*initial-upload-closes-no-bugs[^\n]*" "" warnings "${out}")
  if(warnings MATCHES "(^|\n)W: ")
    problem("lintian warns:\n${out}")
  endif()
  # A build with Debian's hardening flags (every one but the sanitizers')
  # gives binaries lintian finds hardened, without the compiler's notes.
  if(HARDENED AND out MATCHES "hardening-no-|binary-has-unneeded-section")
    problem("lintian finds the binaries not built as Debian's are:\n${out}")
  endif()
  execute_process(COMMAND ${dpkg_deb} --field ${debs} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT version MATCHES "^[0-9.]+-[0-9]+$")
    problem("the package's version ${version} is not an upstream version and a Debian revision")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "The installed files are not what a desktop and Debian take:\n${problems}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message("The installed files pass the validators")
