# Fails when two units of the device library include each other's headers: such a pair can
# only be understood, tested and changed together, and one of them usually holds something
# that belongs to neither. A unit is a header with its sources (VEZDevice.h with
# VEZDevice.cpp and VEZDevice_Labels.cpp); include/ counts as part of the library.
#
#   cmake -DLIBRARY_DIR=<folder> -P UnitIncludes.cmake

cmake_minimum_required(VERSION 3.16)

if(NOT IS_DIRECTORY "${LIBRARY_DIR}")
  message(FATAL_ERROR "LIBRARY_DIR is no folder: '${LIBRARY_DIR}'")
endif()

file(GLOB files "${LIBRARY_DIR}/*.h" "${LIBRARY_DIR}/*.cpp" "${LIBRARY_DIR}/include/*.h")

function(unit_of path out_var)
  get_filename_component(name "${path}" NAME_WE)
  string(REGEX REPLACE "_.*$" "" name "${name}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

set(units "")
foreach(file IN LISTS files)
  if(file MATCHES "\\.h$")
    unit_of("${file}" unit)
    list(APPEND units "${unit}")
  endif()
endforeach()

# Each edge is "from>to", with the file that makes it kept for the message.
set(edges "")
foreach(file IN LISTS files)
  unit_of("${file}" from)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    unit_of("${header}" to)
    if(NOT to STREQUAL from AND to IN_LIST units)
      list(APPEND edges "${from}>${to}")
      file(RELATIVE_PATH shown "${LIBRARY_DIR}" "${file}")
      set(where_${from}_${to} "${where_${from}_${to}} ${shown}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES edges)

set(pairs "")
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 a)
  list(GET ends 1 b)
  if(a STRLESS b AND "${b}>${a}" IN_LIST edges)
    string(APPEND pairs "\n  ${a} and ${b}: (${where_${a}_${b}} ) and (${where_${b}_${a}} )")
  endif()
endforeach()

list(LENGTH edges edge_count)
if(edge_count EQUAL 0)
  message(FATAL_ERROR "no includes between units found in ${LIBRARY_DIR}")
endif()
if(pairs)
  message(FATAL_ERROR "units that include each other's headers:${pairs}")
endif()
message(STATUS "${edge_count} includes between units, none both ways")
