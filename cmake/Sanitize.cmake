# VOMIRA_SANITIZE: build everything with one of GCC's sanitizers, for a run by
# hand in its own build folder, e.g.
#   cmake -B build-tsan -DVOMIRA_SANITIZE=thread && ctest --test-dir build-tsan -L threads
# Empty (the default) leaves the build untouched.
set(VOMIRA_SANITIZE "" CACHE STRING "Sanitizer for the whole build: empty, thread, address or undefined")
set_property(CACHE VOMIRA_SANITIZE PROPERTY STRINGS "" thread address undefined)

if(VOMIRA_SANITIZE)
  if(NOT VOMIRA_SANITIZE MATCHES "^(thread|address|undefined)$")
    message(FATAL_ERROR "VOMIRA_SANITIZE must be empty, thread, address or undefined, not '${VOMIRA_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${VOMIRA_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VOMIRA_SANITIZE})
endif()
