# Cross build for the scale's board (32-bit ARM, hard float) against an armhf tree made by
# scripts/armhf-tree:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DQ6_ARMHF_TREE=TREE ...
# The tree gives the board's libraries and headers; the code generators (moc, rcc,
# lrelease) are the host's own, since the tree's ARM ones cannot run here.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(Q6_ARMHF_TREE "" CACHE PATH "The armhf tree the build links against (scripts/armhf-tree)")
if(NOT Q6_ARMHF_TREE)
  message(FATAL_ERROR "toolchain-armhf: set Q6_ARMHF_TREE to the armhf tree")
endif()
# try_compile projects read this file again and need the tree too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q6_ARMHF_TREE)
set(CMAKE_SYSROOT ${Q6_ARMHF_TREE})

# Programs from the host, everything that gets linked or included from the tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's host tools (moc, rcc) come from the host's Qt packages, found through the host's
# multiarch cmake folder.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE q6_host_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${q6_host_multiarch}/cmake CACHE PATH "")
# The linguist tools are host programs only: left to the package search, the tree's ARM
# lrelease would be picked and could not run.
set(Qt6LinguistTools_DIR ${QT_HOST_PATH_CMAKE_DIR}/Qt6LinguistTools CACHE PATH "")

# CMake 3.25 works out the compiler's own header folders from a probe it runs with a
# relative --sysroot, and resolves those against the wrong folder when the tree sits
# inside the source folder (build/armhf-tree). The tree's /usr/include then goes on the
# command line as -isystem, ahead of the C++ library's headers, whose #include_next
# finds the wrong C headers. The fix-up runs once the compilers are known.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/armhf-system-headers.cmake)
