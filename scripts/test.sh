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
      cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DTALVORO_SANITIZE=ON -DTALVORO_BENCHMARKS=OFF)
      ;;
    *)
      echo "unknown argument: $argument" >&2
      exit 2
      ;;
  esac
done

"$root/scripts/setup.sh"

jobs="$(nproc)"
export CCACHE_DIR="${CCACHE_DIR:-$root/build/ccache}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The BLAS library must not start its own thread pool inside every test process.
export OPENBLAS_NUM_THREADS=1

cmake -S "$root" -B "$build_dir" -G Ninja "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$jobs"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600
