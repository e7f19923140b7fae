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
  # Batched once the module's folder has set its sources' own definitions and options, which
  # keep those sources out of the batches.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL talvoro_compile_in_batches [[${name}]]
                            [[${PROJECT_SOURCE_DIR}/Sources]] \${TALVORO_LIBRARY_BATCH_SIZE})")
endfunction()

# The simulated services of a module (its "Simulated*.cpp" sources), the test doubles of its
# real backends, in a library of their own that only tests and benchmarks link: the program
# never carries them.
function(talvoro_add_simulated_library name module)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Simulated*.cpp")
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${module} PRIVATE talvoro_warnings)
endfunction()

# Sources are compiled in batches, several to a compilation (a unity build): what costs a
# source most is not its own lines but the headers it parses and the container, string and
# assertion templates it instantiates and generates code for again, which a batch does once.
# Sources of a batch share one scope, so a name a source keeps to itself (in an anonymous
# namespace) must not be defined differently by another source of its folder. A clash is
# mended by a more specific name, or by one shared definition where the two are the same; only a
# source that cannot share a batch at all (one including Xlib, whose macros rename what the
# sources after it declare) is compiled alone, marked with the source property
# TALVORO_COMPILED_ALONE beside its reason, as is a source with compile definitions or options
# of its own. Batches are the default, so that a clash shows in every developer's first build;
# the sanitizer build compiles each source alone, so a source that forgets an include fails
# there.
option(TALVORO_UNITY_BUILD "Compile the libraries' and test programs' sources in batches" ON)
set(TALVORO_TEST_BATCH_SIZE 12 CACHE STRING "How many test sources one compilation takes")
set(TALVORO_LIBRARY_BATCH_SIZE 8 CACHE STRING "How many library sources one compilation takes")

# Compiles a target's sources in batches of `size`, as TALVORO_UNITY_BUILD says. A batch
# takes the sources of one folder only and is named after it
# (`Batches/<target>/<folder>/batch-<n>.cpp`), so that a file added to or taken out of a folder
# changes that folder's batches alone and never meets the names of another folder's sources.
# A batch includes its sources by their path under `root` (an include folder of the target), not
# by their absolute path as CMake's own unity build does, so that the compiler cache finds a
# batch compiled in a checkout in another folder.
#
# An optional fourth argument, a number of bytes, bounds a batch by the size of its sources as
# well: a folder whose sources add up to more is cut into as many batches as that takes, of
# consecutive sources and about equal size, so that a folder of many large sources does not
# make a compilation far longer than the others. A source whose size changes can then move a
# boundary between its folder's batches.
function(talvoro_compile_in_batches target root size)
  if(NOT TALVORO_UNITY_BUILD)
    return()
  endif()
  set(budget 0)
  if(ARGC GREATER 3)
    set(budget ${ARGV3})
  endif()
  # GCC warns of a class whose base or member is in an anonymous namespace when the class is
  # not in the compiled file itself, as a batch's classes are not; that warning is about a
  # header that many sources include, which a source in a batch never is.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(all_sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(sources "")
  set(folders "")
  foreach(source ${all_sources})
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(alone "${source}" TALVORO_COMPILED_ALONE)
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    if(source MATCHES "\\.cpp$" AND NOT alone AND NOT definitions AND NOT options)
      list(APPEND sources "${source}")
      get_filename_component(folder "${source}" DIRECTORY)
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(RELATIVE_PATH batch_folder "${source_dir}" "${folder}")
    set(folder_sources "")
    set(sizes "")
    set(total 0)
    foreach(source ${sources})
      get_filename_component(source_folder "${source}" DIRECTORY)
      if(source_folder STREQUAL folder)
        set(bytes 0)
        if(budget GREATER 0)
          file(SIZE "${source}" bytes)
        endif()
        list(APPEND folder_sources "${source}")
        list(APPEND sizes ${bytes})
        math(EXPR total "${total} + ${bytes}")
      endif()
    endforeach()
    # As many batches as the count of sources and their bytes call for. A source goes to the
    # batch in whose equal share of the folder's bytes its middle byte falls (`share`, always 0
    # without a budget), or to the next batch when its own is full.
    list(LENGTH folder_sources count)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    if(budget GREATER 0)
      math(EXPR by_size "(${total} + ${budget} - 1) / ${budget}")
      if(by_size GREATER batches)
        set(batches ${by_size})
      endif()
    endif()
    set(batch 0)
    set(content "")
    set(taken 0)
    set(written 0)
    foreach(source bytes IN ZIP_LISTS folder_sources sizes)
      set(share 0)
      if(total GREATER 0)
        math(EXPR share "(2 * ${written} + ${bytes}) * ${batches} / (2 * ${total})")
      endif()
      if(taken EQUAL size OR (taken GREATER 0 AND share GREATER batch AND share LESS batches))
        _talvoro_write_batch(${target} "${batch_folder}" ${batch} "${content}")
        math(EXPR batch "${batch} + 1")
        set(content "")
        set(taken 0)
      endif()
      file(RELATIVE_PATH included "${root}" "${source}")
      string(APPEND content "#include \"${included}\"\n")
      math(EXPR taken "${taken} + 1")
      math(EXPR written "${written} + ${bytes}")
    endforeach()
    _talvoro_write_batch(${target} "${batch_folder}" ${batch} "${content}")
  endforeach()
