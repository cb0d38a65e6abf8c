# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that
# std::thread and std::mutex work). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUIRELLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUIRELLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIRELLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIRELLE_MINGW_TRIPLE}-windres)

# Appended, so that a build can add its own prefixes (Qt, the other libraries) with -D.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUIRELLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's runtime statically: the executables then run under Wine or on a bare
# Windows without MinGW's DLLs beside them. Not with Qt's DLLs, which link it as DLLs: one
# runtime per process (-DQUIRELLE_MINGW_SHARED_RUNTIME=ON; its DLLs then go beside the program).
if(NOT QUIRELLE_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# Lets CTest and try_run start the executables through Wine when it is there.
find_program(QUIRELLE_WINE NAMES wine)
if(QUIRELLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIRELLE_WINE})
endif()
