#!/usr/bin/env bash
# Holds every source under Sources/, bench/ and fuzz/ to one ONNX Runtime environment per
# process, made by Sources/Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.cpp after it has set
# ORT_DISABLE_TELEMETRY=1: an environment made anywhere else could come first and start the
# runtime's telemetry. Prints each line that makes one, with the file and line, and fails if
# there is one.
#   scripts/check-runtime-environment.sh [tree]
# checks the checkout, or the given tree.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${1:-$root}"

allowed="Sources/Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.cpp"

# What makes an environment: Ort::Env by value (a variable, a temporary, new, a smart pointer or
# an optional of one, a class built on it), the C API's CreateEnv calls, and the names that
# would let any of those be written without "Ort::" in front.
end='([^[:alnum:]_]|$)'
made='Ort::Env[[:space:]]*[({]|Ort::Env[[:space:]]+[[:alnum:]_]+[[:space:]]*([({;=]|$)'
made+="|<[[:space:]]*Ort::Env[[:space:]]*>|(public|private|protected)[[:space:]]+Ort::Env$end"
made+='|(^|[^[:alnum:]_])CreateEnv[[:alnum:]_]*[[:space:]]*\('
made+="|using[[:space:]]+namespace[[:space:]]+Ort$end|using[[:space:]]+Ort::Env$end"
made+="|namespace[[:space:]]+[[:alnum:]_]+[[:space:]]*=[[:space:]]*(::)?Ort$end"

folders=()
for folder in Sources bench fuzz; do
  [[ -d "$folder" ]] && folders+=("$folder")
done
((${#folders[@]} > 0)) || exit 0

found="$(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) ! -path "$allowed" \
           -print0 | sort -z |
         xargs -0 -r awk -v pattern="$made" '
           FNR == 1 { inComment = 0 }
           {
             text = $0
             # Comments say what the code does; only the code counts.
             if (inComment) {
               if (index(text, "*/") == 0) next
               text = substr(text, index(text, "*/") + 2); inComment = 0
             }
             while (match(text, /\/\*/)) {
               rest = substr(text, RSTART + 2)
               if (index(rest, "*/") == 0) { text = substr(text, 1, RSTART - 1); inComment = 1; break }
               text = substr(text, 1, RSTART - 1) " " substr(rest, index(rest, "*/") + 2)
             }
             sub(/\/\/.*/, "", text)
             if (text ~ pattern) printf "%s:%d: %s\n", FILENAME, FNR, $0
           }')"
if [[ -n "$found" ]]; then
  echo "$found"
  echo "only $allowed makes the model runtime's environment;" \
       "use platform::ml::onnx::runtimeEnvironment() instead"
  exit 1
fi
