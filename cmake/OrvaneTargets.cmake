# The four kinds of target in the tree.

# orvane_add_library(NAME SOURCES ... [LIBS ...] [WINDOWS_LIBS ...])
#
# The static library orvane_NAME of one directory of src/. WINDOWS_LIBS are import libraries such
# as ws2_32, for which the stand-in answers on Linux.
function(orvane_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;WINDOWS_LIBS")
  set(target orvane_${name})
  add_library(${target} STATIC ${arg_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ORVANE_LIBRARIES ${target})
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
  target_link_libraries(${target} PUBLIC ${arg_LIBS})
  if(WIN32)
    target_link_libraries(${target} PUBLIC ${arg_WINDOWS_LIBS})
  else()
    target_link_libraries(${target} PUBLIC orvane_win32)
  endif()
endfunction()

# orvane_add_test(NAME [SINGLE_THREADED] [LABEL label] [SOURCES ...] [LIBS ...]
#                 [LINUX_SOURCES ...] [LINUX_LIBS ...])
#
# The program NAME_tests, under the CTest label NAME unless another is given. Tests that steer the
# stand-in or consult a judge (sox, spandsp, tshark, GStreamer) go in LINUX_SOURCES; the others also
# run under Wine. The thread sanitizer has nothing to find in a SINGLE_THREADED program.
function(orvane_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SINGLE_THREADED" "LABEL"
    "SOURCES;LIBS;LINUX_SOURCES;LINUX_LIBS")
  if(NOT arg_LABEL)
    set(arg_LABEL ${name})
  endif()
  if(NOT WIN32)
    list(APPEND arg_SOURCES ${arg_LINUX_SOURCES})
    list(APPEND arg_LIBS ${arg_LINUX_LIBS} orvane_win32_control)
  endif()
  if(NOT arg_SOURCES OR (arg_SINGLE_THREADED AND ORVANE_SANITIZERS STREQUAL "thread"))
    return()
  endif()

  set(target ${name}_tests)
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} orvane_test_support GTest::gmock_main)
  # Test bodies are large and run once: optimising them hard only slows the build.
  target_compile_options(${target} PRIVATE -Og)

  if(NOT WIN32)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES LABELS ${arg_LABEL} TIMEOUT 300)
  elseif(CMAKE_CROSSCOMPILING_EMULATOR OR NOT CMAKE_CROSSCOMPILING)
    # Starting a process under Wine is slow, so a whole program is one test.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS ${arg_LABEL} TIMEOUT 600)
  endif()
endfunction()

# orvane_add_benchmark(NAME [LIBS ...]): the program NAME_benchmark from NAME_benchmark.cpp.
function(orvane_add_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_executable(${name}_benchmark ${name}_benchmark.cpp)
  target_link_libraries(${name}_benchmark PRIVATE
    ${arg_LIBS} orvane_test_support orvane_win32_control benchmark::benchmark_main)
endfunction()

# orvane_add_fuzzer(NAME [LIBS ...]): the libFuzzer program NAME_fuzzer from NAME_fuzzer.cpp.
function(orvane_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_executable(${name}_fuzzer ${name}_fuzzer.cpp)
  target_link_libraries(${name}_fuzzer PRIVATE ${arg_LIBS} orvane_test_support orvane_win32_control)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
endfunction()
