# Every target of the project compiles with the same warning set.
add_library(talvoro_warnings INTERFACE)
target_compile_options(talvoro_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(TALVORO_WERROR)
  target_compile_options(talvoro_warnings INTERFACE -Werror)
endif()
