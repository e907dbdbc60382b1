# Compiler settings, the toolkit and the test helper shared by every folder.

add_compile_options(-Wall -Wextra)
if(Q6_WERROR)
  add_compile_options(-Werror)
endif()

# The fuzz configuration instruments everything it builds, so each fuzz target sees inside
# the library it exercises; the targets themselves add the fuzzer's main. Undefined
# behaviour (an overflowing length, a shift too far) stops the run like a memory fault.
if(Q6_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(Q6_SANITIZE)
  add_compile_options(-fsanitize=${Q6_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${Q6_SANITIZE})
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(Q6_QT5)
  set(Q6_QT_MAJOR 5)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Gui Widgets Test LinguistTools)
else()
  set(Q6_QT_MAJOR 6)
  find_package(Qt6 REQUIRED COMPONENTS Core Core5Compat Network Gui Widgets Test LinguistTools)
endif()
set(CMAKE_AUTOMOC ON)

# QTextCodec lives in Core on Qt 5 and in Core5Compat on Qt 6.
add_library(q6_textcodec INTERFACE)
add_library(Q6::textcodec ALIAS q6_textcodec)
if(Q6_QT_MAJOR EQUAL 6)
  target_link_libraries(q6_textcodec INTERFACE Qt::Core5Compat)
else()
  target_link_libraries(q6_textcodec INTERFACE Qt::Core)
endif()

# One QtTest program per source file: q6_add_qtest(tst_name.cpp LIBS target...)
function(q6_add_qtest source)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE Q6_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                             Q6_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# Every tst_*.cpp of the calling folder becomes a test linked with the given targets.
function(q6_add_qtests_in_folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source ${sources})
    q6_add_qtest(${source} ${ARGN})
  endforeach()
endfunction()
