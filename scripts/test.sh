#!/usr/bin/env bash
# Sets the machine up, configures, builds and runs every test.
#   scripts/test.sh             the normal build
#   scripts/test.sh --sanitize  the same under the address and undefined-behaviour sanitizers
#   scripts/test.sh --thread-sanitize
#                               the tests of threads that share state without a lock, under the
#                               thread sanitizer
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/release"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
build_args=()
ctest_args=()

for argument in "$@"; do
  case "$argument" in
    --sanitize)
      build_dir="$root/build/sanitize"
      # Without precompiled headers, and each test source compiled alone, a source that
      # forgets an include fails here.
      cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DTALVORO_SANITIZE=ON -DTALVORO_BENCHMARKS=OFF
                  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTALVORO_UNITY_BUILD=OFF)
      ;;
    --thread-sanitize)
      build_dir="$root/build/thread-sanitize"
      # A build of its own: the thread sanitizer cannot share one with the address sanitizer.
      # It runs the tests whose threads race over state kept without a lock (the Japanese
      # tokenizer's margins, drawn by whichever thread first asks), and builds only their
      # program.
      cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORO_THREAD_SANITIZE=ON
                  -DTALVORO_BENCHMARKS=OFF)
      build_args=(--target SonavexTTSTests)
      ctest_args=(--tests-regex '^JapaneseTokenizerTest\.' --no-tests=error)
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
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
# The BLAS library must not start its own thread pool inside every test process.
export OPENBLAS_NUM_THREADS=1

# The compiler cache logs this run's lookups on their own, apart from other builds on the
# machine, and the share it found is reported at the end, however the run ends.
export CCACHE_STATSLOG="$build_dir/ccache-lookups.log"
mkdir -p "$build_dir"
rm -f "$CCACHE_STATSLOG"
report_cache() {
  [[ -f "$CCACHE_STATSLOG" ]] || return 0
  awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { hits++ } $1 == "cache_miss" { misses++ }
       END { if (hits + misses > 0)
               printf "Compiler cache: %d of %d compilations found (%d%%)\n",
                      hits, hits + misses, 100 * hits / (hits + misses) }' "$CCACHE_STATSLOG"
}
trap report_cache EXIT

cmake -S "$root" -B "$build_dir" -G Ninja "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$jobs" "${build_args[@]}"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600 "${ctest_args[@]}"
