#!/usr/bin/env bash
# Checks scripts/readings-diff.sh without fetching or building anything: a few lines read through
# the reading program this checkout built and through a stand-in that reads one line otherwise
# print that line's change and no other, the same text on every run, nothing for two runs that
# agree, and the line a crashing reader stopped at; the program reads and writes its escaped
# fields whole; the everyday lines come out of the test that holds them as the test reads them;
# and the sources named as definers are those that define, not those that call.
#   scripts/check-readings-diff.sh FrontEndReadings
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 FrontEndReadings" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# expect_output NAME FILE EXPECTED: FILE holds EXPECTED exactly.
expect_output() {
  if ! diff -u <(printf '%s\n' "$3") "$2" >"$work/diff"; then
    fail "$1"
    sed 's/^/  /' "$work/diff" >&2
  fi
}

tab=$'\t'
printf '%s\t%s\n' \
  english 'Tickets cost $12 each.' \
  english 'The jacket is 50% off today.' \
  spanish 'La entrada cuesta 12 €.' \
  french 'Le billet coûte 12 €.' \
  mandarin '门票12元。' \
  japanese '切符は12円です。' >"$work/lines"
changed_line='Tickets cost $12 each.'

# The stand-in reads every line as the program does but one, on one route.
cat >"$work/stand-in" <<EOF
#!/usr/bin/env bash
"$program" | awk -F'\t' -v OFS='\t' '\$2 == "Corvina" && \$3 == "$changed_line" { \$4 = "a stand-in reading" } 1'
EOF
chmod +x "$work/stand-in"

# A changed reading is printed, with the reading before and after it; no other line is.
"$root/scripts/readings-diff.sh" --programs "$program" "$work/stand-in" "$work/lines" \
  >"$work/changed" 2>"$work/changed.log" || fail "the diff of a stand-in stopped: $(cat "$work/changed.log")"
before="$(printf 'english\t%s\n' "$changed_line" | "$program" | awk -F'\t' '$2 == "Corvina" { print $4 }')"
expect_output "one changed reading" "$work/changed" "Readings at $program (before) and $work/stand-in (after) of 6 lines:

english: Corvina
  text:   $changed_line
  before: $before
  after:  a stand-in reading

Lines read and readings changed, by language and route:
  english    Corvina                 2 read      1 changed
  english    Kokoro English          2 read      0 changed
  english    LuxTTS                  2 read      0 changed
  english    StyleTTS2               2 read      0 changed
  french     French                  1 read      0 changed
  japanese   Japanese                1 read      0 changed
  mandarin   Mandarin                1 read      0 changed
  spanish    Spanish                 1 read      0 changed
  1 changed readings in all"

# Two runs of the same pair print the same text.
"$root/scripts/readings-diff.sh" --programs "$program" "$work/stand-in" "$work/lines" >"$work/again"
cmp -s "$work/changed" "$work/again" || fail "a second run printed other text"

# Two runs that agree print no reading.
"$root/scripts/readings-diff.sh" --programs "$program" "$program" "$work/lines" >"$work/same"
if grep -q "^  text:" "$work/same" || ! grep -q "^  0 changed readings in all$" "$work/same"; then
  fail "two runs that agree printed a change"
  sed 's/^/  /' "$work/same" >&2
fi

# Words that changed within a longer reading are named; one reading that changed whole is not.
printf '%s\t%s\t%s\t%s\n' english LuxTTS 'one two three' 'one two three' \
                          english LuxTTS 'more words' 'more words' >"$work/before"
printf '%s\t%s\t%s\t%s\n' english LuxTTS 'one two three' 'one 2 three' \
                          english LuxTTS 'more words' 'fewer' >"$work/after"
"$root/scripts/readings/compare.sh" "$work/before" "$work/after" | grep -E "^  change:" \
  >"$work/changes" || true
expect_output "the words that changed" "$work/changes" '  change: two → 2'

# A reader that stops names the line it stopped at, and the diff fails.
cat >"$work/crashing" <<EOF
#!/usr/bin/env bash
head -n 2 | "$program"
exit 134
EOF
chmod +x "$work/crashing"
if "$root/scripts/readings-diff.sh" --programs "$program" "$work/crashing" "$work/lines" \
     >"$work/crash" 2>"$work/crash.log"; then
  fail "the diff of a reader that crashed succeeded"
elif ! grep -q "stopped (exit status 134) after 2 of 6 lines" "$work/crash.log" ||
     ! grep -qF "  spanish${tab}La entrada cuesta 12 €." "$work/crash.log"; then
  fail "a crashed reader's line was not named"
  sed 's/^/  /' "$work/crash.log" >&2
fi

# Runs over different lines are not compared.
printf 'english\tLuxTTS\tone\tone\n' >"$work/one"
printf 'english\tLuxTTS\ttwo\ttwo\n' >"$work/two"
if "$root/scripts/readings/compare.sh" "$work/one" "$work/two" >/dev/null 2>"$work/mismatch"; then
  fail "runs over different lines were compared"
fi

# Escaped text reaches the readers whole and comes back escaped as it went in.
printf 'english\tA tab\\there, a backslash \\\\ and a break\\nhere.\n' | "$program" |
  cut -f3 | sort -u >"$work/escaped"
expect_output "escaped text read whole" "$work/escaped" 'A tab\there, a backslash \\ and a break\nhere.'
if printf 'klingon\tQapla 2\n' | "$program" >/dev/null 2>&1 ||
   printf 'english\tA \\q\n' | "$program" >/dev/null 2>&1; then
  fail "a line of no language or a broken escape was read"
fi

# The everyday lines come out of their test row by row, escapes decoded.
everyday="$root/Tests/SonavexTests/TTS/FrontEnd/EverydayNumberTextTests.cpp"
python3 "$root/scripts/readings/everyday-lines.py" "$everyday" >"$work/everyday"
rows="$(grep -c '^ *{Tongue::[a-z]*, "' "$everyday")"
(($(wc -l <"$work/everyday") == rows)) || fail "the everyday lines are not one per row of the test"
# "Was $\u03365\u03360\u0336, now $30.", the combining long stroke overlay in UTF-8.
grep -qF "$(printf 'english\tWas $\314\2665\314\2660\314\266, now $30.')" "$work/everyday" ||
  fail "an everyday line's escapes were not decoded"

# The definer of a member is the source that defines it, not one that calls it.
mkdir -p "$work/tree/Sources/Sonavex/A" "$work/tree/Sources/Platform/B"
printf 'namespace sonavex {\n\nstd::string Reader::read(std::string_view text) {\n    return {};\n}\n\n}\n' \
  >"$work/tree/Sources/Sonavex/A/Reader.cpp"
printf 'namespace sonavex {\n\nvoid use() {\n    Reader::read("x");\n}\n\n}\n' \
  >"$work/tree/Sources/Sonavex/A/User.cpp"
printf 'namespace platform::text {\n\nbool isBlank(char32_t scalar) {\n    return false;\n}\n\n}\n' \
  >"$work/tree/Sources/Platform/B/Blanks.cpp"
printf '%s\n' "x.cpp:(.text+0x1): undefined reference to \`sonavex::Reader::read[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >)'" \
              "x.cpp:(.text+0x9): undefined reference to \`platform::text::isBlank(char32_t)'" |
  python3 "$root/scripts/readings/definers.py" "$work/tree" >"$work/definers"
expect_output "the definers" "$work/definers" 'Platform/B/Blanks.cpp
Sonavex/A/Reader.cpp'

if ((failures > 0)); then
  echo "$failures readings diff checks failed" >&2
  exit 1
fi
echo "readings diff checks passed"
