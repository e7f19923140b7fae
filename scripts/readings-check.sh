#!/usr/bin/env bash
# Hears every number back: builds the program that reads text through every language front end
# (Tests/FrontEndReadings) against a commit's number readers and front ends, reads the everyday
# lines and the body of real text that scripts/readings-diff.sh reads, turns the number words of
# each reading back into the values they say and prints each line where the values heard are
# not the values written (scripts/readings/hearing): a number heard that was never written,
# written numbers heard as one or one heard as several, a written number not heard. Then the
# lines read and printed per language and route.
#   scripts/readings-check.sh [COMMIT]
# COMMIT's readers are checked, the working tree's when it is left out; the commit is laid out
# and built as scripts/readings-diff.sh does (scripts/readings/readers.sh), and READINGS_JOBS
# sets the compilations run at once (2 by default).
#   scripts/readings-check.sh --records RECORDS
# checks FrontEndReadings' records in the file RECORDS, read already.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LC_ALL=C

usage() {
  echo "usage: $0 [COMMIT]" >&2
  echo "       $0 --records RECORDS" >&2
  exit 2
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/scripts/readings/readers.sh"

if [[ "${1:-}" == --records ]]; then
  (($# == 2)) || usage
  python3 -B "$readings/hearing" "$2" "$2"
  exit 0
fi
(($# <= 1)) || usage

if (($# == 1)); then
  label="$(commit "$1")"
  tree="$(tree_of "$label")"
else
  label="the working tree"
  tree="$root"
fi
lines_of "$tree" >"$work/lines"
program="$(build "$tree" "$label")"
read_lines "$program" "$label" "$work/lines" "$work/records"
python3 -B "$readings/hearing" "$label" "$work/records"
