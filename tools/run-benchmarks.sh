#!/usr/bin/env bash
# Builds the benchmarks as the installed plug-in is built (Release) and runs them, ending with one
# table of the measured figures beside their targets. Arguments go to the benchmark program, for
# example --benchmark_filter=ProcessBlock. Figures depend on the machine and on what else runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORBLIX_BUILD_DIR:-$root/build-bench}"

"$root/tools/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBLIX_TESTS=OFF -DQUORBLIX_BENCHMARKS=ON
cmake --build "$build" --target quorblix_bench -j "$(nproc)"

"$build/bench/quorblix_bench" "$@"
