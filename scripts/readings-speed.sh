#!/usr/bin/env bash
# Times the number readers of two commits on real lines one per call, as the front ends call
# them: builds scripts/readings/ReaderLineTimes.cpp against each commit's readers (as the readings
# diff builds its reading program, scripts/readings/readers.sh), then runs the two builds
# alternately, ROUNDS times each (9 by default), and prints per reader and kind of line (numbers,
# prose: bench/RealLines.h) the nanoseconds per line of each at the median of the rounds, and
# HEAD's over BASE's, each round's ratio, at the median with the smallest and largest. With
# COUNT_INSTRUCTIONS=1, callgrind counts too the instructions per line of the shared English and
# Spanish readers at each commit, the steady figure on a machine whose speed drifts.
#   scripts/readings-speed.sh BASE [HEAD]
# HEAD is the working tree when left out. READINGS_JOBS sets the compilations run at once.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LC_ALL=C

if (($# < 1 || $# > 2)); then
  echo "usage: $0 BASE [HEAD]" >&2
  exit 2
fi
rounds="${ROUNDS:-9}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/scripts/readings/readers.sh"

base="$(commit "$1")"
base_program="$(build "$(tree_of "$base")" "$base" ReaderLineTimes)"
if (($# == 2)); then
  head="$(commit "$2")"
  head_label="$head"
  head_program="$(build "$(tree_of "$head")" "$head" ReaderLineTimes)"
else
  head_label="the working tree"
  head_program="$(build "$root" "$head_label" ReaderLineTimes)"
fi
corpus="$("$readings/corpus.sh")"

# Each round runs both, the one that runs first taking turns.
echo "Timing the readers at $base (base) and $head_label (head), $rounds rounds" >&2
for ((round = 0; round < rounds; ++round)); do
  if ((round % 2 == 0)); then order=(base head); else order=(head base); fi
  for side in "${order[@]}"; do
    program="${side}_program"
    "${!program}" "$corpus" | sed "s/^/$side\t$round\t/" >>"$work/times"
  done
done

if [[ "${COUNT_INSTRUCTIONS:-0}" == 1 ]]; then
  for reader in shared-english spanish; do
    for kind in numbers prose; do
      for side in base head; do
        program="${side}_program"
        valgrind --tool=callgrind --toggle-collect='*countedReading*' \
          --callgrind-out-file="$work/callgrind.out" "${!program}" "$corpus" "$reader" "$kind" \
          >"$work/lines" 2>"$work/valgrind.log"
        printf '%s\t%s\t%s\t%s\t%s\n' "$side" "$reader" "$kind" \
          "$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$work/callgrind.out")" \
          "$(cut -d' ' -f1 "$work/lines")" >>"$work/instructions"
      done
    done
  done
fi

python3 - "$work/times" "$work/instructions" "$base" "$head_label" <<'EOF'
import collections, statistics, sys

times, instructions, base, head = sys.argv[1:]
# (reader, kind) -> round -> side -> nanoseconds per line
table = collections.defaultdict(lambda: collections.defaultdict(dict))
for line in open(times):
    side, round_, reader, kind, nanoseconds = line.split("\t")
    table[reader, kind][round_][side] = float(nanoseconds)
print(f"Nanoseconds per line, one line per call: base {base}, head {head}")
print(f"{'reader':16} {'lines':8} {'base':>8} {'head':>8}   head/base median (min-max)")
for (reader, kind), rounds in table.items():
    ratios = [sides["head"] / sides["base"] for sides in rounds.values()]
    base_time = statistics.median(sides["base"] for sides in rounds.values())
    head_time = statistics.median(sides["head"] for sides in rounds.values())
    print(f"{reader:16} {kind:8} {base_time:8.0f} {head_time:8.0f}   "
          f"{statistics.median(ratios):.3f} ({min(ratios):.3f}-{max(ratios):.3f})")
try:
    counted = collections.defaultdict(dict)
    for line in open(instructions):
        side, reader, kind, total, lines = line.split("\t")
        counted[reader, kind][side] = int(total) / int(lines)
except FileNotFoundError:
    sys.exit(0)
print()
print("Instructions per line (callgrind)")
print(f"{'reader':16} {'lines':8} {'base':>8} {'head':>8}   head/base   head-base")
for (reader, kind), sides in counted.items():
    print(f"{reader:16} {kind:8} {sides['base']:8.0f} {sides['head']:8.0f}   "
          f"{sides['head'] / sides['base']:9.3f}   {sides['head'] - sides['base']:+9.0f}")
EOF
