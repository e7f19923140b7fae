# Every target of the project compiles with the same warning set.
add_library(talvoro_warnings INTERFACE)
# "-Wshadow=local" is GCC's spelling; clang (the fuzzing build's compiler) does not know it.
target_compile_options(talvoro_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                                  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(TALVORO_WERROR)
  target_compile_options(talvoro_warnings INTERFACE -Werror)
endif()
# GCC 12 reports out-of-bounds and overflowing copies inside std::string concatenation that
# cannot happen (its bugs 105329 and 105651); which sources it picks changes with inlining, so
# these two are off for that compiler. The sanitizer build still catches real out-of-bounds
# accesses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(talvoro_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow)
endif()
