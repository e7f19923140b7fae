#!/usr/bin/env bash
# Sets the machine up, builds the application where it is out of date and starts it.
#   scripts/run.sh [arguments for the program]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The build folder of scripts/test.sh: one configuration and one compiler cache serve both.
build_dir="$root/build/release"

# Said before a build that would be for nothing; the program says the same.
if [[ -z "${DISPLAY:-}" ]]; then
  echo "Talvoro needs an X11 graphical session, and DISPLAY is not set." >&2
  echo "Run this from a desktop session (under Wayland, one with Xwayland)." >&2
  exit 1
fi

# Setup ends at once when nothing changed since it last ended well.
"$root/scripts/setup.sh"

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Only the program and what it is made of; ninja rebuilds what changed, ccache the rest.
cmake --build "$build_dir" --parallel "$(nproc)" --target talvoro

exec "$build_dir/Sources/TalvoroApp/talvoro" "$@"
