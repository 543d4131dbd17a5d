#!/usr/bin/env bash
# Differential test of the code generator and the optimizer:
#   bash scripts/difftest.sh [SEED [COUNT]]
# runs COUNT (default 1000) random programs from SEED (default 1) on, each
# compiled without and with -O, and compares the memory each leaves with the
# reference evaluator's. A failing program is shrunk and printed.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
bash scripts/build.sh tevix-difftest >/dev/null
exec build/tevix-difftest "${1:-1}" "${2:-1000}"
