#!/usr/bin/env bash
# Prints what a build cost, read from ninja's log: the slowest compile steps, the compile
# time per module, and how the test sources compare with the engine's.
#   scripts/build-cost.sh [build folder] [number of slowest steps]
# The figures are the wall time of each step; for a build that kept every core busy with
# one step each, that is the step's processor time. Only the newest run of each output is
# counted, so read the log of a cold build for whole-build figures.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build/release}"
slowest="${2:-15}"
log="$build_dir/.ninja_log"
if [[ ! -f "$log" ]]; then
  echo "no ninja log at $log: build there first" >&2
  exit 1
fi

awk -v slowest="$slowest" '
  # Each line: start and end in milliseconds, modification time, output, command hash.
  # A later line for the same output replaces the earlier one.
  !/^#/ && $4 ~ /\.(o|gch)$/ { duration[$4] = ($2 - $1) / 1000 }

  function moduleOf(output,   parts) {
    if (match(output, /CMakeFiles\/[^\/]+\.dir\//)) {
      return substr(output, RSTART + 11, RLENGTH - 16)
    }
    return "other"
  }
  function median(values, count,   sorted, i, j, swap) {
    for (i = 1; i <= count; i++) sorted[i] = values[i]
    for (i = 2; i <= count; i++) {
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
        swap = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = swap
      }
    }
    if (count == 0) return 0
    return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
  }

  END {
    total = 0
    for (output in duration) {
      module = moduleOf(output)
      seconds[module] += duration[output]
      steps[module]++
      total += duration[output]
      if (module == "Sonavex") engine[++engineCount] = duration[output]
      if (module ~ /Tests$/ && duration[output] > slowestTest) {
        slowestTest = duration[output]
        slowestTestName = output
      }
    }

    printf "Compile time per module (s)\n"
    command = "sort -k2 -n -r"
    for (module in seconds) {
      printf "  %-24s %8.1f  %4d steps  %6.1f mean\n", module, seconds[module], steps[module],
             seconds[module] / steps[module] | command
    }
    close(command)
    printf "  %-24s %8.1f\n\n", "all", total

    printf "Slowest %d compile steps (s)\n", slowest
    command = "sort -n -r | head -n " slowest
    for (output in duration) printf "  %8.2f  %s\n", duration[output], output | command
    close(command)

    engineMedian = median(engine, engineCount)
    if (engineMedian > 0) {
      printf "\nEngine source median: %.2f s; slowest test source: %.2f s (%.1f times)\n",
             engineMedian, slowestTest, slowestTest / engineMedian
      printf "  %s\n", slowestTestName
    }
  }
' "$log"
