#!/usr/bin/env bash
# Installs what is missing, builds Parlane (Release, no sanitizers) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPARLANE_BENCH=OFF >/dev/null
cmake --build build/release --target parlane
# Started from its own folder, where the build put a copy of the new-message sound GetMsg.wav.
cd build/release/app
exec ./parlane
