#!/usr/bin/env bash
# Configures and builds tevix into build/ (installing missing packages first).
# With arguments, builds only those targets (e.g. tevix tevix-run); without,
# builds everything, tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Line tables (-g1) are enough for backtraces and profiles and compile a
# quarter faster than full debug information.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DTEVIX_WERROR=ON >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$(nproc)" --target "$@"
else
  cmake --build build -j "$(nproc)"
fi
