# Installs the build into a fresh prefix and uses it as other projects do, each setting no C++
# standard of its own: the window and core through find_package(QuorinLog); a Qt Widgets host
# through find_package(QuorinLog COMPONENTS window) and window/LogWindowQt.h; the core alone with
# Qt out of reach; every installed header compiled on its own and after curses, libjpeg and Xlib;
# the window through pkg-config alone. The window consumers' lines printed in the UTF-8 forms must
# reach their log files. The version that the headers, the library file name and the pkg-config
# file give must agree.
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

# Configures and builds the consumer project in SOURCE_DIR/<subdir> against the prefix, in
# WORK_DIR/build-<name>.
function(build_project name subdir)
  set(build ${WORK_DIR}/build-${name})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/${subdir} -B ${build} -DCMAKE_BUILD_TYPE=${CONFIG}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} ${ARGN})
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  run(${CMAKE_COMMAND} --build ${build} -j${cores})
endfunction()

function(expect_output pattern what)
  if(NOT run_output MATCHES "${pattern}")
    message(FATAL_ERROR "ConsumerTest: unexpected output of ${what}:\n${run_output}")
  endif()
endfunction()

# The lines that tests/module/consumer/main.cpp prints in the UTF-8 forms must be in a log file of
# the run: in Log/ beside its executable or, where that cannot be used, in the state directory the
# run was given.
function(expect_logged exe_dir state_dir what)
  file(GLOB_RECURSE logs ${exe_dir}/Log/*.log ${state_dir}/*.log)
  set(text "")
  foreach(log IN LISTS logs)
    file(READ ${log} content)
    string(APPEND text "${content}")
  endforeach()
  foreach(line "DEBUG   narrow Grüße 7" "DEBUG   typed 東京 8")
    string(FIND "${text}" "${line}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "ConsumerTest: ${what} logged no \"${line}\" in [${logs}]:\n${text}")
    endif()
  endforeach()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run ${WORK_DIR}/run-core ${WORK_DIR}/run-pc)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

build_project(window .)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_STATE_HOME=${WORK_DIR}/run/state
  ${WORK_DIR}/build-window/consumer ${WORK_DIR}/run)
expect_output("printed 11\nversion [0-9.]+\n" "the find_package consumer")
expect_logged(${WORK_DIR}/build-window ${WORK_DIR}/run/state "the find_package consumer")
string(REGEX MATCH "version ([0-9.]+)" unused "${run_output}")
set(header_version ${CMAKE_MATCH_1})

build_project(qt qt)
file(MAKE_DIRECTORY ${WORK_DIR}/run-qt/config)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK_DIR}/build-qt/qt_consumer
  ${WORK_DIR}/run-qt)
expect_output("qt consumer ok\n" "the Qt consumer")

build_project(core core -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)
run(${WORK_DIR}/build-core/core_consumer ${WORK_DIR}/run-core)
expect_output("logged\nversion ${header_version}\n" "the core consumer")

build_project(headers headers)

# pkg-config alone, the way a build without CMake finds the library; no -std of its own.
file(GLOB pc_file ${prefix}/*/pkgconfig/quorinlog.pc ${prefix}/*/*/pkgconfig/quorinlog.pc)
if(NOT pc_file)
  message(FATAL_ERROR "ConsumerTest: quorinlog.pc is not installed")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --modversion quorinlog)
expect_output("^${header_version}\n$" "pkg-config --modversion")
run(pkg-config --cflags --libs quorinlog)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX} -o ${WORK_DIR}/consumer-pc ${SOURCE_DIR}/main.cpp
  ${SOURCE_DIR}/WidePathPlain.cpp ${pc_flags} -Wl,-rpath,${pc_dir}/..)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_STATE_HOME=${WORK_DIR}/run-pc/state
  ${WORK_DIR}/consumer-pc ${WORK_DIR}/run-pc)
expect_output("printed 11\nversion ${header_version}\n" "the pkg-config consumer")
expect_logged(${WORK_DIR} ${WORK_DIR}/run-pc/state "the pkg-config consumer")

# The shared library's file carries the same version.
file(GLOB library_files ${pc_dir}/../libQuorinLog*.so.*.*)
if(NOT library_files MATCHES "\\.so\\.${header_version}$")
  message(FATAL_ERROR "ConsumerTest: library file ${library_files} is not version ${header_version}")
endif()
