# Helpers that keep one static library per source folder and one GoogleTest
# executable per test folder.

# vomira_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [PLATFORM_LAYER])
# Builds the static library vomira_<name>; every library sees src/ as its
# include root, so headers are included as "system/StringHelper.h".
# PLATFORM_LAYER gives the library its own precompiled header with Qt's
# (only src/platform/ may include third-party headers).
function(vomira_library name)
  cmake_parse_arguments(ARG "PLATFORM_LAYER" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(vomira_${name} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VOMIRA_LIBRARIES vomira_${name})
  target_include_directories(vomira_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vomira_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_PLATFORM_LAYER)
    vomira_speed_up(vomira_${name} PLATFORM)
  else()
    vomira_speed_up(vomira_${name} LIBRARY)
  endif()
endfunction()

# vomira_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [GERMAN_LOCALE]
#             [PARTS <part> <gtest filter> ... | SHARDS <n>])
# Builds test_<name> and registers it with ctest as <name>. GERMAN_LOCALE also
# registers <name>_de, the same suite under LC_ALL=de_DE.UTF-8, to prove that
# numbers are read and written without regard to the locale. PARTS registers
# a suite of long tests as <name>_<part> entries instead (and <name>_<part>_de),
# one per GoogleTest filter, so ctest runs them side by side, each within its
# own time limit; <name>_rest runs whatever no filter names, so a new test is
# never left out. SHARDS <n> registers <name>_1 … <name>_<n> instead (and
# their _de twins), each running every n-th test of the program through
# GoogleTest's own sharding, so together they run every test exactly once.
# ctest's own default limit, which sanitized builds scale like the others.
set(VOMIRA_DEFAULT_TEST_SECONDS 1500)

# The order in which ctest starts the entries. A fresh build has no record of
# earlier runs, so ctest would start the entries in the order they were added,
# and the longest suites (in the folders added last) would run on alone at the
# end. Their rough times (seconds on a loaded machine; only the order counts)
# start them first; later runs order by ctest's own record of each time.
set(VOMIRA_LONG_TEST_ENTRIES
  effect_filter_4 115 effect_filter_2 111 plugin_script_de 87 effect_filter_1 81 plugin_script 79
  plugin_io_reference 77 plugin_io_avi_read_de 77 plugin_io_avi_read 75 media_1 73 component_2 73 media_1_de 70
  main_gui_color 70 component_1 68 effect_filter_3 66 media_2 64 media_2_de 62 effect_input_rest 54
  effect_input_rest_de 52 plugin_io_avi_save 46 main_rest 46 save_recovery_project 44 main_rest_de 43 plugin_io_avi_save_de 42
  platform_rest 42 effect_output 41)

# The entries that make frames of 2 GiB (a 16384 x 16384 texture in the
# working format) and hold several GiB each take this RESOURCE_LOCK, so ctest
# runs one of them at a time, whatever its -j.
set(VOMIRA_LARGE_MEMORY_LOCK large_frame_memory)

# Gives the long entries of the current folder their cost; called once at the
# end of each folder that registers tests (tests are properties of a folder).
function(vomira_order_long_tests)
  set(entries ${VOMIRA_LONG_TEST_ENTRIES})
  while(entries)
    list(POP_FRONT entries entry cost)
    if(TEST ${entry})
      set_tests_properties(${entry} PROPERTIES COST ${cost})
    endif()
  endwhile()
endfunction()

function(vomira_test name)
  cmake_parse_arguments(ARG "GERMAN_LOCALE" "SHARDS" "SOURCES;DEPS;LABELS;PARTS" ${ARGN})
  if(ARG_PARTS AND ARG_SHARDS)
    message(FATAL_ERROR "vomira_test(${name}): PARTS and SHARDS exclude each other")
  endif()
  add_executable(test_${name} ${ARG_SOURCES})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} vomira_test_paths GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(test_${name} PRIVATE ${VOMIRA_TEST_COMPILE_OPTIONS})
  vomira_speed_up(test_${name} TEST)
  get_property(ordered DIRECTORY PROPERTY VOMIRA_LONG_TESTS_ORDERED)
  if(NOT ordered)
    set_property(DIRECTORY PROPERTY VOMIRA_LONG_TESTS_ORDERED ON)
    cmake_language(DEFER CALL vomira_order_long_tests)
  endif()
  # Each entry: <entry name>|<the test program's argument>|<environment>,
  # the environment's settings joined by ",".
  set(entries "")
  if(ARG_PARTS)
    set(named "")
    while(ARG_PARTS)
      list(POP_FRONT ARG_PARTS part filter)
      list(APPEND entries "${name}_${part}|--gtest_filter=${filter}|")
      list(APPEND named ${filter})
    endwhile()
    list(JOIN named ":" named)
    list(APPEND entries "${name}_rest|--gtest_filter=-${named}|")
  elseif(ARG_SHARDS)
    foreach(shard RANGE 1 ${ARG_SHARDS})
      math(EXPR index "${shard} - 1")
      list(APPEND entries "${name}_${shard}||GTEST_TOTAL_SHARDS=${ARG_SHARDS},GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    list(APPEND entries "${name}||")
  endif()
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 entry_name)
    list(GET entry 1 argument)
    list(GET entry 2 environment)
    string(REPLACE "," ";" environment "${environment}")
    add_test(NAME ${entry_name} COMMAND test_${name} ${argument})
    set_tests_properties(${entry_name} PROPERTIES LABELS "${ARG_LABELS}")
    if(environment)
      set_tests_properties(${entry_name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    vomira_test_timeout(${VOMIRA_DEFAULT_TEST_SECONDS} ${entry_name})
    if(ARG_GERMAN_LOCALE)
      add_test(NAME ${entry_name}_de COMMAND test_${name} ${argument})
      set(german_environment LC_ALL=de_DE.UTF-8 ${environment})
      set_tests_properties(${entry_name}_de PROPERTIES
        ENVIRONMENT "${german_environment}"
        LABELS "${ARG_LABELS};locale")
      vomira_test_timeout(${VOMIRA_DEFAULT_TEST_SECONDS} ${entry_name}_de)
    endif()
  endforeach()
endfunction()

# vomira_test_program(<target>...)
# For test programs made with add_executable (the real-window suites and
# their helpers): the test suites' output folder, include root, compile
# options and precompiled header, each source compiled on its own (they
# include Xlib, whose macros must come after every other header).
function(vomira_test_program)
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE ${VOMIRA_TEST_COMPILE_OPTIONS})
    # The shared header was made with fmt's and GoogleTest's definitions.
    target_link_libraries(${target} PRIVATE fmt::fmt GTest::gtest)
    vomira_speed_up(${target} TEST)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endforeach()
endfunction()

# vomira_test_timeout(<seconds> <test>...)
# Sets the tests' time limit. A sanitized build runs the suites several times
# slower, so there the limit is multiplied by VOMIRA_TIMEOUT_SCALE (set with
# the sanitizer in Sanitize.cmake; 1 otherwise).
function(vomira_test_timeout seconds)
  set(scale 1)
  if(VOMIRA_TIMEOUT_SCALE)
    set(scale ${VOMIRA_TIMEOUT_SCALE})
  endif()
  math(EXPR limit "${seconds} * ${scale}")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${limit})
