# Runs the Qt Widgets demo for three seconds as CI and a terminal without a display start it, with
# no display and no platform named, so that it has to choose the offscreen platform itself; with
# "View > Log Window" triggered once the log window hid itself. Checks that it ended well, that the
# log window showed again, and that Qt's messages reached the log file at their levels, each with
# the place in the demo's code that raised it. Then once more with the log window in a dock, where
# it has not hidden itself by then.
#   cmake -DDEMO=<quorinlog_qt_demo> -P QtDemoSmoke.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    ${DEMO} --quit-after 3000 --show-log-after 2000
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Qt demo failed (${result}):\n${out}\n${err}")
endif()
# " (.../QtWidgetsDemo.cpp:<line>, <function>)" at the end of a line.
set(at " \\([^\n]*QtWidgetsDemo\\.cpp:[0-9]+, [^\n]*main[^\n]*\\)\n")
foreach(pattern
    "View > Log Window: the log window shows again"
    "  INFO    QuorinLog Qt demo started${at}"
    "  INFO    \\[demo\\.net\\] connected to example\\.org:8080${at}"
    "  WARNING \\[demo\\.net\\] reply took 1250 ms, more than the 1000 ms allowed${at}"
    "  DEBUG   a line printed by the host itself, 100% of it\n"
    "  WARNING 2 of 3 mirrors answered\n"
    "  INFO    main window QuorinLog Qt demo at [0-9]+x[0-9]+\n"
    "  INFO    quitting${at}")
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "the Qt demo's output lacks \"${pattern}\":\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${out}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    ${DEMO} --quit-after 3000 --show-log-after 2000 --dock
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the docked Qt demo failed (${result}):\n${out}\n${err}")
endif()
foreach(pattern
    "View > Log Window: the log window was showing already"
    "  INFO    QuorinLog Qt demo started${at}"
    "  INFO    quitting${at}")
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "the docked Qt demo's output lacks \"${pattern}\":\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${out}")
