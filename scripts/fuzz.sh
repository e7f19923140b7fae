#!/usr/bin/env bash
# Builds the libFuzzer drivers under fuzz/ with clang-16 under the address and
# undefined-behaviour sanitizers, and runs each for a while from a seed corpus of small valid
# inputs that scripts/fuzz-seeds.sh writes.
#   scripts/fuzz.sh [seconds per target] [target ...]
# Without targets, every target runs, one after another, each in one process. Inputs that
# reach new code are kept in build/fuzz/corpus/<target>/, so a later run goes on from there;
# an input that crashes, leaks or hangs is written to build/fuzz/artifacts/<target>/, and the
# script ends with a failure naming them. The normal build compiles the drivers too, with its own
# compiler and no libFuzzer, into one program that runs each once on its seeds as a test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/fuzz"
# Every driver fuzz/CMakeLists.txt builds, in its order: a driver added there is run here.
mapfile -t all_targets < <(sed -n 's/^talvoro_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' \
  "$root/fuzz/CMakeLists.txt")
if ((${#all_targets[@]} == 0)); then
  echo "no fuzz drivers found in $root/fuzz/CMakeLists.txt" >&2
  exit 2
fi

seconds="${1:-120}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: $0 [seconds per target] [target ...]" >&2
  echo "targets: ${all_targets[*]}" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=("${all_targets[@]}")
fi
for target in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $target "* ]]; then
    echo "unknown target: $target (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

# The project's packages, clang 16 with its sanitizer and libFuzzer runtimes (older clang
# cannot compile the project's float16 code), and the symbolizer for readable reports.
"$root/scripts/setup.sh" clang-16 libclang-rt-16-dev llvm-16

# The libraries are instrumented for coverage and sanitized; the build type's -O1 keeps the
# fuzzing fast and the reports readable, with assertions left on.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DTALVORO_FUZZ=ON -DTALVORO_BENCHMARKS=OFF
cmake --build "$build_dir" --target "${targets[@]/#/fuzz_}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Seed inputs: a few small valid examples of what each target reads, and inputs that once broke
# one; the normal build writes the same and its tests run each driver once on them. Each run
# writes its own, so that runs side by side never read a folder another is rewriting.
seeds="$(mktemp -d "$build_dir/seeds.XXXXXX")"
trap 'rm -rf "$seeds"' EXIT
"$root/scripts/fuzz-seeds.sh" "$seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}"
# The BLAS library must not start its own thread pool inside the fuzzed process.
export OPENBLAS_NUM_THREADS=1

# Some drivers write each input to a file and flush it to the disk, which on a disk decides
# their speed; in shared memory the flush costs nothing.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi

machine_mb=$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1024))

# Inputs kept by earlier runs stay; only those of this run are reported.
started="$build_dir/run-started"
touch "$started"
failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  mkdir -p "$corpus" "$artifacts" "$seeds/$target"
  echo "== $target: $seconds s"
  # A hang is an input that takes longer than 25 s; one that needs more than 2 GiB resident
  # fails too. Room reserved but not written is no memory: the audio converter reserves the
  # length a header claims at once when the machine could hold it, so only a single
  # allocation beyond the machine's memory fails as such.
  if ! "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=2048 -malloc_limit_mb="$machine_mb" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds/$target" 2>"$build_dir/$target.log"; then
    failed+=("$target")
  fi
  # The last status line gives the coverage reached: "cov" edges, "ft" features.
  grep -E '^#[0-9]+' "$build_dir/$target.log" | tail -n 1 || true
  grep -E '^stat::number_of_executed_units' "$build_dir/$target.log" || true
done

if ((${#failed[@]} > 0)); then
  for target in "${failed[@]}"; do
    echo "$target failed; its report is in $build_dir/$target.log, its input in:" >&2
    find "$build_dir/artifacts/$target" -type f -newer "$started" >&2
  done
  exit 1
fi
