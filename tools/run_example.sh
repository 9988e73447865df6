#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares a working folder with
# the data files and an example molecule, and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF
cmake --build build -j "$(nproc)"
work=build/example
mkdir -p "$work"
cp data/* "$work"/
cp examples/* "$work"/
cd "$work"
exec ../varnok ethanol.mol2
