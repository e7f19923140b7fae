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
# READINGS_JOBS sets the compilations run at once (2 by default). The steps it shares with
# scripts/readings-check.sh are in scripts/readings/readers.sh.
#   scripts/readings-diff.sh --programs BEFORE AFTER LINES
# reads the file LINES (FrontEndReadings' input) through two programs built already and prints
# what changed, as above.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LC_ALL=C

usage() {
  echo "usage: $0 BASE [HEAD]" >&2
  echo "       $0 --programs BEFORE AFTER LINES" >&2
  exit 2
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/scripts/readings/readers.sh"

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
lines_of "$base_tree" "$head_tree" >"$work/lines"
base_program="$(build "$base_tree" "$base")"
head_program="$(build "$head_tree" "$head_label")"

compare_programs "$base_program" "$head_program" "$work/lines" "$base" "$head_label"
