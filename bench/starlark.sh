#!/usr/bin/env bash
# Times the script interpreter on the benchmark scripts of
# ../shared/bench/starlark (no step limit) and compares the medians with the
# reference implementation's figures from that folder's README.
#
#   bench/starlark.sh [RUNS]     (default 5 runs per script)
#
# Builds starlark_bench in Release mode into build-release/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
shared="$(cd .. && pwd)/shared/bench/starlark"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target starlark_bench -j2 >/dev/null
bench=build-release/starlark_bench

# Reference medians (seconds), from the README's table.
declare -A ref=([asm_text]=0.95 [sine_table]=0.87 [dict_list]=0.84)

printf "%-12s %10s %10s %8s\n" script "ours (s)" "ref (s)" ratio
for script in asm_text sine_table dict_list; do
  "$bench" --check "$shared/$script.expected" "$shared/$script.star" 2>/dev/null ||
    { echo "$script: wrong output" >&2; exit 1; }
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$bench" "$shared/$script.star" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  median=$(printf "%s\n" "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
  ratio=$(echo "$median / ${ref[$script]}" | bc -l)
  printf "%-12s %10.3f %10.2f %8.2f\n" "$script" "$median" "${ref[$script]}" "$ratio"
done
