# The Windows modules for i686 (preset windows-x86).
set(FCI_MINGW_ARCH i686)
# Floating point in SSE registers, as on x86_64: the x87 unit keeps intermediates in extended
# precision, so single-precision arithmetic (the test points of a procedure) would round
# differently from every other build. Every processor Windows runs on has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
