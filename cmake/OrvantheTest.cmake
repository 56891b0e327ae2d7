find_package(GTest REQUIRED)

# orvanthe_add_test(name SOURCES a.cpp ... [LABELS l ...] [THREADED] [TIMEOUT s])
# One executable per call, run as one ctest entry. THREADED tests also run under
# ThreadSanitizer; in that build every other test is left out.
function(orvanthe_add_test name)
  cmake_parse_arguments(T "THREADED" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
  if(ORVANTHE_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvanthe_core orvanthe_test_support GTest::gtest
    GTest::gtest_main ${T_LIBS})
  orvanthe_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}"
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()
