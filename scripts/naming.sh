#!/usr/bin/env bash
# Checks the house naming style (CONTRIBUTING.md, the rules in .clang-tidy)
# with clang-tidy's identifier-naming check, and with --fix applies it.
#
#   bash scripts/naming.sh [--fix] [--no-tests] [-j N] [folders...]
#
# Folders are relative to the top of the project (default: src bench fuzz
# tests). The check runs clang-tidy on the folders' source files as
# build/compile_commands.json compiles them (the fuzz targets with the
# library's flags when that build has none), in parallel, and fails listing
# every name that breaks a rule (declarations in the folders' headers
# included). --no-tests leaves out the test sources (*_test.cpp and
# tests/; not with --fix), in half the time. With --fix it renames the
# declarations of the folders and every use of them in the whole project:
# clang-tidy then runs on every source file that includes one of their
# headers, and only the renames of names declared in the folders are
# applied, each once however many files include its header. Build, test
# and check again after a --fix: a few renames need a hand (a name that
# now clashes with a type or with a variable, a name used as a template
# argument, a comment).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

fix=0
tests=1
jobs=$(nproc)
folders=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fix) fix=1 ;;
    --no-tests) tests=0 ;;
    -j) jobs=$2; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "naming.sh: unknown option $1" >&2; exit 2 ;;
    *) folders+=("${1%/}") ;;
  esac
  shift
done
[ ${#folders[@]} -gt 0 ] || folders=(src bench fuzz tests)
for f in "${folders[@]}"; do
  [ -d "$f" ] || { echo "naming.sh: no folder $f" >&2; exit 2; }
done

tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
apply=$(command -v clang-apply-replacements || command -v clang-apply-replacements-14 || true)
[ -n "$tidy" ] || { echo "naming.sh: clang-tidy is not installed (bash scripts/deps.sh)" >&2; exit 2; }
if [ ! -f build/compile_commands.json ]; then
  cmake -S . -B build -DTEVIX_WERROR=ON >/dev/null
fi

# A regular expression of the folders' paths, for the headers to report and
# for the declarations whose renames are applied.
folder_re=$(printf '%s|' "${folders[@]}" | sed 's/|$//; s/[.+]/\\&/g')
folder_re="^${top}/(${folder_re})/"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The source files: the folders' own to check; to fix, also every other one
# that includes a header of the folders (directly or through other headers).
tmp=$tmp tests=$tests python3 - "$top" "$fix" "$folder_re" >"$tmp/files" <<'EOF'
import functools, json, os, re, sys
top, fix, folder_re = sys.argv[1], sys.argv[2] == "1", re.compile(sys.argv[3])
include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
search = [os.path.join(top, d) for d in ("src", "tests", "bench")]

@functools.lru_cache(maxsize=None)
def direct_includes(path):
    found = []
    try:
        text = open(path, errors="replace").read()
    except OSError:
        return ()
    for name in include_re.findall(text):
        for base in [os.path.dirname(path)] + search:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                found.append(candidate)
                break
    return tuple(found)

def includes(path):
    """The project's files path includes, directly or not."""
    found, todo = set(), [path]
    while todo:
        for header in direct_includes(todo.pop()):
            if header not in found:
                found.add(header)
                todo.append(header)
    return found

# The fuzz targets are built only with clang and TEVIX_FUZZ; unless that
# build made the database, they are added with the library's flags.
entries = json.load(open(os.path.join(top, "build/compile_commands.json")))
known = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
fuzz = os.path.join(top, "fuzz")
for name in sorted(os.listdir(fuzz)):
    path = os.path.join(fuzz, name)
    if name.endswith(".cpp") and path not in known:
        entries.append({"directory": top, "file": path,
                        "command": f"c++ -std=c++20 -DFMT_HEADER_ONLY=1 -I{top}/src -c {path}"})
json.dump(entries, open(os.path.join(os.environ["tmp"], "compile_commands.json"), "w"))

seen = set()
for entry in entries:
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(top + "/") or path.startswith(top + "/build/") or path in seen:
        continue
    if os.environ["tests"] == "0" and not fix and (path.endswith("_test.cpp") or path.startswith(top + "/tests/")):
        continue
    if folder_re.match(path) or (fix and any(folder_re.match(h) for h in includes(path))):
        seen.add(path)
        print(path)
EOF
[ -s "$tmp/files" ] || { echo "naming.sh: no source files of ${folders[*]} in build/compile_commands.json" >&2; exit 2; }

# One clang-tidy per source file, N at a time; each writes its messages and
# (with --fix) its renames to files of its own.
mkdir "$tmp/out" "$tmp/fixes"
export tidy tmp folder_re fix
run_one() {
  local n=$1 file=$2 args=(-p "$tmp" --quiet "--header-filter=$folder_re")
  [ "$fix" = 1 ] && args+=("--export-fixes=$tmp/fixes/$n.yaml")
  "$tidy" "${args[@]}" "$file" >"$tmp/out/$n.txt" 2>&1 || echo "$file" >>"$tmp/failed"
}
export -f run_one
nl -ba -w1 -s' ' "$tmp/files" | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

if [ -f "$tmp/failed" ]; then
  echo "clang-tidy could not compile (build the project first if a generated file is missing):" >&2
  cat "$tmp"/out/*.txt | grep -E ': (fatal )?error:' | sort -u >&2 || true
  exit 2
fi

if [ "$fix" = 1 ]; then
  [ -n "$apply" ] || { echo "naming.sh: clang-apply-replacements is not installed" >&2; exit 2; }
  # Keep the renames of names declared in the folders (their uses anywhere).
  python3 - "$tmp/fixes" "$folder_re" <<'EOF'
import glob, re, sys, yaml
folder_re = re.compile(sys.argv[2])
for name in glob.glob(sys.argv[1] + "/*.yaml"):
    with open(name) as f:
        doc = yaml.safe_load(f) or {}
    diags = [d for d in doc.get("Diagnostics") or []
             if folder_re.match(d["DiagnosticMessage"].get("FilePath", ""))]
    # A use inside a template instantiation can be reported as a use of the
    # function a template parameter stands for; such a replacement covers
    # the parameter's name, not the old name, and is dropped.
    for d in diags:
        message = d["DiagnosticMessage"]
        old = re.search(r"'([^']+)'", message.get("Message", ""))
        kept = []
        for r in message.get("Replacements") or []:
            with open(r["FilePath"], "rb") as source:
                source.seek(r["Offset"])
                text = source.read(r["Length"]).decode(errors="replace")
            if old and text == old.group(1):
                kept.append(r)
        message["Replacements"] = kept
    doc["Diagnostics"] = diags
    with open(name, "w") as f:
        yaml.safe_dump(doc, f)
EOF
  "$apply" "$tmp/fixes"
  echo "naming.sh: renamed; build, test and run bash scripts/naming.sh ${folders[*]} again"
  exit 0
fi

# The names that break a rule, each once (a header's are seen by every file
# that includes it).
grep -hE '^/.*: warning: .*\[readability-identifier-naming\]' "$tmp"/out/*.txt |
  grep -E "$folder_re" | sed "s|^$top/||; s| \[readability-identifier-naming\]||" |
  sort -t: -k1,1 -k2,2n -k3,3n -u >"$tmp/found" || true
if [ -s "$tmp/found" ]; then
  cat "$tmp/found"
  echo "naming.sh: $(wc -l <"$tmp/found") names break the naming rules (CONTRIBUTING.md); bash scripts/naming.sh --fix ${folders[*]} renames them"
  exit 1
fi
echo "naming.sh: the names of ${folders[*]} follow the rules ($(wc -l <"$tmp/files") files)"
