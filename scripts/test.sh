#!/usr/bin/env bash
# Sets the machine up, configures, builds and runs every test.
#   scripts/test.sh             the normal build
#   scripts/test.sh --sanitize  the same under the address and undefined-behaviour sanitizers
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/release"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

for argument in "$@"; do
  case "$argument" in
    --sanitize)
      build_dir="$root/build/sanitize"
      # Without precompiled headers, a source that forgets an include fails here.
      cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DTALVORO_SANITIZE=ON -DTALVORO_BENCHMARKS=OFF
                  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
      ;;
    *)
      echo "unknown argument: $argument" >&2
      exit 2
      ;;
  esac
done

"$root/scripts/setup.sh"

jobs="$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The BLAS library must not start its own thread pool inside every test process.
export OPENBLAS_NUM_THREADS=1

# What this run took from the compiler cache, from its counters before and after.
ccache_counters() {
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { hits += $2 } $1 == "cache_miss" { misses = $2 }
         END { print hits + 0, misses + 0 }'
}
read -r hits_before misses_before < <(ccache_counters)
report_cache() {
  local hits_after misses_after
  read -r hits_after misses_after < <(ccache_counters)
  local hits=$((hits_after - hits_before))
  local compilations=$((hits + misses_after - misses_before))
  if ((compilations > 0)); then
    echo "Compiler cache: $hits of $compilations compilations found ($((100 * hits / compilations))%)"
  fi
}
trap report_cache EXIT

cmake -S "$root" -B "$build_dir" -G Ninja "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$jobs"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600
