# The Windows modules for x86_64 (preset windows-x64).
set(FCI_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
