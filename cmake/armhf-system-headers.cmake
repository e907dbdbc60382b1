# Included after project() by toolchain-armhf.cmake: the armhf tree's header folders are
# the compiler's own, never to be repeated on its command line.
foreach(lang C CXX)
  list(APPEND CMAKE_${lang}_IMPLICIT_INCLUDE_DIRECTORIES ${CMAKE_SYSROOT}/usr/include
       ${CMAKE_SYSROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
endforeach()
