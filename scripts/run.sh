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

# The whole setup takes seconds: it runs only when what it left last has changed, as the stamp
# it writes tells (its own hash and its packages' versions, read back here in one query).
setup_is_current() {
  local stamp="$root/build/setup.stamp"
  [[ -f "$stamp" ]] || return 1
  local packages
  packages="$(tail -n +2 "$stamp" | cut -d' ' -f1)"
  [[ "$(cat "$stamp")" == "setup $(sha256sum "$root/scripts/setup.sh" | cut -d' ' -f1)"$'\n'"$(
    dpkg-query -W -f='${Package} ${Version}\n' $packages 2>/dev/null)" ]]
}
if ! setup_is_current; then
  "$root/scripts/setup.sh"
fi

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Only the program and what it is made of; ninja rebuilds what changed, ccache the rest.
cmake --build "$build_dir" --parallel "$(nproc)" --target talvoro

exec "$build_dir/Sources/TalvoroApp/talvoro" "$@"
