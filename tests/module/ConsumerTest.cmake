# Installs the build into a fresh prefix, then builds and runs the consumer project against it:
# once through find_package(QuorinLog), once through pkg-config.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P ConsumerTest.cmake
foreach(var BUILD_DIR CONFIG SOURCE_DIR WORK_DIR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ConsumerTest: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ConsumerTest: failed (${result}): ${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=${CONFIG}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK_DIR}/build/consumer ${WORK_DIR}/run)
if(NOT run_output MATCHES "printed 11")
  message(FATAL_ERROR "ConsumerTest: unexpected output of the find_package consumer:\n${run_output}")
endif()

# pkg-config alone, the way a build without CMake finds the library.
file(GLOB pc_file ${prefix}/*/pkgconfig/quorinlog.pc ${prefix}/*/*/pkgconfig/quorinlog.pc)
if(NOT pc_file)
  message(FATAL_ERROR "ConsumerTest: quorinlog.pc is not installed")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs quorinlog)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX} -std=c++20 -o ${WORK_DIR}/consumer-pc ${SOURCE_DIR}/main.cpp
  ${SOURCE_DIR}/WidePathPlain.cpp ${pc_flags} -Wl,-rpath,${pc_dir}/..)
file(MAKE_DIRECTORY ${WORK_DIR}/run-pc)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK_DIR}/consumer-pc ${WORK_DIR}/run-pc)
if(NOT run_output MATCHES "printed 11")
  message(FATAL_ERROR "ConsumerTest: unexpected output of the pkg-config consumer:\n${run_output}")
endif()
