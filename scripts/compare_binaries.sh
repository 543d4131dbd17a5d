#!/usr/bin/env bash
# Compares two tevix binaries on every .tvx program of the project, every
# tvx example of the manual and the man pages (whole programs, fragments and
# those that fail alike), and the programs of any further folders given:
# the standard output, standard error, exit code and output file of
# "compile", of "compile -O" and, for a sample, of "build --keep-asm" (the
# .prg and the kept assembler file) must be the same.
#
#   bash scripts/compare_binaries.sh OLD NEW [folder...]
#
# Prints each difference and ends with a count; exits non-zero when any.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD NEW [folder...]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/old" "$work/new"

folders=(examples lib tests docs bench "$@")
mapfile -t files < <(find "${folders[@]}" -name '*.tvx' -type f 2>/dev/null | sort)
# The examples of the documentation, one file each.
mkdir -p "$work/docs"
awk -v dir="$work/docs" '
  /^```tvx/ { n++; name = FILENAME; gsub("/", "_", name); file = sprintf("%s/%s-%03d.tvx", dir, name, n); inside = 1; next }
  /^```/ { inside = 0; next }
  inside { print > file }
' docs/*.md man/* 2>/dev/null
mapfile -t -O "${#files[@]}" files < <(find "$work/docs" -name '*.tvx' -type f | sort)

diffs=0
runs=0
# run SIDE BINARY ARGS...: runs the binary with @OUT@ standing for the side's
# output folder and keeps what it printed with that folder's name replaced.
run() {
  local side=$1 bin=$2
  shift 2
  local dir="$work/$side" args=() a
  rm -rf "${dir:?}"/*
  for a in "$@"; do args+=("${a//@OUT@/$dir}"); done
  # Run in the output folder: build mode keeps the assembler file in the
  # current folder.
  (cd "$dir" && timeout 60 "$bin" "${args[@]}" >"$work/$side.out" 2>"$work/$side.err")
  echo $? >"$work/$side.rc"
  sed -i "s|$dir|@OUT@|g" "$work/$side.out" "$work/$side.err"
}

compare() {
  local what=$1
  shift
  runs=$((runs + 1))
  run old "$old" "$@"
  run new "$new" "$@"
  local f bad=0
  for f in out err rc; do
    if ! cmp -s "$work/old.$f" "$work/new.$f"; then
      echo "DIFF ($f) $what"
      diff "$work/old.$f" "$work/new.$f" | head -5
      bad=1
    fi
  done
  for f in $(cd "$work/old" && ls); do
    if ! cmp -s "$work/old/$f" "$work/new/$f"; then
      echo "DIFF (file $f) $what"
      bad=1
    fi
  done
  if [ "$(cd "$work/old" && ls)" != "$(cd "$work/new" && ls)" ]; then
    echo "DIFF (files written) $what"
    bad=1
  fi
  diffs=$((diffs + bad))
}

n=0
for f in "${files[@]}"; do
  f=$(realpath "$f")
  compare "compile $f" compile -i "$f" -o @OUT@/out.asm
  compare "compile -O $f" compile -O -i "$f" -o @OUT@/out.asm
  # Every tenth program is also built, when the assembler is there.
  if command -v acme >/dev/null && [ $((n % 10)) -eq 0 ]; then
    compare "build $f" build --keep-asm -i "$f" -o @OUT@/out.prg
  fi
  n=$((n + 1))
done
echo "${#files[@]} programs, $runs runs, $diffs with differences"
[ "$diffs" -eq 0 ]
