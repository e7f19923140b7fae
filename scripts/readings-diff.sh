#!/usr/bin/env bash
# Shows the readings of numbers that moved between two commits: builds the program that reads
# text through every language front end (Tests/FrontEndReadings) against the number readers and
# front ends of each commit alone, reads the project's everyday lines and a body of real text in
# the five languages through both, and prints each line whose reading changed, then the lines
# read and changed per language and route (scripts/readings/compare.sh).
#   scripts/readings-diff.sh BASE [HEAD]
# BASE and HEAD name commits; HEAD is the working tree when left out. A commit is laid out once
# under the cache folder setup uses (TALVORO_DEPENDENCIES_DIR, by default ~/.cache/talvoro), in
# readings/trees/<commit>, and built in its build/readings/<checkout>, the working tree in
# build/readings/<checkout> (<checkout> names the checkout this script runs from, whose reading
# program is built): kept, so that a second run rebuilds only what changed, and through ccache,
# so that a nearby commit finds what another compiled. A lock keeps two runs from laying out or
# building the same folder at once. The real text is fetched once (scripts/readings/corpus.sh).
# READINGS_JOBS sets the compilations run at once (2 by default).
#   scripts/readings-diff.sh --programs BEFORE AFTER LINES
# reads the file LINES (FrontEndReadings' input) through two programs built already and prints
# what changed, as above.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readings="$root/scripts/readings"
dependencies_dir="${TALVORO_DEPENDENCIES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/talvoro}"
trees_dir="$dependencies_dir/readings/trees"
everyday_test="Tests/SonavexTests/TTS/FrontEnd/EverydayNumberTextTests.cpp"
jobs="${READINGS_JOBS:-2}"
export LC_ALL=C

