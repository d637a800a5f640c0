# Cross build of the Windows modules with the distribution's mingw-w64, for the processor
# FCI_MINGW_ARCH that the including file (mingw-i686.cmake, mingw-x86_64.cmake) sets. The
# posix thread flavour of the compilers, so that std::mutex and std::thread exist.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${FCI_MINGW_ARCH})
set(FCI_MINGW_TRIPLE ${FCI_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${FCI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FCI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FCI_MINGW_TRIPLE}-windres)
set(FCI_WIDL ${FCI_MINGW_TRIPLE}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${FCI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
