# The fuzzing build: every library is instrumented for libFuzzer's coverage feedback and built
# under the address and undefined-behaviour sanitizers; only the drivers under fuzz/ link
# libFuzzer itself, which brings its own main. scripts/fuzz.sh configures it with clang-16.
if(TALVORO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TALVORO_FUZZ needs clang's libFuzzer; scripts/fuzz.sh builds with clang-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
