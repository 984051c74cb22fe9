#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLORA_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
"$top/scripts/configure.sh"
cmake --build "$build" -j "$(nproc)" --target quillora
exec "$build/quillora" "$@"
