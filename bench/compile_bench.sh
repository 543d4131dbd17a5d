#!/usr/bin/env bash
# Builds tevix and runs the compile benchmark: generated programs of 6000 and
# 10000 statements compiled by tevix, side by side with ACME assembling the
# result, and the cost per line of a 10000- and a 100000-line program. Extra
# arguments go to build/compile_bench (--statements N, --lines N, --runs N,
# --keep DIR, --only acme|scaling).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
./build/compile_bench "$@"
