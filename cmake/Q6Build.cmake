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

# Optimised builds without instrumentation are the ones that ship: the C library checks
# buffer sizes it can see, and the loader binds every symbol at start and then write-protects
# its tables, so a stray write cannot redirect a library call.
if(NOT Q6_FUZZ AND NOT Q6_SANITIZE)
  add_compile_options($<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(Q6_QT5)
  set(Q6_QT_MAJOR 5)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Gui Widgets Test LinguistTools Sql)
else()
  set(Q6_QT_MAJOR 6)
  find_package(Qt6 REQUIRED COMPONENTS Core Core5Compat Network Gui Widgets Test LinguistTools
                                 Sql)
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

# One QtTest program per source file, linked with the test-support library (tests/support):
#   q6_add_qtest(tst_name.cpp [SIM] [FORKS] [TIMEOUT seconds] [SOURCES file...]
#                [LIBS target...] [PROGRAMS program...] [DEPENDS target...]
#                [DEFINITIONS NAME=value...] [SHARDS count])
# SIM: the test plays the host against the module simulator, so it is built after tsxsim
# and has five minutes unless TIMEOUT says otherwise; ctest starts it before the quick ones,
# so that it does not wait alone at the end of the run. FORKS: it starts a copy of itself or
# another program with a fork from a process that already runs threads. PROGRAMS: programs
# of this build it runs, each built first and its path given as <NAME>_PATH (q6snfixer:
# Q6SNFIXER_PATH). DEPENDS: other targets whose output it reads. SHARDS: the program's rows
# are split into that many ctest tests (name_1of3, ...) that run side by side
# (tests/support/run-shard), each with the whole TIMEOUT, and name_shards_hold_every_row
# checks that no row is lost.
function(q6_add_qtest source)
  cmake_parse_arguments(ARG "SIM;FORKS" "TIMEOUT;SHARDS" "LIBS;SOURCES;PROGRAMS;DEPENDS;DEFINITIONS"
                        ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt::Test Q6::test_support ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE Q6_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                             Q6_BINARY_DIR="${CMAKE_BINARY_DIR}" ${ARG_DEFINITIONS})
  # One precompiled header for every test of the build (tests/support/TestPch.h). The unit
  # automoc adds is empty when the test includes its own moc output, as ours do, and would
  # spend longer loading the header than compiling without it.
  if(TARGET q6_test_pch)
    target_precompile_headers(${name} REUSE_FROM q6_test_pch)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(ARG_SIM)
    list(APPEND ARG_DEPENDS tsxsim)
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 300)
    endif()
  endif()
  foreach(program ${ARG_PROGRAMS})
    string(TOUPPER ${program} variable)
    target_compile_definitions(${name} PRIVATE ${variable}_PATH="$<TARGET_FILE:${program}>")
    list(APPEND ARG_DEPENDS ${program})
  endforeach()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()

  if(ARG_SHARDS)
    set(tests)
    foreach(shard RANGE 1 ${ARG_SHARDS})
      set(test ${name}_${shard}of${ARG_SHARDS})
      add_test(NAME ${test} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-shard ${shard}
                                    ${ARG_SHARDS} $<TARGET_FILE:${name}>)
      list(APPEND tests ${test})
    endforeach()
    add_test(NAME ${name}_shards_hold_every_row
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/check-shards ${ARG_SHARDS}
                     $<TARGET_FILE:${name}>)
    list(APPEND tests ${name}_shards_hold_every_row)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(tests ${name})
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen")
  # Under ThreadSanitizer each test carries its own options, with the suppression of a
  # report inside Qt that our code cannot cause. A child forked from a process that runs
  # threads only execs, so ThreadSanitizer may let it be.
  if(Q6_SANITIZE STREQUAL "thread")
    set(tsan "halt_on_error=1:second_deadlock_stack=1")
    if(ARG_SIM OR ARG_FORKS)
      string(APPEND tsan ":die_after_fork=0")
    endif()
    list(APPEND environment
         "TSAN_OPTIONS=${tsan}:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  endif()
  set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_TIMEOUT)
    set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_SIM)
    set_tests_properties(${tests} PROPERTIES COST 10)
  endif()
endfunction()

# Every tst_*.cpp of the calling folder becomes a test with the same arguments; for the
# folders whose tests are all alike (a new test there needs no CMake line at all).
function(q6_add_qtests_in_folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source ${sources})
    q6_add_qtest(${source} ${ARGN})
  endforeach()
endfunction()
