#!/usr/bin/env bash
# Sets the machine up, builds the application where it is out of date and starts it.
#   scripts/run.sh [arguments for the program]
# Every launch pays for its checks, so when nothing changed they start no program but setup's
# script and one `find`.
set -euo pipefail

script="${BASH_SOURCE[0]}"
[[ "$script" == /* ]] || script="$PWD/$script"
root="${script%/*}/.."
# The build folder of scripts/test.sh: one configuration and one compiler cache serve both.
build_dir="$root/build/release"
program="$build_dir/Sources/TalvoroApp/talvoro"
# Made when the last build of the program that ended well began.
build_stamp="$build_dir/talvoro.stamp"

# Said before a build that would be for nothing; the program says the same.
if [[ -z "${DISPLAY:-}" ]]; then
  echo "Talvoro needs an X11 graphical session, and DISPLAY is not set." >&2
  echo "Run this from a desktop session (under Wayland, one with Xwayland)." >&2
  exit 1
fi

# Setup ends at once when nothing changed since it last ended well.
"$root/scripts/setup.sh"

# Whether nothing the program is built from changed since its last build began: the sources
# and their resources, the CMake files, the configuration and what setup installed (its
# stamp). Folders count too, so a source added or removed is a change; of the tests, the
# benchmarks and the fuzz drivers only their CMake files count, and find is not sent into
# their folders at all (each test folder's CMake file sits at its top; a new folder is named in
# the top CMake file). Ninja would answer the same but reads the time of every file it knows
# and the source folders' listings, which takes longer than the program takes to start.
program_is_current() {
  [[ -x "$program" && -f "$build_stamp" ]] || return 1
  local changed
  # The first path newer than the stamp; what find cannot read counts as changed.
  changed="$(exec find "$root/Sources" "$root/cmake" "$root/CMakeLists.txt" \
                       "$root"/Tests/*/CMakeLists.txt "$root/bench/CMakeLists.txt" \
                       "$root/fuzz/CMakeLists.txt" "$root/build/setup.stamp" \
                       "$build_dir/build.ninja" "$build_dir/CMakeCache.txt" \
                       -newer "$build_stamp" -print -quit 2>/dev/null)" &&
    [[ -z "$changed" ]]
}

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if ! program_is_current; then
  # Made before the build, so that a file changed while it runs is built next time.
  touch "$build_stamp.new"
  # Only the program and what it is made of; ninja rebuilds what changed, ccache the rest.
  cmake --build "$build_dir" --parallel "$(nproc)" --target talvoro
  mv "$build_stamp.new" "$build_stamp"
fi

exec "$program" "$@"
