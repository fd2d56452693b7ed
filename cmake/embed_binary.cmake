# Writes a C++ source that holds a binary file as a byte array:
#
#   cmake -DINPUT=app.res -DOUTPUT=app_res.cpp -DSYMBOL=tarnel_module_res -P embed_binary.cmake
#
# The source defines `extern "C" const unsigned char SYMBOL[]` and
# `extern "C" const unsigned int SYMBOL_size`. The array is aligned to 8
# bytes so that every DWORD-aligned offset in the file is a DWORD-aligned
# address as well.
foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_binary.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()

# Sixteen bytes a line (CMake's expressions have no counted repeats).
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE ",\n?$" "" bytes "${bytes}")
string(REPLACE "\n" "\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${input_name} by embed_binary.cmake; do not edit.

extern \"C\" alignas(8) const unsigned char ${SYMBOL}[${size}] = {
    ${bytes}};

extern \"C\" const unsigned int ${SYMBOL}_size = ${size};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
