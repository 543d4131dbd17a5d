#!/usr/bin/env bash
# Builds one fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for SECONDS seconds.
#
#   fuzz/run.sh TARGET SECONDS      TARGET: pipeline, starlark, sim or lsp
#
# Everything lands in build-fuzz/ (git-ignored; TEVIX_FUZZ_DIR moves it):
# the growing corpus in corpus/TARGET (kept between runs), the seeds made
# from the project's tests and examples in seeds/TARGET, inputs that crash,
# leak or hang in findings/TARGET, the log in logs/. At the end it prints the
# executions, executions per second, coverage at the start and the end, and
# the findings.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh pipeline|starlark|sim|lsp SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
case $target in pipeline | starlark | sim | lsp) ;; *) echo "unknown target $target" >&2; exit 2 ;; esac

bash scripts/deps.sh
need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

work=${TEVIX_FUZZ_DIR:-build-fuzz}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$work" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVIX_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$work" -j "$(nproc)" --target "fuzz_$target"

corpus=$work/corpus/$target
seeds=$work/seeds/$target
findings=$work/findings/$target
log=$work/logs/$target-$(date +%Y%m%d-%H%M%S).log
mkdir -p "$corpus" "$seeds" "$findings" "$work/logs"
rm -rf "$seeds"
python3 fuzz/seeds.py "$target" "$seeds"

flags=(-max_total_time="$seconds" -print_final_stats=1 -timeout=60 -rss_limit_mb=4096 -max_len=65536
  -artifact_prefix="$findings/")
[ -f "fuzz/$target.dict" ] && flags+=(-dict="fuzz/$target.dict")
before=$(find "$findings" -type f | wc -l)
start_mark=$work/logs/.start-$target
touch "$start_mark"
echo "fuzzing $target for $seconds s; log: $log"
set +e
"$work/fuzz_$target" "${flags[@]}" "$corpus" "$seeds" >"$log" 2>&1
status=$?
set -e

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
cov_start=$(grep -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
cov_end=$(grep -oE ' cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
after=$(find "$findings" -type f | wc -l)
echo "target:               $target"
echo "seconds:              $seconds"
echo "executions:           ${execs:-?}"
echo "executions per second: ${rate:-?}"
echo "coverage (edges):     ${cov_start:-?} at start, ${cov_end:-?} at end"
echo "corpus:               $(find "$corpus" -type f | wc -l) inputs in $corpus"
echo "findings:             $((after - before)) new (libFuzzer exit status $status)"
find "$findings" -type f -newer "$start_mark" -print | sed 's/^/  /'
if [ "$status" -ne 0 ]; then
  grep -m1 -A30 -E '^==[0-9]+==ERROR|runtime error|deadly signal|Timeout|out-of-memory' "$log" || true
  exit 1
fi
