# Compiles every snippet *.cpp of SNIPPET_DIR twice against the project's headers, with -Wall
# -Wextra -Werror=format: as it stands it must compile, and with QUORINLOG_BAD_CALL defined (which
# swaps one right call for a wrong one) it must fail with a diagnostic that matches the regular
# expression of its "// error: " line. So a snippet fails for its wrong call alone, and for the
# reason it names, never for a missing header.
#   cmake -DCXX=... -DFLAGS_FILE=... -DSNIPPET_DIR=... -P CompileChecks.cmake
# FLAGS_FILE sets CHECK_INCLUDES and CHECK_DEFINITIONS.
foreach(var CXX FLAGS_FILE SNIPPET_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompileChecks: ${var} is not set")
  endif()
endforeach()
include(${FLAGS_FILE})

# In the C locale the compiler quotes with plain apostrophes, as the patterns expect.
set(compiler ${CMAKE_COMMAND} -E env LC_ALL=C ${CXX})
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror=format)
foreach(dir IN LISTS CHECK_INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
foreach(definition IN LISTS CHECK_DEFINITIONS)
  list(APPEND flags -D${definition})
endforeach()

file(GLOB snippets ${SNIPPET_DIR}/*.cpp)
if(NOT snippets)
  message(FATAL_ERROR "CompileChecks: no snippets in ${SNIPPET_DIR}")
endif()
set(failures "")
foreach(snippet IN LISTS snippets)
  get_filename_component(name ${snippet} NAME)
  file(STRINGS ${snippet} error_line REGEX "^// error: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^// error: " "" pattern "${error_line}")
  if(pattern STREQUAL "")
    string(APPEND failures "${name}: no \"// error: \" line\n")
    continue()
  endif()

  execute_process(COMMAND ${compiler} ${flags} ${snippet}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    string(APPEND failures "${name}: the right call does not compile:\n${out}\n")
    continue()
  endif()

  execute_process(COMMAND ${compiler} ${flags} -DQUORINLOG_BAD_CALL ${snippet}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    string(APPEND failures "${name}: the wrong call compiles\n")
  elseif(NOT out MATCHES "${pattern}")
    string(APPEND failures "${name}: the wrong call fails, but not with /${pattern}/:\n${out}\n")
  else()
    message(STATUS "${name}: the right call compiles, the wrong one fails as it should")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "CompileChecks:\n${failures}")
endif()
