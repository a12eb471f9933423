# quorinlog_qt_test(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#                   [RESOURCE_LOCK <resource>])
# A test executable of real Qt widgets on the offscreen platform; every test in it is registered
# with CTest under the label, with a time limit so that a wait for a person fails instead of hanging.
# Tests that hold the same resource lock never run at the same time.
function(quorinlog_qt_test name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/platform/ui/LeakSuppressions.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  quorinlog_warnings(${name})
  gtest_discover_tests(${name} NO_PRETTY_VALUES
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120 ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()
