#!/usr/bin/env bash
# Paired comparison of two sim_bench programs (say, one built from an older
# commit and the current one): runs them alternately, ROUNDS times each,
# pinned to one processor, and prints the median million instructions per
# second of each for the functional test and the C64-mode loop, with the
# median of the per-round ratios (second / first).
#
# usage: bench/sim_compare.sh FIRST_SIM_BENCH SECOND_SIM_BENCH [ROUNDS] [CPU]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 FIRST_SIM_BENCH SECOND_SIM_BENCH [ROUNDS] [CPU]" >&2; exit 2; }
first=$1 second=$2 rounds=${3:-11} cpu=${4:-$(($(nproc) - 1))}
image="$(cd "$(dirname "$0")/../.." && pwd)/shared/third_party/6502_functional_tests/6502_functional_test.bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The figures of one run: "functional C64" in million instructions/s.
run() {
  taskset -c "$cpu" "$1" 1 "$image" | awk '
    /^functional test \(best/ { name = "f" } /^functional test with/ { name = "" }
    /^C64 mode/ { name = "c" }
    /million instructions\/s/ && name != "" { v[name] = $1 }
    END { print v["f"], v["c"] }'
}
for ((r = 0; r < rounds; r++)); do
  read -r f1 c1 < <(run "$first")
  read -r f2 c2 < <(run "$second")
  echo "$f1 $c1 $f2 $c2" >>"$work/rounds"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for k in 1 2; do
  name=$([ $k = 1 ] && echo "functional test" || echo "C64 mode loop  ")
  a=$(awk -v k=$k '{ print $k }' "$work/rounds" | median)
  b=$(awk -v k=$k '{ print $(k + 2) }' "$work/rounds" | median)
  ratio=$(awk -v k=$k '{ print $(k + 2) / $k }' "$work/rounds" | median)
  printf '%s  first %6.1f  second %6.1f  M instructions/s  (median ratio %.3f, %d rounds)\n' \
    "$name" "$a" "$b" "$ratio" "$rounds"
done
