# QUORINLOG_SANITIZE applies one sanitizer to every target of the build (a separate build tree per
# sanitizer): "thread" for ThreadSanitizer, "address" for AddressSanitizer with UndefinedBehavior
# Sanitizer, halting on the first error.
if(QUORINLOG_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(QUORINLOG_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NOT QUORINLOG_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORINLOG_SANITIZE must be thread, address or empty")
endif()