endfunction()

function(_talvoro_write_batch target folder batch content)
  set(batch_folder "${CMAKE_CURRENT_BINARY_DIR}/Batches/${target}")
  if(folder)
    string(APPEND batch_folder "/${folder}")
  endif()
  set(batch_source "${batch_folder}/batch-${batch}.cpp")
  file(CONFIGURE OUTPUT "${batch_source}" CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE "${batch_source}")
endfunction()

# The headers nearly every test source includes, parsed once for every test program compiled
# with the same options: those without Qt's.
set(TALVORO_TEST_PRECOMPILED_HEADERS
    <gmock/gmock.h> <gtest/gtest.h>
    <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
    <string> <string_view> <vector>)

# Test code is compiled for debugging, not speed: the code it tests keeps the build's
# optimisation in the module libraries, and optimising the test bodies, heavy with assertion
# templates, would cost more compile time than the tests ever take to run.
set(TALVORO_TEST_COMPILE_OPTIONS -O0)

add_library(TalvoroTestPrecompiledHeaders OBJECT "${PROJECT_SOURCE_DIR}/cmake/Empty.cpp")
target_link_libraries(TalvoroTestPrecompiledHeaders PRIVATE GTest::gtest GTest::gmock
                                                            talvoro_warnings)
target_compile_options(TalvoroTestPrecompiledHeaders PRIVATE ${TALVORO_TEST_COMPILE_OPTIONS})
target_precompile_headers(TalvoroTestPrecompiledHeaders PRIVATE
                          ${TALVORO_TEST_PRECOMPILED_HEADERS})

# A GoogleTest program of the sources under the current folder, or of SOURCES. A program
# whose dependencies bring other compile options (Qt's definitions and position-independent
# code) names OWN_PRECOMPILED_HEADERS and parses the shared headers itself. BATCH_BYTES bounds
# each batch by the size of its sources too (talvoro_compile_in_batches).
function(talvoro_add_test_executable name)
  cmake_parse_arguments(ARG "OWN_PRECOMPILED_HEADERS" "BATCH_BYTES" "DEPS;SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} TestSupport GTest::gtest_main GTest::gmock
                                        talvoro_warnings)
  if(ARG_OWN_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} PRIVATE ${TALVORO_TEST_PRECOMPILED_HEADERS})
  else()
    target_precompile_headers(${name} REUSE_FROM TalvoroTestPrecompiledHeaders)
  endif()
  target_compile_options(${name} PRIVATE ${TALVORO_TEST_COMPILE_OPTIONS})
  if(NOT ARG_BATCH_BYTES)
    set(ARG_BATCH_BYTES 0)
  endif()
  talvoro_compile_in_batches(${name} "${PROJECT_SOURCE_DIR}/Tests" ${TALVORO_TEST_BATCH_SIZE}
                             ${ARG_BATCH_BYTES})
  # Each test runs in a process of its own, so process-wide settings start fresh in every test.
  # Its program's name is its label: `ctest -L SonavexASRTests` runs one program's tests.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()
