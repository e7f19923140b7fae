#!/usr/bin/env bash
# Installs a build into a folder of its own, as `cmake --install <build> --prefix ~/.local`
# does for the user, and checks what the desktop needs of it: the program behind the link in
# bin/, its acknowledgements beside it, the desktop entry that starts that link, and the icon.
#   scripts/check-install.sh <build folder>
set -euo pipefail

build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "install step: $*" >&2
  exit 1
}
[[ -L "$prefix/bin/talvoro" && -x "$prefix/bin/talvoro" ]] || fail "no program linked in bin/"
program="$(readlink -f "$prefix/bin/talvoro")"
[[ -f "$(dirname "$program")/Acknowledgements.txt" ]] || fail "no acknowledgements beside it"
entry="$prefix/share/applications/com.ostrelbimna.talvoro.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
grep -qx "Exec=\"$prefix/bin/talvoro\"" "$entry" || fail "the desktop entry starts something else"
grep -qx "Icon=com.ostrelbimna.talvoro" "$entry" || fail "the desktop entry names no icon"
[[ -f "$prefix/share/icons/hicolor/scalable/apps/com.ostrelbimna.talvoro.svg" ]] ||
  fail "no icon"
echo "install step: the program, its desktop entry and its icon are in place"
