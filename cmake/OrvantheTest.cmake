find_package(GTest REQUIRED)
include(GoogleTest)

# orvanthe_add_test(name SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...] [THREADED] [SHARED_SETUP]
#                   [SERIAL] [TIMEOUT s] [CONVERSION])
# One executable per call. ctest runs each of its test cases as an entry of its own
# (name.Suite.Case), listed, timed out and run in parallel one by one. SHARED_SETUP keeps the
# executable one entry, for suites whose fixture does costly work once per process (running the
# whole show) that every case then looks at. THREADED tests also run under ThreadSanitizer; in
# that build every other test is left out. SERIAL cases run with nothing else beside them.
# CONVERSION builds it with the conversion warnings.
function(orvanthe_add_test name)
  cmake_parse_arguments(T "THREADED;SHARED_SETUP;SERIAL;CONVERSION" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
  if(ORVANTHE_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvanthe_core orvanthe_test_support GTest::gtest
    GTest::gtest_main ${T_LIBS})
  orvanthe_warnings(${name})
  if(T_CONVERSION)
    orvanthe_conversion_warnings(${name})
  endif()
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  if(T_SHARED_SETUP)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}"
      ENVIRONMENT "${environment}" RUN_SERIAL ${T_SERIAL})
    return()
  endif()
  gtest_discover_tests(${name} TEST_PREFIX ${name}. TEST_LIST ${name}_cases
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests' own PROPERTIES would split the values that are lists (two variables,
  # two labels); this file, read by ctest after the discovered cases, sets them whole.
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${file}
    "if(${name}_cases)\n"
    "  set_tests_properties(\${${name}_cases} PROPERTIES TIMEOUT ${T_TIMEOUT}\n"
    "    LABELS [==[${labels}]==] ENVIRONMENT [==[${environment}]==] RUN_SERIAL ${T_SERIAL})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
