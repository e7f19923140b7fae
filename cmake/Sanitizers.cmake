# Address and undefined-behaviour sanitizers for the whole build.
if(TALVORO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The thread sanitizer for the whole build, in a build of its own: its runtime and the address
# sanitizer's cannot share a process.
if(TALVORO_THREAD_SANITIZE)
  if(TALVORO_SANITIZE)
    message(FATAL_ERROR "TALVORO_THREAD_SANITIZE and TALVORO_SANITIZE cannot share a build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # GCC warns wherever a fence stands alone, which the thread sanitizer does not follow: the ONNX
  # model's reuse of its output arrays has one, and a race reported there may be none.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  # A function compiled for several processors is chosen by a resolver that the loader runs
  # before the sanitizer's runtime is up, and the sanitizer's calls in it end the program: here
  # each such function is compiled once, for any processor ("target_clones" made plain "unused").
  add_compile_options("-Dtarget_clones(...)=unused")
endif()
