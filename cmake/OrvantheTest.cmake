find_package(GTest REQUIRED)
include(GoogleTest)

# What every test starts with, whatever the shell that ran ctest had: no display (the tests that
# need one start their own Xvfb), a session bus that is not there (with a display and no bus,
# libdbus would start one through X11 and leak in doing so), no sound server but one a test
# starts itself, and none of SDL's choices but those a test makes. Make's test targets also
# clear every SDL_* and PULSE_* variable by prefix.
set(ORVANTHE_TEST_ENVIRONMENT
  DISPLAY=unset: WAYLAND_DISPLAY=unset: XAUTHORITY=unset:
  DBUS_SESSION_BUS_ADDRESS=set:unix:path=${CMAKE_BINARY_DIR}/no-session-bus
  PULSE_SERVER=unset: PULSE_SINK=unset: PULSE_SOURCE=unset: PULSE_RUNTIME_PATH=unset:
  PULSE_STATE_PATH=unset: PULSE_CONFIG_PATH=unset: PULSE_CLIENTCONFIG=unset: PULSE_COOKIE=unset:
  SDL_VIDEODRIVER=unset: SDL_AUDIODRIVER=unset: SDL_AUDIO_DEVICE_NAME=unset:
  SDL_DISKAUDIOFILE=unset: SDL_DISKAUDIODELAY=unset: SDL_VIDEO_X11_VISUALID=unset:
  SDL_AUDIO_CHANNELS=unset: SDL_AUDIO_FREQUENCY=unset:)

# Gives tests of the current directory that orvanthe_add_test did not make that environment.
function(orvanthe_test_environment)
  set_property(TEST ${ARGN} PROPERTY ENVIRONMENT_MODIFICATION ${ORVANTHE_TEST_ENVIRONMENT})
endfunction()

# orvanthe_add_test(name SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...] [THREADED] [SHARED_SETUP]
#                   [SERIAL] [TIMEOUT s])
# One executable per call. ctest runs each of its test cases as an entry of its own
# (name.Suite.Case), listed, timed out and run in parallel one by one. SHARED_SETUP keeps the
# executable one entry, for suites whose fixture does costly work once per process (running the
# whole show) that every case then looks at. THREADED tests also run under ThreadSanitizer; in
# that build every other test is left out. SERIAL cases run with nothing else beside them.
function(orvanthe_add_test name)
  cmake_parse_arguments(T "THREADED;SHARED_SETUP;SERIAL" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
  if(ORVANTHE_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvanthe_core orvanthe_test_support GTest::gtest
    GTest::gtest_main ${T_LIBS})
  orvanthe_warnings(${name})
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment ${ORVANTHE_TEST_ENVIRONMENT} SDL_VIDEODRIVER=set:dummy SDL_AUDIODRIVER=set:dummy)
  if(T_SHARED_SETUP)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}"
      ENVIRONMENT_MODIFICATION "${environment}" RUN_SERIAL ${T_SERIAL})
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
    "    LABELS [==[${labels}]==] ENVIRONMENT_MODIFICATION [==[${environment}]==]\n"
    "    RUN_SERIAL ${T_SERIAL})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
