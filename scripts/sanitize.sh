#!/usr/bin/env bash
# Builds tevix with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs tests there. Any report (leaks included) ends the
# process that made it with a failure, so the test fails.
#
#   bash scripts/sanitize.sh       the unit tests of every module (the part
#                                  scripts/test.sh and CI run)
#   bash scripts/sanitize.sh all   everything, every test (ctest)
#
# The part leaves out the tests that assemble and simulate whole programs
# (golden, runtime, library, FAT16) and the reference-script conformance
# test: they exercise the same code as the unit tests but take most of the
# time under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# -O1 with line tables: the sanitizers' reports keep file and line, and the
# instrumented code compiles in about half the time of -O2 -g.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTEVIX_WERROR=ON -DTEVIX_SANITIZE=ON >/dev/null
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "${1:-}" = all ]; then
  cmake --build build-sanitize -j "$(nproc)"
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
  exit
fi
tests=(util_test starlark_test starlark_numeric_test preproc_test compiler_test commands_test sim_test debug_test driver_test lsp_test)
cmake --build build-sanitize -j "$(nproc)" --target "${tests[@]}"
failed=0
for t in "${tests[@]}"; do
  if ./build-sanitize/"$t" --gtest_brief=1 >"build-sanitize/$t.log" 2>&1; then
    echo "sanitized $t: $(grep -E '^\[  PASSED  \]' "build-sanitize/$t.log")"
  else
    echo "sanitized $t FAILED:"
    tail -50 "build-sanitize/$t.log"
    failed=1
  fi
done
exit $failed
