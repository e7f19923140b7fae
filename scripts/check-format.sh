#!/usr/bin/env bash
# Fails, naming each file and line, when a source under Sources/, Tests/, bench/ or fuzz/ is
# not laid out as .clang-format says. scripts/format.sh lays them out.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
find Sources Tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
