# The hardening that Debian's packages are built with, as dpkg-buildflags
# gives it with every feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# _FORTIFY_SOURCE, the stack protector, a read-only relocation table bound
# at load (relro, now) and, as Debian's compilers do by default, a
# position-independent executable. Only the hardening options are taken:
# the optimisation and debug levels stay the build type's, and the path
# mapping dpkg-buildflags gives is that of the folder it runs in.
# Where dpkg-buildflags is missing (not Debian), the build goes without.
find_program(TARNEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TARNEL_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
  return()
endif()

# A cross build asks for the flags of the architecture it builds for
# (TARNEL_DEBIAN_ARCH, from its toolchain file).
set(tarnel_flags_arch)
if(CMAKE_CROSSCOMPILING AND TARNEL_DEBIAN_ARCH)
  set(tarnel_flags_arch DEB_HOST_ARCH=${TARNEL_DEBIAN_ARCH})
endif()

function(tarnel_debian_flags variable out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${tarnel_flags_arch}
    ${TARNEL_DPKG_BUILDFLAGS} --get ${variable}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tarnel_debian_flags(CPPFLAGS cppflags)
tarnel_debian_flags(CXXFLAGS cxxflags)
tarnel_debian_flags(LDFLAGS ldflags)
# _FORTIFY_SOURCE works only in an optimised build (and warns in others).
list(TRANSFORM cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:\\1>")
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Debian's hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
