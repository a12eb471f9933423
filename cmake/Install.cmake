# Installation of the core and of the CMake package: the headers under include/QuorinLog (so that
# "engine/LogEngine.h" resolves as in the source tree), the static core, and the package
# find_package(QuorinLog [COMPONENTS core window]) with the targets QuorinLog::core and, when the
# window side is built, QuorinLog::QuorinLog (module/Install.cmake installs that one). The core
# component needs no Qt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORINLOG_INCLUDE_SUBDIR ${CMAKE_INSTALL_INCLUDEDIR}/QuorinLog)
set(QUORINLOG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuorinLog)

target_include_directories(quorinlog_core PUBLIC $<INSTALL_INTERFACE:${QUORINLOG_INCLUDE_SUBDIR}>)
set_target_properties(quorinlog_core PROPERTIES EXPORT_NAME core)

foreach(dir engine settings)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/${dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/platform
  FILES_MATCHING PATTERN "*.h" PATTERN "ui" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/generated/QuorinLogVersion.h
  DESTINATION ${QUORINLOG_INCLUDE_SUBDIR})

install(TARGETS quorinlog_core EXPORT QuorinLogCoreTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT QuorinLogCoreTargets NAMESPACE QuorinLog:: DESTINATION ${QUORINLOG_CMAKE_DIR})

if(QUORINLOG_WITH_UI)
  set(QUORINLOG_INSTALLED_COMPONENTS "core window")
else()
  set(QUORINLOG_INSTALLED_COMPONENTS "core")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorinLogConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorinLogConfig.cmake INSTALL_DESTINATION ${QUORINLOG_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorinLogConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorinLogConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorinLogConfigVersion.cmake DESTINATION ${QUORINLOG_CMAKE_DIR})
