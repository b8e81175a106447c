#!/usr/bin/env bash
# Builds and runs the whole QUORBLIX test suite: engine and processor tests, and the end-to-end
# tests that load the built VST3 through the host harness. Each test process gets a temporary
# HOME of its own. QUORBLIX_SANITIZE=address,undefined (or thread) builds with sanitizers;
# QUORBLIX_TEST_TARGETS limits what is built and QUORBLIX_TEST_REGEX which tests run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize="${QUORBLIX_SANITIZE:-}"
build="${QUORBLIX_BUILD_DIR:-$root/build-tests${sanitize:+-${sanitize//,/-}}}"

"$root/tools/install-deps.sh"

# Lets ccache reuse objects across clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBLIX_WERROR=ON \
    -DQUORBLIX_SANITIZE="$sanitize"
targets=()
for target in ${QUORBLIX_TEST_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

cd "$build"
xvfb-run -a ctest --output-on-failure -j "$(nproc)" --timeout 600 ${QUORBLIX_TEST_REGEX:+-R "$QUORBLIX_TEST_REGEX"}
