# Installation of the window component: the shared library with its version links, the headers
# that window/DlgLogWindow.h reaches and the message pump's, the targets QuorinLog::QuorinLog, and
# the pkg-config file quorinlog.pc. cmake/Install.cmake installs the core and the package files.
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/ui/Dialog.h
  ${PROJECT_SOURCE_DIR}/platform/ui/DialogTemplate.h
  ${PROJECT_SOURCE_DIR}/platform/ui/MessageMap.h
  ${PROJECT_SOURCE_DIR}/platform/ui/MessagePump.h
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
  ${PROJECT_SOURCE_DIR}/window/LogWindowQt.h
  ${PROJECT_SOURCE_DIR}/window/LogWindowText.h
  DESTINATION ${QUORINLOG_INCLUDE_SUBDIR}/window)

install(TARGETS QuorinLog EXPORT QuorinLogWindowTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT QuorinLogWindowTargets NAMESPACE QuorinLog:: DESTINATION ${QUORINLOG_CMAKE_DIR})

# pkg-config has no build types: the file names the library of the build that installs it. Its
# prefix is found from where the file lies, so an install under any --prefix works.
file(RELATIVE_PATH QUORINLOG_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quorinlog.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quorinlog.pc.gen
  @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/quorinlog-$<CONFIG>.pc
  INPUT ${CMAKE_CURRENT_BINARY_DIR}/quorinlog.pc.gen)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorinlog-$<CONFIG>.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig RENAME quorinlog.pc)
