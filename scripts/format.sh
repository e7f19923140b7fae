#!/usr/bin/env bash
# Lays out every source under Sources/, Tests/ and bench/ as .clang-format says.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
find Sources Tests bench -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format -i
