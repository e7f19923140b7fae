# One library per module and one GoogleTest executable per module. Sources are collected
# from the module's folder so that adding a file never needs an edit here.

# The standard headers most sources of a module include, parsed once per module.
set(TALVORO_LIBRARY_PRECOMPILED_HEADERS
    <algorithm> <cmath> <cstdint> <filesystem> <functional> <limits> <map> <memory> <mutex>
    <optional> <set> <span> <stdexcept> <string> <string_view> <utility> <vector>)

# EXCLUDE_DIRS names folders (relative to the module's folder) whose sources belong to a
# library of their own; so do the test doubles, the sources named "Simulated*.cpp", which
# talvoro_add_simulated_library() gathers.
function(talvoro_add_module name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded ${ARG_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/Simulated[^/]*\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE talvoro_warnings ${ARG_PRIVATE_DEPS})
  target_precompile_headers(${name} PRIVATE ${TALVORO_LIBRARY_PRECOMPILED_HEADERS})
endfunction()

# The simulated services of a module (its "Simulated*.cpp" sources), the test doubles of its
# real backends, in a library of their own that only tests and benchmarks link: the program
# never carries them.
function(talvoro_add_simulated_library name module)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Simulated*.cpp")
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${module} PRIVATE talvoro_warnings)
endfunction()

# The headers nearly every test source includes, parsed once per test program.
set(TALVORO_TEST_PRECOMPILED_HEADERS
    <gmock/gmock.h> <gtest/gtest.h>
    <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
    <string> <string_view> <vector>)

function(talvoro_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} TestSupport GTest::gtest_main GTest::gmock
                                        talvoro_warnings)
  target_precompile_headers(${name} PRIVATE ${TALVORO_TEST_PRECOMPILED_HEADERS})
  # Test code is compiled for debugging, not speed: the code it tests keeps the build's
  # optimisation in the module libraries, and optimising the test bodies, heavy with
  # assertion templates, would cost more compile time than the tests ever take to run.
  target_compile_options(${name} PRIVATE -O0)
  # Each test runs in a process of its own, so process-wide settings start fresh in every test.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
