# Cross-building the Windows program with Debian's mingw-w64 (the posix thread model, which
# libstdc++'s std::thread needs) for the processor that the including file names in
# CMAKE_SYSTEM_PROCESSOR and ORVANTHE_MINGW. Everything is linked statically, so the program needs
# nothing beyond what Windows itself ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ORVANTHE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTHE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTHE_MINGW}-windres)

# Libraries cross-built for the program (libogg, libvorbis) are installed here.
set(ORVANTHE_WINDOWS_PREFIX "" CACHE PATH "Prefix of the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTHE_MINGW} ${ORVANTHE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
