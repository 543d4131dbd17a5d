#!/usr/bin/env bash
# Builds tevix and runs the compile benchmark: a generated program of about
# 6000 and 10000 statements compiled by tevix, side by side with ACME assembling the
# result. Extra arguments go to build/compile_bench (--statements N, --runs N,
# --keep DIR, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
./build/compile_bench "$@"
