# Cross-compiles for 32-bit x86 Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FACETLAB_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model, whose std::thread and std::atomic waits draw the banded frames; its
# winpthreads is linked statically with the rest of the runtime (-static). The plain name is
# the thread model update-alternatives chose, so only the -posix name is taken.
find_program(CMAKE_CXX_COMPILER NAMES ${FACETLAB_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${FACETLAB_MINGW_PREFIX}-windres)
find_program(FACETLAB_OBJDUMP NAMES ${FACETLAB_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${FACETLAB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
