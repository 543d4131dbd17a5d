#!/usr/bin/env bash
# Configures and builds tevix into build/ (installing missing packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVIX_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)"