usage() {
  echo "usage: $0 BASE [HEAD]" >&2
  echo "       $0 --programs BEFORE AFTER LINES" >&2
  exit 2
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# read_lines PROGRAM LABEL LINES OUTPUT: the program's records of the lines, or what stopped it.
read_lines() {
  local program="$1" label="$2" lines="$3" output="$4"
  local status=0
  "$program" <"$lines" >"$output" 2>"$output.log" || status=$?
  if ((status != 0)); then
    local finished
    finished="$(cut -f1,3 "$output" | uniq | wc -l)"
    echo "The readers at $label stopped (exit status $status) after $finished of" \
         "$(wc -l <"$lines") lines; the next line is:" >&2
    sed -n "$((finished + 1))p" "$lines" | sed 's/^/  /' >&2
    head -n 5 "$output.log" | sed 's/^/  /' >&2
    return 1
  fi
}

# compare_programs BEFORE AFTER LINES BEFORE-LABEL AFTER-LABEL
compare_programs() {
  read_lines "$1" "$4" "$3" "$work/before" &
  local before=$!
  read_lines "$2" "$5" "$3" "$work/after" &
  local after=$!
  local status=0
  wait "$before" || status=1
  wait "$after" || status=1
  ((status == 0)) || exit 1
  echo "Readings at $4 (before) and $5 (after) of $(wc -l <"$3") lines:"
  echo
  "$readings/compare.sh" "$work/before" "$work/after"
}

if [[ "${1:-}" == --programs ]]; then
  (($# == 4)) || usage
  compare_programs "$2" "$3" "$4" "$2" "$3"
  exit 0
fi
(($# == 1 || $# == 2)) || usage

commit() {
  git -C "$root" rev-parse --verify --quiet "$1^{commit}" ||
    { echo "$1 names no commit of $root" >&2; exit 2; }
}

# The build folders of this checkout's reading program: one name for this checkout within every
# tree, at the same depth in each, so that ccache finds the same sources at the same relative
# paths from every tree's build.
checkout_key="$(printf '%s' "$root" | sha256sum | cut -c1-12)"

# locked FILE: waits until no other run holds FILE's lock, then holds it until the shell exits.
locked() {
  local descriptor
  exec {descriptor}>"$1"
  flock "$descriptor"
}

# tree_of COMMIT: the folder that holds the commit's sources, laid out once.
tree_of() {
  local tree="$trees_dir/$1"
  mkdir -p "$trees_dir"
  locked "$tree.lock"
  if [[ ! -f "$tree/.complete" ]]; then
    echo "Laying out $1 in $tree" >&2
    rm -rf "$tree"
    local staging
    staging="$(mktemp -d "$trees_dir/.tree.XXXXXX")"
    git -C "$root" archive "$1" Sources cmake | tar -x -C "$staging"
    if git -C "$root" cat-file -e "$1:$everyday_test" 2>/dev/null; then
      mkdir -p "$staging/${everyday_test%/*}"
      git -C "$root" show "$1:$everyday_test" >"$staging/$everyday_test"
    fi
    touch "$staging/.complete"
    mv "$staging" "$tree"
  fi
  echo "$tree"
}

# build TREE LABEL: the reading program built against the tree's readers, in the tree's
# build/readings/<checkout>.
# The sources compiled are those the linker asks for: each link that finds names undefined adds
# the sources that define them (scripts/readings/definers.py) and links again. The list is kept
# beside the build; a tree built for the first time starts from the lists of the trees built
# before it, as a nearby commit needs nearly the same sources.
build() {
  local tree="$1" label="$2" folder="$1/build/readings/$checkout_key"
  local list="$folder/sources.txt"
  echo "Building the readers at $label in $folder" >&2
  mkdir -p "$folder"
  locked "$folder.lock"
  if [[ ! -f "$list" ]]; then
    cat "$trees_dir"/*/build/readings/*/sources.txt "$root"/build/readings/*/sources.txt 2>/dev/null |
      sort -u >"$list.seed" || true
    while read -r source; do
      [[ ! -f "$tree/Sources/$source" ]] || echo "$source"
    done <"$list.seed" >"$list"
    rm -f "$list.seed"
  fi
  if ! cmake -S "$readings" -B "$folder" -G Ninja "-DTALVORO_READERS_ROOT=$tree" \
         "-DTALVORO_READERS_SOURCES=$list" >"$work/build.log" 2>&1; then
    echo "Could not configure the build of the readers at $label:" >&2
    tail -n 20 "$work/build.log" | sed 's/^/  /' >&2
    exit 1
  fi
  until cmake --build "$folder" --parallel "$jobs" >"$work/build.log" 2>&1; do
    if ! grep -q "undefined reference to" "$work/build.log" ||
       ! python3 "$readings/definers.py" "$tree" <"$work/build.log" >"$work/definers" ||
       [[ -z "$(comm -13 "$list" <(sort -u "$work/definers"))" ]]; then
      echo "Could not build the readers at $label:" >&2
      grep -h -E -m 20 'error|undefined' "$work/build.log" |
        sed 's/^/  /' >&2
      exit 1
    fi
    sort -u "$list" "$work/definers" -o "$list"
    echo "  compiling $(wc -l <"$list") sources of $label" >&2
  done
  echo "$folder/FrontEndReadings"
}

base="$(commit "$1")"
base_tree="$(tree_of "$base")"
if (($# == 2)); then
  head="$(commit "$2")"
  head_tree="$(tree_of "$head")"
  head_label="$head"
else
  head_tree="$root"
  head_label="the working tree"
fi
corpus="$("$readings/corpus.sh")"
base_program="$(build "$base_tree" "$base")"
head_program="$(build "$head_tree" "$head_label")"

# The lines: the everyday lines of both commits, and the real text; each once.
{
  for tree in "$base_tree" "$head_tree"; do
    if [[ -f "$tree/$everyday_test" ]]; then
      python3 "$readings/everyday-lines.py" "$tree/$everyday_test"
    fi
  done
  for language in english spanish french mandarin japanese; do
    sed -e 's/\\/\\\\/g' -e "s/^/$language\t/" "$corpus/$language.txt"
  done
} | sort -u >"$work/lines"

compare_programs "$base_program" "$head_program" "$work/lines" "$base" "$head_label"
