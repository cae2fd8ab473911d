# VOMIRA_SANITIZE: build everything with one of GCC's sanitizers, in a build
# folder of its own. scripts/test-sanitized configures, builds and runs the whole
# suite this way (build-asan, build-ubsan, build-tsan).
# Empty (the default) leaves the build untouched.
set(VOMIRA_SANITIZE "" CACHE STRING "Sanitizer for the whole build: empty, thread, address or undefined")
set_property(CACHE VOMIRA_SANITIZE PROPERTY STRINGS "" thread address undefined)

if(VOMIRA_SANITIZE)
  if(NOT VOMIRA_SANITIZE MATCHES "^(thread|address|undefined)$")
    message(FATAL_ERROR "VOMIRA_SANITIZE must be empty, thread, address or undefined, not '${VOMIRA_SANITIZE}'")
  endif()
  set(sanitize_flags -fsanitize=${VOMIRA_SANITIZE} -fno-omit-frame-pointer)
  if(VOMIRA_SANITIZE STREQUAL "undefined")
    # The vptr check needs the type information of every polymorphic class whose
    # members we call; the system glslang is built without RTTI, so its classes
    # would leave the link with undefined typeinfo symbols.
    list(APPEND sanitize_flags -fno-sanitize=vptr)
  endif()
  # A sanitized build runs the suites slower, so their time limits grow with
  # it. On a busy 8-core machine the thread sanitizer made the start-up suite
  # three times slower and the forking save tests seven; under the address
  # sanitizer the start-up suites and the script runs outgrew their 300 s and
  # 120 s. The undefined-behaviour checks cost the least.
  if(VOMIRA_SANITIZE STREQUAL "thread")
    set(VOMIRA_TIMEOUT_SCALE 10)
  elseif(VOMIRA_SANITIZE STREQUAL "address")
    set(VOMIRA_TIMEOUT_SCALE 5)
  else()
    set(VOMIRA_TIMEOUT_SCALE 3)
  endif()
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
endif()

# VOMIRA_BUILD_FUZZ: everything is compiled with clang for libFuzzer (coverage
# hooks without libFuzzer's main) under AddressSanitizer and
# UndefinedBehaviorSanitizer; only the fuzz targets link libFuzzer itself.
if(VOMIRA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VOMIRA_BUILD_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # vptr: the system glslang is built without RTTI (see above).
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                 -fno-omit-frame-pointer)
  add_compile_options(${fuzz_flags})
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
