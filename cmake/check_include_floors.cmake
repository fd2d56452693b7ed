cmake_minimum_required(VERSION 3.25)

# cmake -DSOURCE_DIR=<root> -P check_include_floors.cmake
#
# Includes run one way, floor by floor. In the platform: entry, shell,
# user, host, gdi, kernel, each including only its own floor and those
# below it, never the program. In the program: app, then dialogs, export
# and journal (side by side, none including another), then the
# program-wide state, then core; the program includes the platform only
# through the angle-bracket headers of platform/include. Fails with every
# include that goes the wrong way.

set(platform_floors entry shell user host gdi kernel)
# Each program room with its floor; rooms on one floor do not include each other.
set(program_rooms app dialogs export journal state core)
set(program_floor_app 0)
set(program_floor_dialogs 1)
set(program_floor_export 1)
set(program_floor_journal 1)
set(program_floor_state 2)
set(program_floor_core 3)

set(violations "")

function(quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^#include \"")
  set(result "")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
    list(APPEND result ${path})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(first_folder path out)
  string(REGEX MATCH "^[^/]+" folder "${path}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

foreach(floor ${platform_floors})
  list(FIND platform_floors ${floor} here)
  file(GLOB_RECURSE files ${SOURCE_DIR}/platform/${floor}/*.cpp ${SOURCE_DIR}/platform/${floor}/*.h)
  foreach(file ${files})
    quoted_includes(${file} includes)
    foreach(include ${includes})
      first_folder(${include} folder)
      list(FIND platform_floors "${folder}" there)
      list(FIND program_rooms "${folder}" program)
      if((there GREATER -1 AND there LESS here) OR program GREATER -1 OR folder STREQUAL "resources")
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND violations "${name} includes ${include}")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(room ${program_rooms})
  set(here ${program_floor_${room}})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${room}/*.cpp ${SOURCE_DIR}/${room}/*.h)
  foreach(file ${files})
    quoted_includes(${file} includes)
    foreach(include ${includes})
      first_folder(${include} folder)
      list(FIND program_rooms "${folder}" program)
      list(FIND platform_floors "${folder}" platform)
      set(wrong FALSE)
      if(program GREATER -1 AND NOT folder STREQUAL room)
        if(NOT program_floor_${folder} GREATER here)
          set(wrong TRUE)
        endif()
      elseif(platform GREATER -1 OR folder STREQUAL "platform")
        set(wrong TRUE)
      endif()
      if(wrong)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND violations "${name} includes ${include}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the floors:\n  ${text}")
endif()
message(STATUS "Every include runs down the floors")
