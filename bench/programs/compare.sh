#!/usr/bin/env bash
# Code quality against a C compiler: every program of this directory is
# written twice, in tevix's language (NAME.tvx) and in C (NAME.c, built with
# cc65 as cl65 -O -t c64). Both are run in tevix-run --stats; the memory each
# program leaves as its result (the "result:" line of the .tvx file) must be
# the same, and the cycles of both are printed side by side. The tevix
# program is also built with -O: its result must be the same too, and its
# cycles and size (bytes of the .prg file) are printed beside the default
# build's.
#
#   bash bench/programs/compare.sh
#
# Installs cc65 when it is missing (it is needed for nothing else), and
# builds tevix and tevix-run first. The cycles include each program's start:
# the row "empty" shows what that alone costs.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v cl65 >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq cc65
fi
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cycles() { sed -n 's/^tevix-run: [0-9]* instructions, \([0-9]*\) cycles.*/\1/p' "$1"; }

printf '%-8s %12s %12s %12s %7s %7s %6s %6s  %s\n' program "tevix cycles" "-O cycles" "cc65 cycles" ratio "-O ratio" bytes "-O bytes" result
status=0
for tvx in bench/programs/*.tvx; do
  name=$(basename "$tvx" .tvx)
  result=$(sed -n 's|^// result: *||p' "$tvx")
  (cd "$work" && "$OLDPWD/build/tevix" build -i "$OLDPWD/$tvx" -o "$name-tevix.prg" >"$name.log" 2>&1) || {
    echo "$name: tevix build failed:"; cat "$work/$name.log"; exit 1; }
  (cd "$work" && "$OLDPWD/build/tevix" build -O -i "$OLDPWD/$tvx" -o "$name-tevixO.prg" >"$name-O.log" 2>&1) || {
    echo "$name: tevix build -O failed:"; cat "$work/$name-O.log"; exit 1; }
  cl65 -O -t c64 -o "$work/$name-cc65.prg" "bench/programs/$name.c"
  rm -f "bench/programs/$name.o"
  for side in tevix tevixO cc65; do
    build/tevix-run --stats --peek "$result" "$work/$name-$side.prg" >"$work/$name-$side.out" 2>"$work/$name-$side.err" || {
      echo "$name: the $side program did not end normally:"; cat "$work/$name-$side.err"; exit 1; }
  done
  t=$(cycles "$work/$name-tevix.err")
  o=$(cycles "$work/$name-tevixO.err")
  c=$(cycles "$work/$name-cc65.err")
  tb=$(stat -c %s "$work/$name-tevix.prg")
  ob=$(stat -c %s "$work/$name-tevixO.prg")
  # Only the memory lines count: the C runtime prints a character-set switch.
  if [ -n "$(grep '^\$' "$work/$name-tevix.out")" ] &&
    diff -q <(grep '^\$' "$work/$name-tevix.out") <(grep '^\$' "$work/$name-cc65.out") >/dev/null &&
    diff -q "$work/$name-tevix.out" "$work/$name-tevixO.out" >/dev/null; then
    same="same"
  else
    same="DIFFERENT"
    status=1
  fi
  printf '%-8s %12s %12s %12s %7s %7s %6s %6s  %s\n' "$name" "$t" "$o" "$c" \
    "$(awk -v t="$t" -v c="$c" 'BEGIN { printf "%.2f", t / c }')" \
    "$(awk -v t="$o" -v c="$c" 'BEGIN { printf "%.2f", t / c }')" "$tb" "$ob" "$same"
done
echo "ratio: tevix cycles / cc65 cycles (below 1: the tevix program is faster); -O ratio the same for -O"
exit $status
