#!/usr/bin/env bash
# Installs a build into a folder of its own, as `cmake --install <build> --prefix ~/.local`
# does for the user, and checks what the desktop needs of it: the program behind the link in
# bin/, its acknowledgements and the model runtime's library beside it, a run path that finds
# the library there and nowhere else, the desktop entry that starts that link, and the icon.
# Then it starts the program as the desktop entry names it, with an environment of nothing but
# a home and the system's path, and no display: it must get as far as its own refusal to run
# without a graphical session, which no missing library lets it reach.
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
library="$(dirname "$program")/libonnxruntime.so.1"
[[ -f "$library" ]] || fail "no model runtime library beside the program"

# Started as the desktop's launcher starts it, on a machine that set nothing up for it.
program_started="$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry")"
home="$prefix/home"
mkdir "$home"
started=0
output="$(env -i HOME="$home" PATH=/usr/bin:/bin "$program_started" 2>&1)" || started=$?
if ((started != 1)) || [[ "$output" != *"needs an X11 graphical session"* ]]; then
  fail "the installed program, started without a display, ended with status $started" \
       "instead of refusing for want of a graphical session:"$'\n'"$output"
fi
# It needs nothing of the build folder or of setup's cache folder: its run path names only its
# own folder, and the loader finds every library it needs.
run_path="$(readelf -d "$program" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')"
[[ "$run_path" == '$ORIGIN' ]] ||
  fail "the program's run path is \"$run_path\", not only its own folder (\$ORIGIN)"
# ldd is given the program itself: on a link it would take the link's folder for $ORIGIN.
libraries="$(env -i PATH=/usr/bin:/bin ldd "$program")"
! grep -F "not found" <<<"$libraries" || fail "the installed program lacks libraries"
grep -qF "libonnxruntime.so.1 => $library " <<<"$libraries" ||
  fail "the installed program loads the model runtime from elsewhere:"$'\n'"$libraries"
echo "install step: the program, its library, its desktop entry and its icon are in place," \
     "and the installed program starts"
