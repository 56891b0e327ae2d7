# The Windows program for 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANTHE_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
