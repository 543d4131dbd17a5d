#!/usr/bin/env bash
# Runs the debug sessions of session.test.js against BUILD_DIR/tevix-run --dap
# (default: build/). Installs the pinned client library from the lock file
# first when it is missing or older than the lock file.
set -euo pipefail
cd "$(dirname "$0")"
export TEVIX_BUILD_DIR="$(cd "${1:-../../build}" && pwd)"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test session.test.js
