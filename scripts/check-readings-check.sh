#!/usr/bin/env bash
# Checks scripts/readings-check.sh on fixed records, without building or reading anything: each
# kind of fault is printed under its heading (a number heard that was never written, written
# numbers heard as one, one heard as several, a written number not heard), in each language,
# and no right reading is, among them one of each reading that is no plain value (a year in
# pairs, a date's month name, a fraction's denominator word, a clock time, digits said one by
# one, an ordinal, a decimal, a percent, a range, Japanese counters with their sound changes);
# the counts per language and route are printed, the same text on every run, and a record that
# is not one stops the check.
#   scripts/check-readings-check.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The faults: each a line the check must print, under the heading of its kind.
faults=(
  french French 'Le plan de relance est voté.' 'cinquantième plan de relance est voté.'
  english Corvina 'Final score: Packers 40-3.' 'Final score: Packers forty-three.'
  mandarin Mandarin '比分30-4。' '比分三十四。'
  spanish Spanish 'Ganó 20-3 el domingo.' 'Ganó veintitrés el domingo.'
  english Corvina 'The room holds 1,000 people.' 'The room holds one, zero zero zero people.'
  japanese Japanese '切符は1,200円です。' '切符はいち にひゃくえんです。'
  spanish Spanish 'La entrada cuesta 12 €.' 'La entrada cuesta euros.'
  english LuxTTS 'Call 555-1234 now.' 'Call five five five, one two three now.'
)
# Right readings, which the check must not print.
right=(
  english Corvina 'She was born in 1999.' 'She was born in nineteen ninety nine.'
  english Corvina 'The shop opened on 2024-05-06.' 'The shop opened on May sixth, twenty twenty four.'
  english Corvina 'Stir in 3/4 cup and 1 1/2 cups.' 'Stir in three quarters cup and one and a half cups.'
  english Corvina 'The train leaves at 10:05, the bus at 9:30.' 'The train leaves at ten oh five, the bus at half past nine.'
  english Corvina 'Call 555-1234 now.' 'Call five five five, one two three four now.'
  english Corvina 'They scored in the 21st minute.' 'They scored in the twenty first minute.'
  english Corvina 'Pi is 3.14, up 2.5% from 20-30.' 'Pi is three point one four, up two point five percent from twenty to thirty.'
  english Corvina 'Henry VIII had 6 wives and $1.2 billion.' 'Henry the eighth had six wives and one point two billion dollars.'
  english LuxTTS 'It holds 4096 bytes.' 'It holds  four thousand, ninety-six  bytes.'
  spanish Spanish 'Nació en 1990.' 'Nació en mil novecientos noventa.'
  spanish Spanish 'La boda es el 05/06/2024.' 'La boda es el cinco de junio de dos mil veinticuatro.'
  spanish Spanish 'Gastó 1/15 del sueldo y ¾ de la tarta.' 'Gastó un quinceavo del sueldo y tres cuartos de la tarta.'
  spanish Spanish 'El tren sale a las 10:30.' 'El tren sale a las diez y media.'
  spanish Spanish 'Llama al 112.' 'Llama al uno uno dos.'
  spanish Spanish 'Vive en el 3.º piso.' 'Vive en el tercer piso.'
  spanish Spanish 'La cuenta fue de 45,80 €, un 2,5% más.' 'La cuenta fue de cuarenta y cinco euros con ochenta céntimos, un dos coma cinco por ciento más.'
  french French 'Rendez-vous le 12/11 à 9 h.' 'Rendez-vous le douze novembre à neuf heures.'
  french French 'Il reste ¾ du gâteau et 7/30 des voix.' 'Il reste trois quarts du gâteau et sept trentièmes des voix.'
  french French 'Le train part à 10:05, le bus à 9h30.' 'Le train part à dix heures cinq, le bus à neuf heures et demie.'
  french French 'Appelez le 01 23 45 67 89.' 'Appelez le zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf.'
  french French "J'habite au 21e étage depuis 1997." "J'habite au vingt et unième étage depuis mille neuf cent quatre-vingt-dix-sept."
  french French 'Le manteau est à 50% de réduction.' 'Le manteau est à cinquante pour cent de réduction.'
  mandarin Mandarin '他98年大学毕业。' '他九八年大学毕业。'
  mandarin Mandarin '会议定于2024-05-06举行。' '会议定于二零二四年五月六日举行。'
  mandarin Mandarin '剩下¾的蛋糕。' '剩下四分之三的蛋糕。'
  mandarin Mandarin '火车10:05出发，9:30到。' '火车十点零五分出发,九点半到。'
  mandarin Mandarin '请拨打110。' '请拨打幺幺零。'
  mandarin Mandarin '他排在第2名，利率是3.5%。' '他排在第二名,利率是百分之三点五。'
  japanese Japanese '締め切りは2024-05-06です。' '締め切りはにせんにじゅうよねんごがつむいかです。'
  japanese Japanese 'ケーキが¾残っています。' 'ケーキがよんぶんのさん残っています。'
  japanese Japanese '電車は10:05に出ます。' '電車はじゅうじごふんに出ます。'
  japanese Japanese '電話番号は03-12345678です。' '電話番号はゼロさんのいちにさんよんごろくななはちです。'
  japanese Japanese '9月1日に3本と300人分、8000円。' 'くがつついたちにさんぼんとさんびゃくにんぶん、はっせんえん。'
  japanese Japanese '1分と1億2000万人。' 'いっぷんといちおく にせんまんにん。'
)

