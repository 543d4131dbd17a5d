#!/usr/bin/env bash
# Configures and builds tevix into build/ (installing missing packages first).
# With arguments, builds only those targets (e.g. tevix tevix-run); without,
# builds everything, tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVIX_WERROR=ON >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$(nproc)" --target "$@"
else
  cmake --build build -j "$(nproc)"
fi
