# The steps scripts/readings-diff.sh and scripts/readings-check.sh share, sourced by both: lay a
# commit's sources out once, build the reading program (Tests/FrontEndReadings of this checkout)
# against a tree's number readers and front ends, gather the lines to read, and read them.
# The sourcing script sets root (this checkout), work (a temporary folder it removes) and
# LC_ALL=C first; READINGS_JOBS sets the compilations run at once (2 by default).

readings="$root/scripts/readings"
dependencies_dir="${TALVORO_DEPENDENCIES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/talvoro}"
trees_dir="$dependencies_dir/readings/trees"
everyday_test="Tests/SonavexTests/TTS/FrontEnd/EverydayNumberTextTests.cpp"
jobs="${READINGS_JOBS:-2}"

# The build folders of this checkout's reading program: one name for this checkout within every
# tree, at the same depth in each, so that ccache finds the same sources at the same relative
# paths from every tree's build.
checkout_key="$(printf '%s' "$root" | sha256sum | cut -c1-12)"

# commit NAME: the commit NAME names, or the script stops.
commit() {
  git -C "$root" rev-parse --verify --quiet "$1^{commit}" ||
    { echo "$1 names no commit of $root" >&2; exit 2; }
}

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

# build TREE LABEL [PROGRAM]: the reading program (or PROGRAM, a target of
# scripts/readings/CMakeLists.txt) built against the tree's readers, in the tree's
# build/readings/<checkout>.
# The sources compiled are those the linker asks for: each link that finds names undefined adds
# the sources that define them (scripts/readings/definers.py) and links again. The list is kept
# beside the build; a tree built for the first time starts from the lists of the trees built
# before it, as a nearby commit needs nearly the same sources.
build() {
  local tree="$1" label="$2" program="${3:-FrontEndReadings}"
  local folder="$1/build/readings/$checkout_key"
  local list="$folder/sources.txt"
  echo "Building the readers at $label in $folder" >&2
  mkdir -p "$folder"
  locked "$folder.lock"
  if [[ ! -f "$list" ]]; then
    cat "$trees_dir"/*/build/readings/*/sources.txt "$root"/build/readings/*/sources.txt 2>/dev/null |
      sort -u >"$list" || true
  fi
  # Only the sources the tree has: one renamed or removed since the list was made is dropped, and
  # the link asks for the source that now defines what it held.
  while read -r source; do
    [[ ! -f "$tree/Sources/$source" ]] || echo "$source"
  done <"$list" >"$list.kept"
  mv "$list.kept" "$list"
  if ! cmake -S "$readings" -B "$folder" -G Ninja "-DTALVORO_READERS_ROOT=$tree" \
         "-DTALVORO_READERS_SOURCES=$list" >"$work/build.log" 2>&1; then
    echo "Could not configure the build of the readers at $label:" >&2
    tail -n 20 "$work/build.log" | sed 's/^/  /' >&2
    exit 1
  fi
  until cmake --build "$folder" --parallel "$jobs" --target "$program" >"$work/build.log" 2>&1; do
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
  echo "$folder/$program"
}

# lines_of TREE...: the lines to read, FrontEndReadings' input: the everyday lines of each tree
# and the real text (scripts/readings/corpus.sh), each once, sorted.
lines_of() {
  local corpus tree language
  corpus="$("$readings/corpus.sh")"
  {
    for tree in "$@"; do
      if [[ -f "$tree/$everyday_test" ]]; then
        python3 "$readings/everyday-lines.py" "$tree/$everyday_test"
      fi
    done
    for language in english spanish french mandarin japanese; do
      sed -e 's/\\/\\\\/g' -e "s/^/$language\t/" "$corpus/$language.txt"
    done
  } | sort -u
}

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
