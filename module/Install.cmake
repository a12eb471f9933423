# Installation: the headers under include/QuorinLog (so "window/DlgLogWindow.h" resolves as in the
# source tree), the shared library with its version links, the static core, a CMake package with
# the targets QuorinLog::QuorinLog and QuorinLog::core, and the pkg-config file quorinlog.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORINLOG_INCLUDE_SUBDIR ${CMAKE_INSTALL_INCLUDEDIR}/QuorinLog)
set(QUORINLOG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuorinLog)

target_include_directories(quorinlog_core PUBLIC $<INSTALL_INTERFACE:${QUORINLOG_INCLUDE_SUBDIR}>)
set_target_properties(quorinlog_core PROPERTIES EXPORT_NAME core)

# The core's headers serve users of QuorinLog::core; the window's are those that
# window/DlgLogWindow.h reaches.
foreach(dir engine settings)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/${dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/platform
  FILES_MATCHING PATTERN "*.h" PATTERN "ui" EXCLUDE)
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/ui/Dialog.h
  ${PROJECT_SOURCE_DIR}/platform/ui/DialogTemplate.h
  ${PROJECT_SOURCE_DIR}/platform/ui/MessageMap.h
  ${PROJECT_SOURCE_DIR}/platform/ui/Messages.h
  ${PROJECT_SOURCE_DIR}/platform/ui/RichEditCtrl.h
  ${PROJECT_SOURCE_DIR}/platform/ui/RuntimeClass.h
  ${PROJECT_SOURCE_DIR}/platform/ui/UiTypes.h
  ${PROJECT_SOURCE_DIR}/platform/ui/Wnd.h
  DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/platform/ui)
install(FILES
  ${PROJECT_SOURCE_DIR}/window/DlgLogWindow.h
  ${PROJECT_SOURCE_DIR}/window/HistoryLines.h
  ${PROJECT_SOURCE_DIR}/window/HistoryRichEdit.h
  ${PROJECT_SOURCE_DIR}/window/LogWindowIds.h
  DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/window)

install(TARGETS QuorinLog quorinlog_core EXPORT QuorinLogTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT QuorinLogTargets NAMESPACE QuorinLog:: DESTINATION ${QUORINLOG_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/QuorinLogConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuorinLogConfig.cmake INSTALL_DESTINATION ${QUORINLOG_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuorinLogConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuorinLogConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuorinLogConfigVersion.cmake DESTINATION ${QUORINLOG_CMAKE_DIR})

# pkg-config has no build types: the file names the library of the build that installs it. Its
# prefix is found from where the file lies, so an install under any --prefix works.
file(RELATIVE_PATH QUORINLOG_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quorinlog.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quorinlog.pc.gen
  @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/quorinlog-$<CONFIG>.pc
  INPUT ${CMAKE_CURRENT_BINARY_DIR}/quorinlog.pc.gen)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorinlog-$<CONFIG>.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig RENAME quorinlog.pc)
