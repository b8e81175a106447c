#!/usr/bin/env bash
# Builds the QUORBLIX VST3, installs it in ~/.vst3 where Linux hosts look for plug-ins, and plays
# a generated 120 BPM drum loop through it with the host harness, writing quorblix-demo.wav.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORBLIX_BUILD_DIR:-$root/build}"

"$root/tools/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBLIX_TESTS=OFF -DQUORBLIX_BENCHMARKS=OFF
cmake --build "$build" --target QUORBLIX_VST3 quorblix-host -j "$(nproc)"

bundle="$build/QUORBLIX_artefacts/Release/VST3/QUORBLIX.vst3"
host="$build/tools/quorblix-host_artefacts/Release/quorblix-host"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QUORBLIX.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QUORBLIX.vst3"

"$host" "$HOME/.vst3/QUORBLIX.vst3" --info | grep -E '^(plugin\.(name|vendor|version|category)|parameters):'
"$host" "$HOME/.vst3/QUORBLIX.vst3" --drums 4 --tempo 120 --sig 4/4 --out "$root/quorblix-demo.wav"