endfunction()

# vomira_link_programs_to_one_library()
# The editor links the static libraries. The test, bench and fuzz programs
# (some fifty, each of which would pull nearly every library in with its debug
# information) link one shared library, vomira_all, made once from the same
# object files: each program's link then holds only its own code. Called
# after every folder is added; it swaps the vomira_* libraries each program
# names for vomira_all, which carries their include folder and every
# outside library they use.
function(vomira_link_programs_to_one_library)
  get_property(libraries GLOBAL PROPERTY VOMIRA_LIBRARIES)
  set(objects "")
  set(public_deps "")
  set(private_deps "")
  foreach(library IN LISTS libraries)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
    get_target_property(direct ${library} LINK_LIBRARIES)
    foreach(dep IN LISTS direct)
      if(dep AND NOT dep IN_LIST libraries)
        list(APPEND private_deps ${dep})
      endif()
    endforeach()
    # An object library (the HLSL pipeline) is linked privately by its user,
    # so what it uses stays private here too.
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      continue()
    endif()
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS interface)
      if(dep AND NOT dep IN_LIST libraries AND NOT dep MATCHES "^\\$<LINK_ONLY:")
        list(APPEND public_deps ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES public_deps)
  list(REMOVE_DUPLICATES private_deps)
  add_library(vomira_all SHARED ${objects})
  target_include_directories(vomira_all PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vomira_all PUBLIC ${public_deps} PRIVATE ${private_deps})

  set(folders ${ARGN})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      set(swapped "")
      foreach(link IN LISTS links)
        if(link IN_LIST libraries)
          list(APPEND swapped vomira_all)
        else()
          list(APPEND swapped ${link})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES swapped)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${swapped})
    endforeach()
  endwhile()
endfunction()
