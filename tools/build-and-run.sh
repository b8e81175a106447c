#!/usr/bin/env bash
# Builds the QUORBLIX and QUORBLIX LITE VST3s, installs both in ~/.vst3 where Linux hosts look for
# plug-ins, and has the host harness load the full one with a starter loop and render 8 bars of the song at 120 BPM, diced at
# CHAOS 50 % with a fill every bar, into quorblix-demo.wav.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORBLIX_BUILD_DIR:-$root/build}"

"$root/tools/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBLIX_TESTS=OFF -DQUORBLIX_BENCHMARKS=OFF
cmake --build "$build" --target QUORBLIX_VST3 QUORBLIX_LITE_VST3 quorblix-host -j "$(nproc)"

host="$build/tools/quorblix-host_artefacts/Release/quorblix-host"
mkdir -p "$HOME/.vst3"

for product in "QUORBLIX" "QUORBLIX LITE"; do
    bundle="$build/${product// /_}_artefacts/Release/VST3/$product.vst3"
    rm -rf "$HOME/.vst3/$product.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    echo "Installed $HOME/.vst3/$product.vst3"
done

"$host" "$HOME/.vst3/QUORBLIX.vst3" --info | grep -E '^(plugin\.(name|vendor|version|category)|parameters):'
# The settings are taken in by the plug-in's timer during the short wait, before the song plays.
"$host" "$HOME/.vst3/QUORBLIX.vst3" --with-loop starter:0 --set chaos=50 --set "fillevery=1 bar" \
    --wait 0.5 --tempo 120 --sig 4/4 --seconds 16 --speed 0 --out "$root/quorblix-demo.wav"
echo "The diced loop: $root/quorblix-demo.wav (8 bars at 120 BPM, CHAOS 50 %, a fill every bar)"
