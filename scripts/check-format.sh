#!/usr/bin/env bash
# Fails, naming each file and line, when a source under Sources/, Tests/, bench/ or fuzz/ is
# not laid out as .clang-format says. scripts/format.sh lays them out.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -d '' sources < <(find Sources Tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) \
                           -print0)
wait "$!"
# One clang-format for each core, each over an equal share of the files: one process over
# every file takes as long as the files one after another, and each further process pays
# clang-format's start again.
jobs="$(nproc)"
printf '%s\0' "${sources[@]}" |
  xargs -0 -n "$(((${#sources[@]} + jobs - 1) / jobs))" -P "$jobs" clang-format --dry-run --Werror
