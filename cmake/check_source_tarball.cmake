# The source tarball builds as a distribution builds it: made by CPack's
# source generator from the build at BUILD_DIR, unpacked in WORK_DIR, it
# holds the tracked tree (the licence and the README, no build folder and
# nothing of Git's), and the README's plain commands configure, build and
# install the program and its Wayland screen from it in a fresh folder.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P check_source_tarball.cmake
set(problems "")
function(problem text)
  set(problems "${problems}  ${text}\n" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
execute_process(COMMAND ${cmake_bin}/cpack --config ${BUILD_DIR}/CPackSourceConfig.cmake -B ${WORK_DIR}/package
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
file(GLOB tarballs ${WORK_DIR}/package/tarnel-*.tar.gz)
if(NOT status EQUAL 0 OR NOT tarballs)
  message(FATAL_ERROR "cpack --config CPackSourceConfig.cmake:\n${out}")
endif()
get_filename_component(name ${tarballs} NAME)
if(NOT name MATCHES "^tarnel-[0-9]+\\.[0-9]+\\.tar\\.gz$")
  problem("the tarball is called ${name}, not tarnel-VERSION.tar.gz")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarballs} WORKING_DIRECTORY ${WORK_DIR}/unpacked
  RESULT_VARIABLE status)
string(REGEX REPLACE "\\.tar\\.gz$" "" top ${name})
set(source ${WORK_DIR}/unpacked/${top})
if(NOT status EQUAL 0 OR NOT IS_DIRECTORY ${source})
  message(FATAL_ERROR "${name} does not unpack into ${top}/")
endif()
foreach(file LICENSE README.md CMakeLists.txt resources/app.rc tools/setup.sh)
  if(NOT EXISTS ${source}/${file})
    problem("not in the tarball: ${file}")
  endif()
endforeach()
foreach(file .git build)
  if(EXISTS ${source}/${file})
    problem("in the tarball, which must not hold it: ${file}")
  endif()
endforeach()

# The README's commands, with as many jobs as the machine has cores.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
set(build ${WORK_DIR}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -DCMAKE_BUILD_TYPE=Release
    -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tarball does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --parallel ${cores}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tarball does not build:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("the tarball's build does not install:\n${out}")
endif()
file(GLOB_RECURSE module ${WORK_DIR}/prefix/lib*/tarnel-wayland.so)
if(NOT EXISTS ${WORK_DIR}/prefix/bin/tarnel OR NOT module)
  problem("the tarball's build installs no program or no Wayland screen")
endif()

if(problems)
  message(FATAL_ERROR "The source tarball is not what a distribution builds from:\n${problems}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message("${name} builds and installs with the README's commands")
