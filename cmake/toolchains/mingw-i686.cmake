# The Windows modules for i686 (preset windows-x86).
set(FCI_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
