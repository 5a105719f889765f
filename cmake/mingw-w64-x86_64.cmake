# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# g++, so std::thread and friends work) and runs the built programs under
# wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(varnel_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${varnel_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${varnel_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${varnel_mingw_triple}-windres)

# Libraries and headers come from the cross environment only; tools run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${varnel_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the threads library are linked into each program,
# so a program runs without the toolchain's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs (tests, test discovery) run under wine with a wine prefix of the
# build folder's own, made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
