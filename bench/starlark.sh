#!/usr/bin/env bash
# Times the script interpreter on the benchmark scripts of
# ../shared/bench/starlark (no step limit) and compares the medians with the
# reference implementation's figures from that folder's README (wall-clock
# medians on an otherwise idle machine of this kind).
#
#   bench/starlark.sh [RUNS]     (default 5 runs per script)
#
# Reports the median wall-clock time and the median CPU time (user + system)
# of each script and their ratios to the reference; on a busy machine the
# CPU-time ratio is the meaningful one. Builds starlark_bench in Release
# mode into build-release/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
shared="$(cd .. && pwd)/shared/bench/starlark"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target starlark_bench -j2 >/dev/null
bench=build-release/starlark_bench

# Reference medians (seconds), from the README's table.
declare -A ref=([asm_text]=0.95 [sine_table]=0.87 [dict_list]=0.84)

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

printf "%-12s %9s %9s %9s %10s %9s\n" script "wall (s)" "cpu (s)" "ref (s)" "wall/ref" "cpu/ref"
for script in asm_text sine_table dict_list; do
  "$bench" --check "$shared/$script.expected" "$shared/$script.star" 2>/dev/null ||
    { echo "$script: wrong output" >&2; exit 1; }
  walls=() cpus=()
  for ((i = 0; i < runs; i++)); do
    t=$( { TIMEFORMAT="%R %U %S"; time "$bench" "$shared/$script.star" >/dev/null 2>&1; } 2>&1 )
    read -r real user sys <<<"$t"
    walls+=("$real")
    cpus+=("$(echo "$user + $sys" | bc -l)")
  done
  wall=$(printf "%s\n" "${walls[@]}" | median)
  cpu=$(printf "%s\n" "${cpus[@]}" | median)
  printf "%-12s %9.3f %9.3f %9.2f %10.2f %9.2f\n" "$script" "$wall" "$cpu" "${ref[$script]}" \
    "$(echo "$wall / ${ref[$script]}" | bc -l)" "$(echo "$cpu / ${ref[$script]}" | bc -l)"
done
