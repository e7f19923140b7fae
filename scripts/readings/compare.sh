#!/usr/bin/env bash
# Prints what changed between two runs of FrontEndReadings over the same lines: each changed
# reading as a block (the language and the routes that read the line alike, the text, the
# reading before and after, and the words that changed), sorted, then a table of the lines read
# and changed per language and route. Prints the same text for the same two runs.
#   scripts/readings/compare.sh BEFORE AFTER
# BEFORE and AFTER hold FrontEndReadings' records, written for the same lines in the same order.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BEFORE AFTER" >&2
  exit 2
fi
export LC_ALL=C
counts="$(mktemp)"
trap 'rm -f "$counts"' EXIT

# The records side by side: every changed one as "language, text, before, after, route", and
# the count of records and changes per language and route into the counts file.
awk -F'\t' -v before="$1" -v after="$2" -v counts="$counts" '
  BEGIN {
    while ((status = getline old < before) > 0) {
      records++
      if ((getline new < after) <= 0) {
        fail("the second run has fewer records than the first")
      }
      split(old, o, "\t")
      split(new, n, "\t")
      if (o[1] != n[1] || o[2] != n[2] || o[3] != n[3]) {
        fail("the two runs read different lines at record " records)
      }
      key = o[1] "\t" o[2]
      read[key]++
      if (o[4] != n[4]) {
        changed[key]++
        print o[1] "\t" o[3] "\t" o[4] "\t" n[4] "\t" o[2]
      } else {
        changed[key] += 0
      }
    }
    if (status < 0) fail("cannot read " before)
    if ((getline new < after) > 0) fail("the second run has more records than the first")
    for (key in read) print key "\t" read[key] "\t" changed[key] > counts
  }
  function fail(message) {
    print "compare: " message > "/dev/stderr"
    exit 1
  }' |
  sort |
  awk -F'\t' '
    # A reading as shown: a reader that threw is named so.
    function shown(reading) {
      return substr(reading, 1, 2) == "\\!" ? "(error: " substr(reading, 3) ")" : reading
    }
    function continuation(text, at,   byte) {
      byte = substr(text, at, 1)
      return byte >= "\200" && byte < "\300"
    }
    # The part of BEFORE and AFTER between their common start and end, widened to whole words
    # where a blank is near, else to whole characters.
    function change(before, after,   start, end, limit, i, j) {
      limit = length(before) < length(after) ? length(before) : length(after)
      for (start = 0; start < limit && substr(before, start + 1, 1) == substr(after, start + 1, 1); start++) {}
      for (end = 0; end < limit - start &&
           substr(before, length(before) - end, 1) == substr(after, length(after) - end, 1); end++) {}
      for (i = start; i > 0 && start - i < 40 && substr(before, i, 1) != " "; i--) {}
      if (i > 0 && substr(before, i, 1) != " ") {
        for (i = start; i > 0 && continuation(before, i + 1); i--) {}
      }
      for (j = end; j > 0 && end - j < 40 && substr(before, length(before) - j + 1, 1) != " "; j--) {}
      if (j > 0 && substr(before, length(before) - j + 1, 1) != " ") {
        for (j = end; j > 0 && continuation(before, length(before) - j + 1); j--) {}
      }
      if (i == 0 && j == 0) return ""
      return substr(before, i + 1, length(before) - i - j) " → " \
             substr(after, i + 1, length(after) - i - j)
    }
    function flush(   difference) {
      if (group == "") return
      split(group, g, "\t")
      print g[1] ": " routes
      print "  text:   " g[2]
      print "  before: " shown(g[3])
      print "  after:  " shown(g[4])
      difference = change(g[3], g[4])
      if (difference != "") print "  change: " difference
      print ""
    }
    {
      line = $1 "\t" $2 "\t" $3 "\t" $4
      if (line == group) {
        routes = routes ", " $5
      } else {
        flush()
        group = line
        routes = $5
      }
    }
    END { flush() }'

echo "Lines read and readings changed, by language and route:"
sort "$counts" | awk -F'\t' '
  { printf "  %-10s %-16s %8d read %6d changed\n", $1, $2, $3, $4; total += $4 }
  END { printf "  %d changed readings in all\n", total }'
