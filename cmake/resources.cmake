# tarnel_resource_library(TARGET SCRIPT SYMBOL DEPENDS files... INCLUDE dirs...)
# compiles a resource script with llvm-rc into a standard .res file and
# embeds it in a static library as `SYMBOL` and `SYMBOL_size`.
#
# The scripts are written for llvm-rc, whose statements give exactly the
# template bytes the program needs (windres adds other default styles and
# drops the icon control's size). llvm-rc preprocesses the script with
# clang, and finds included files through the include path. Its options
# start with a slash, so the script's path comes after "--": a checkout
# under /check/... would otherwise be read as the /C option.
get_filename_component(TARNEL_RC_NAME ${TARNEL_RC} NAME)
if(NOT TARNEL_RC_NAME MATCHES "^llvm-rc")
  message(FATAL_ERROR "The resources need llvm-rc (Debian's llvm package); TARNEL_RC is ${TARNEL_RC}")
endif()

function(tarnel_resource_library target)
  cmake_parse_arguments(R "" "SCRIPT;SYMBOL" "DEPENDS;INCLUDE" ${ARGN})
  get_filename_component(name ${R_SCRIPT} NAME_WE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${name}.res)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_res.cpp)
  set(includes)
  foreach(dir ${R_INCLUDE})
    list(APPEND includes /I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${res}
    COMMAND ${TARNEL_RC} /C 65001 ${includes} /FO ${res} -- ${R_SCRIPT}
    DEPENDS ${R_SCRIPT} ${R_DEPENDS}
    COMMENT "Compiling ${name}.rc"
    VERBATIM)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${res} -DOUTPUT=${source} -DSYMBOL=${R_SYMBOL}
      -P ${PROJECT_SOURCE_DIR}/cmake/embed_binary.cmake
    DEPENDS ${res} ${PROJECT_SOURCE_DIR}/cmake/embed_binary.cmake
    COMMENT "Embedding ${name}.res"
    VERBATIM)
  add_library(${target} STATIC ${source})
endfunction()
