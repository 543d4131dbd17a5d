#!/usr/bin/env bash
# Compares two tevix binaries on every .tvx program under examples/, lib/,
# tests/, bench/ and the shared benchmark programs beside the project
# (../shared/bench), and on every tvx example of the manual: compile,
# compile -O, build --keep-asm, and build with --auto-long-jump, a source
# map, VICE labels and debug information (plain and -O). Standard output, standard error, exit
# code and every file written must be the same.
#
#   bash scripts/compare_binaries.sh OLD NEW
#
# COMPARE_DIFF_OPTS=-q lists only which files differ.
# Each binary runs in the same scratch copy of the program folders, so that
# paths in messages agree and nothing is written beside the sources.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 OLD NEW" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

roots=()
for d in examples lib tests bench; do [ -d "$repo/$d" ] && roots+=("$repo/$d"); done
shared=$(realpath -m "$repo/../shared/bench")
[ -d "$shared" ] && roots+=("$shared")
# The tvx examples of the manual and the man pages, one file each.
mkdir -p "$work/manual"
awk -v dir="$work/manual" '
  /^```tvx/ { n++; name = FILENAME; gsub("/", "_", name); file = sprintf("%s/%s-%03d.tvx", dir, name, n); inside = 1; next }
  /^```/ { inside = 0; next }
  inside { print > file }
' "$repo"/docs/*.md "$repo"/man/* 2>/dev/null || true
roots+=("$work/manual")

# Copies the program folders into $work/tree (named by their path, so that
# both runs see the same names).
fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  for r in "${roots[@]}"; do
    local name
    name=$(echo "${r#/}" | tr / _)
    cp -r "$r" "$work/tree/$name"
  done
}

# Runs one binary over every program; results go to $work/$2.
run_all() {
  local bin=$1 out=$work/$2
  fresh_tree
  mkdir -p "$out"
  (
    cd "$work/tree"
    find . -name '*.tvx' | sort | while read -r src; do
      id="" dir="" base=""
      id=$(echo "${src#./}" | tr / _)
      dir=$(dirname "$src")
      base=$(basename "$src" .tvx)
      run() {  # run MODE ARGS...: captures output, exit code and files
        local mode=$1
        shift
        local res=$out/$id.$mode
        mkdir -p "$res"
        rm -f out.asm out.prg map.txt labels.txt debug.txt "$dir/$base.asm"
        set +e
        timeout 60 "$bin" "$@" >"$res/stdout" 2>"$res/stderr"
        echo $? >"$res/rc"
        set -e
        # The names of temporary files are random.
        sed -i -E 's/\.tmp-[A-Za-z0-9]{6}/.tmp-XXXXXX/g; s#/tmp/tevix-[A-Za-z0-9]+#/tmp/tevix-XXXXXX#g' \
          "$res/stdout" "$res/stderr"
        for f in out.asm out.prg map.txt labels.txt debug.txt "$dir/$base.asm"; do
          [ -f "$f" ] && cp "$f" "$res/$(basename "$f")"
        done
        rm -f out.asm out.prg map.txt labels.txt debug.txt "$dir/$base.asm"
      }
      run compile compile -i "$src" -o out.asm
      run compile-O compile -O -i "$src" -o out.asm
      run build-keep build -i "$src" -o out.prg --keep-asm
      run build-all build -i "$src" -o out.prg --keep-asm --auto-long-jump --source-map map.txt \
        --vice-labels labels.txt --debug-info debug.txt
      run build-all-O build -O -i "$src" -o out.prg --keep-asm --auto-long-jump --source-map map.txt \
        --vice-labels labels.txt --debug-info debug.txt
    done
  )
}

run_all "$old" old
run_all "$new" new
programs=$(find "$work/old" -mindepth 1 -maxdepth 1 | wc -l)
if diff -r "$work/old" "$work/new" ${COMPARE_DIFF_OPTS:-}; then
  echo "same: $programs runs of $(basename "$old") and $(basename "$new")"
else
  echo "DIFFERENT (see above)" >&2
  exit 1
fi
