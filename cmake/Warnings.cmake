# Our own targets build with the full warning set; a warning in our code is a defect.
function(quorinlog_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
endfunction()
