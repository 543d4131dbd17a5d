#!/usr/bin/env bash
# Builds tevix and runs every test, checks the naming style of the program's
# sources (scripts/naming.sh --no-tests), then builds everything again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test there
# (scripts/sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/naming.sh --no-tests
bash scripts/sanitize.sh
