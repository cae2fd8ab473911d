# Build time: precompiled headers and unity builds.
#
# VOMIRA_PCH precompiles the heavy headers nearly every source includes: the
# standard library and fmt for the libraries, those plus GoogleTest/GoogleMock
# for the test suites, and Qt inside the platform layer. The libraries share
# one precompiled header and the test suites another, each made once by a small
# holder target, so the header is compiled twice per build instead of once per
# folder.
#
# VOMIRA_UNITY compiles the sources of each library and each test suite in
# batches of a few files per unit (CMake unity builds), so the inline and
# template code they share (the standard library's, fmt's, GoogleTest's) is
# compiled and optimised once per batch instead of once per file.
#
# Both hide a missing #include or a missing declaration of one file behind
# another file's; build with -DVOMIRA_PCH=OFF -DVOMIRA_UNITY=OFF to check that
# every file still stands on its own. Within one unit, names at namespace
# scope (anonymous namespaces included) must be distinct across the files of
# a library or suite. A source that cannot share a unit (it includes headers
# that define macros, such as EGL's X11 ones) is marked with vomira_no_unity().
#
# ccache keeps working with precompiled headers when it may ignore the
# #defines ahead of the header and __TIME__ inside it (sloppiness pch_defines,
# time_macros) and when GCC's preprocessed output names the .gch instead of
# expanding it (-fpch-preprocess); the .gch itself is cached too, so a clean
# build finds the same .gch bytes and every source that uses it hits.

# The test suites' own code is compiled with light optimisation and line
# tables only: most of their compile time went into optimising and describing
# GoogleTest's and GoogleMock's templates at -O2 -g, while the code under test
# lives in the libraries, which keep the build type's flags. Line tables still
# give file and line in back traces and sanitizer reports; a Debug build keeps
# full debug information for stepping through a test.
set(VOMIRA_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og$<SEMICOLON>-g1>)

# The optimised libraries keep full debug information (variables included),
# but GCC's assignment tracking, which makes variables' locations exact through
# optimised code, cost about a fifth of their compile time; plain variable
# tracking describes them from the generated code instead. The code itself is
# the same either way. The flag is GCC's own: clang (the fuzz build) refuses it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-fno-var-tracking-assignments>)
endif()

# The editor links the large static libraries with their debug information,
# the test, bench and fuzz programs the one shared library made of them
# (vomira_link_programs_to_one_library); lld links each in about a quarter of
# the default linker's time.
find_program(VOMIRA_LLD ld.lld)
option(VOMIRA_FAST_LINK "Link with lld when it is installed" ON)
if(VOMIRA_FAST_LINK AND VOMIRA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

option(VOMIRA_PCH "Precompile the standard library, fmt, GoogleTest and (in the platform layer) Qt headers" ON)
option(VOMIRA_UNITY "Compile each library and test suite in unity batches of a few sources" ON)
set(VOMIRA_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity unit of a library")
# Units of sixteen sources: each unit parses and instantiates what its sources
# share (the standard library's and fmt's templates, GoogleTest's in a test
# suite, the headers of the library) once. Units of sixteen compile the
# libraries in about four fifths of the time units of eight took; larger units
# make a one-file change recompile more.
set(VOMIRA_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity unit of a test suite")

# The standard headers most sources include, and fmt, which pulls in most of
# the rest. Heavy but rarely used headers (<regex>, <future>) stay out: every
# source pays for loading what is listed here.
set(VOMIRA_PCH_LIBRARY_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring>
  <exception> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <stdexcept> <string> <string_view> <thread> <unordered_map> <utility> <vector>
  <fmt/format.h>)
set(VOMIRA_PCH_TEST_HEADERS ${VOMIRA_PCH_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# The platform layer's Qt sources share the widget headers.
set(VOMIRA_PCH_PLATFORM_HEADERS ${VOMIRA_PCH_LIBRARY_HEADERS}
  <QApplication> <QCoreApplication> <QGuiApplication> <QObject> <QThread> <QEvent>)

if(VOMIRA_PCH)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A .gch made with other settings is silently skipped, which only costs
    # time; make that an error so a mismatch is fixed instead of unnoticed.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror=invalid-pch>)
    if(VOMIRA_CCACHE)
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
    # GCC 12 does not keep a header's "#pragma GCC diagnostic" in a .gch, so
    # the three warnings libstdc++'s char_traits.h switches off for its own
    # code (false positives on std::string concatenation at -O2) come back in
    # every source that uses the precompiled header. Switch them off the same
    # way; a -DVOMIRA_PCH=OFF build still reports them for our own code.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-stringop-overflow>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-stringop-overread>)
  endif()
  if(VOMIRA_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${VOMIRA_CCACHE})
  endif()

  # Holder targets that make the shared precompiled headers. A .gch is only
  # used by a compile with the same code-model flags, so the libraries' holder
  # is a library (-fPIC) and the test suites' holder a program (-fPIE); both
  # see the same definitions as their users (FMT_SHARED from fmt::fmt,
  # GTEST_HAS_PTHREAD from GTest).
  set(pch_dir ${CMAKE_BINARY_DIR}/pch)
  file(WRITE ${pch_dir}/library.cpp "// Makes the libraries' precompiled header.\n")
  file(WRITE ${pch_dir}/test.cpp "// Makes the test suites' precompiled header.\nint main() { return 0; }\n")

  add_library(vomira_pch_library OBJECT ${pch_dir}/library.cpp)
  target_link_libraries(vomira_pch_library PRIVATE fmt::fmt Threads::Threads)
  target_precompile_headers(vomira_pch_library PRIVATE ${VOMIRA_PCH_LIBRARY_HEADERS})

  if(VOMIRA_BUILD_TESTS)
    add_executable(vomira_pch_test ${pch_dir}/test.cpp)
    set_target_properties(vomira_pch_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${pch_dir})
    target_link_libraries(vomira_pch_test PRIVATE fmt::fmt Threads::Threads GTest::gtest GTest::gmock)
    target_compile_options(vomira_pch_test PRIVATE ${VOMIRA_TEST_COMPILE_OPTIONS})
    target_precompile_headers(vomira_pch_test PRIVATE ${VOMIRA_PCH_TEST_HEADERS})
  endif()
endif()

# vomira_speed_up(<target> LIBRARY|TEST|PLATFORM)
# Gives a library or test suite the precompiled header of its kind and unity
# batches.
function(vomira_speed_up target kind)
  if(VOMIRA_PCH)
    if(kind STREQUAL "LIBRARY")
      target_precompile_headers(${target} REUSE_FROM vomira_pch_library)
    elseif(kind STREQUAL "TEST")
      target_precompile_headers(${target} REUSE_FROM vomira_pch_test)
    elseif(kind STREQUAL "PLATFORM")
      target_precompile_headers(${target} PRIVATE ${VOMIRA_PCH_PLATFORM_HEADERS})
    endif()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources source_count)
  set(batch_size ${VOMIRA_UNITY_BATCH_SIZE})
  if(kind STREQUAL "TEST")
    set(batch_size ${VOMIRA_TEST_UNITY_BATCH_SIZE})
  endif()
  if(VOMIRA_UNITY AND source_count GREATER 1)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
endfunction()

# vomira_no_unity(<source>...)
# Keeps sources of the current folder out of unity units, each with the
# reason beside the call.
function(vomira_no_unity)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
