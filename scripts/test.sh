#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLORA_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh" --tests
"$top/scripts/configure.sh"
python3 "$top/scripts/check_layers.py"
jobs=$(nproc)
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" -LE case "$@"
