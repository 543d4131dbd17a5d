#!/usr/bin/env bash
# Builds tevix and runs every test, then builds everything again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test there
# (scripts/sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/sanitize.sh
