#!/usr/bin/env bash
# Builds tevix and tevix-run (not the tests), compiles examples/hello.tvx into
# hello.prg with ACME, and runs the program in the simulator (it prints HELLO
# WORLD).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh tevix tevix-run
./build/tevix build -i examples/hello.tvx -o hello.prg
if [ -x ./build/tevix-run ]; then
  echo "--- running hello.prg in the simulator ---"
  ./build/tevix-run hello.prg
fi
