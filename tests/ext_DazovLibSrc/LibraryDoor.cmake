# Compiles one source against the device library's public include folder alone and checks
# the outcome: EXPECT=compiles, or EXPECT=missing:<header> for a compiler that stops because
# it does not find that header.
#
#   cmake -DCXX=<compiler> -DINCLUDE_DIR=<include/> -DSOURCE=<file.cpp> -DEXPECT=... -P LibraryDoor.cmake

cmake_minimum_required(VERSION 3.16)

foreach(variable CXX INCLUDE_DIR SOURCE EXPECT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND "${CXX}" -std=c++17 -fsyntax-only -I "${INCLUDE_DIR}" "${SOURCE}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

if(EXPECT STREQUAL "compiles")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} does not compile against ${INCLUDE_DIR}:\n${output}")
  endif()
elseif(EXPECT MATCHES "^missing:(.+)$")
  set(header "${CMAKE_MATCH_1}")
  if(result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} compiles against ${INCLUDE_DIR}: ${header} is reachable")
  endif()
  string(REPLACE "." "\\." header_pattern "${header}")
  if(NOT output MATCHES "${header_pattern}: No such file|'${header_pattern}' file not found")
    message(FATAL_ERROR "${SOURCE} fails for another reason than a missing ${header}:\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT '${EXPECT}' is neither compiles nor missing:<header>")
endif()