printf '%s\t%s\t%s\t%s\n' "${faults[@]}" "${right[@]}" >"$work/records"
if ! "$root/scripts/readings-check.sh" --records "$work/records" >"$work/printed" \
     2>"$work/printed.log"; then
  fail "the check of fixed records stopped: $(cat "$work/printed.log")"
fi

# The lines printed, each as its heading and text, in the order of the kinds, then of language
# and text.
awk '/^[A-Z].*:$/ { heading = $0 } /^  text:/ { sub(/^  text: +/, ""); print heading " " $0 }' \
  "$work/printed" >"$work/lines"
expected="A number heard that was never written: Le plan de relance est voté.
Written numbers heard as one: Final score: Packers 40-3.
Written numbers heard as one: 比分30-4。
Written numbers heard as one: Ganó 20-3 el domingo.
A written number heard as several: Call 555-1234 now.
A written number heard as several: The room holds 1,000 people.
A written number heard as several: 切符は1,200円です。
A written number that is not heard: La entrada cuesta 12 €."
if ! diff -u <(printf '%s\n' "$expected") "$work/lines" >"$work/diff"; then
  fail "the lines printed"
  sed 's/^/  /' "$work/diff" >&2
fi

# A fault names the numbers written and heard.
grep -qxF "  fault:   written 40, 3, heard as 43" "$work/printed" ||
  fail "the fault of a score heard as one number does not name both"
grep -qxF "  fault:   heard 50, never written" "$work/printed" ||
  fail "the fault of a word heard as a number does not name it"

# The counts per language and route.
grep -qE "^  english +LuxTTS +2 read +1 printed \(0, 0, 1, 0\)$" "$work/printed" ||
  fail "the counts of a route"
grep -qxF "  8 lines printed in all" "$work/printed" || fail "the count of lines printed"

# Two runs print the same text.
"$root/scripts/readings-check.sh" --records "$work/records" >"$work/again"
cmp -s "$work/printed" "$work/again" || fail "a second run printed other text"

# A record that is not language, route, text and reading stops the check.
printf 'english\tCorvina\tonly a text\n' >"$work/broken"
if "$root/scripts/readings-check.sh" --records "$work/broken" >/dev/null 2>&1; then
  fail "a broken record was checked"
fi

if ((failures > 0)); then
  echo "$failures readings check checks failed" >&2
  exit 1
fi
echo "readings check checks passed"
