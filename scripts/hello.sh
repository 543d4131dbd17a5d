#!/usr/bin/env bash
# Builds tevix and compiles examples/hello.tvx into hello.prg with ACME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
./build/tevix build -i examples/hello.tvx -o hello.prg
