# The Windows program for 32-bit Windows (`make windows-i686`).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTHE_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
