#!/usr/bin/env bash
# Lays out every source under Sources/, Tests/, bench/ and fuzz/ as .clang-format says.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
find Sources Tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format -i
