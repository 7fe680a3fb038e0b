#!/usr/bin/env bash
# Builds the program (release) and starts it on the sample game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target seirantan
exec "$build/program/seirantan" "$@"
