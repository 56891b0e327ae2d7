# The Windows build: the platform layer is the system's own Win32, Direct3D 9 and DirectSound
# behind the same API headers, plus the little of our own that platform/host.h promises.
# libogg and libvorbis come cross-built (tools/windows/vorbis.sh) from ORVANTHE_WINDOWS_PREFIX.
find_package(Vorbis CONFIG REQUIRED)
set(ORVANTHE_VORBISFILE Vorbis::vorbisfile)

# Every folder of the stand-in, and its POSIX files, stay out.
orvanthe_layer(orvanthe_platform DIR platform
  EXCLUDE "/platform/(d3d9|dsound|win32)/|/platform/(media_file|process).cpp$"
  SHOWS platform_api DEPS d3d9 dsound uuid)

# orvanthe_windows_program(name): the GUI program. The C runtime's start-up calls WinMain, which
# lives in the app layer, so the linker is told to take it from there.
function(orvanthe_windows_program name)
  add_executable(${name} WIN32 ${CMAKE_SOURCE_DIR}/platform/windows/orvanthe.rc)
  target_link_libraries(${name} PRIVATE orvanthe_core)
  # The resource script's icon and version.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/packaging/icons)
  # windres hands definitions to the preprocessor through a shell, which drops their quotes: the
  # script makes the string itself.
  target_compile_definitions(${name} PRIVATE ORVANTHE_VERSION_TEXT=${PROJECT_VERSION}
    ORVANTHE_VERSION_NUMBERS=${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  # The program ships without its symbols: half the size.
  target_link_options(${name} PRIVATE -s)
  # 32-bit Windows decorates the __stdcall name with an underscore and its argument bytes.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${name} PRIVATE -Wl,--require-defined=_WinMain@16)
  else()
    target_link_options(${name} PRIVATE -Wl,--require-defined=WinMain)
  endif()
endfunction()

# The device tests that speak only Direct3D 9, and those of platform/host.h, built for Windows to run against the system's
# own device (under Wine, Wine's), with GoogleTest cross-built from Debian's sources.
option(ORVANTHE_WINDOWS_TESTS "Build the device tests for Windows" OFF)
if(ORVANTHE_WINDOWS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(d3d9_raster_test ${CMAKE_SOURCE_DIR}/tests/d3d9/raster_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/d3d9/device_fixture.cpp)
  target_include_directories(d3d9_raster_test BEFORE PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/windows/device ${CMAKE_SOURCE_DIR})
  target_link_libraries(d3d9_raster_test PRIVATE orvanthe_platform gtest gtest_main)
  orvanthe_warnings(d3d9_raster_test)
  add_executable(host_test ${CMAKE_SOURCE_DIR}/tests/windows/host_test.cpp)
  target_include_directories(host_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(host_test PRIVATE orvanthe_platform gtest gtest_main)
  orvanthe_warnings(host_test)
endif()
