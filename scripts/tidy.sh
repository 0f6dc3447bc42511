#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the project's sources in parallel and prints every
# finding once, then their count. Compile commands come from $BUILD_DIR (default "build"; it is
# configured when it has none yet, nothing is built). Arguments narrow the run to the sources
# whose path contains one of them, e.g. `scripts/tidy.sh data/core device/`.
# Exit code: 0 no findings, 1 findings, 2 clang-tidy missing or a file it could not compile.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TIDY=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy || true)}
if [ -z "$TIDY" ]; then
  echo "tidy: clang-tidy not found (apt-get install clang-tidy)" >&2
  exit 2
fi
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  GEN=()
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then GEN=(-G Ninja); fi
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" ${CMAKE_ARGS:-} >/dev/null
fi

# Our own translation units: everything in the database that lies in the source tree and not in
# a build folder (moc output is not ours to check).
mapfile -t FILES < <(/usr/bin/python3 - "$BUILD_DIR/compile_commands.json" "$ROOT" "$@" <<'PY'
import json, os, sys
db, root, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
seen = set()
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or rel.split(os.sep)[0].startswith("build") or rel in seen:
        continue
    if wanted and not any(w in rel for w in wanted):
        continue
    seen.add(rel)
    print(rel)
PY
)
if [ "${#FILES[@]}" -eq 0 ]; then
  echo "tidy: no sources matched" >&2
  exit 2
fi

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
echo "tidy: ${#FILES[@]} files, $(nproc) at a time ($("$TIDY" --version | grep -o 'version [0-9.]*'))" >&2
export TIDY BUILD_DIR OUT
printf '%s\n' "${FILES[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$TIDY" -p "$BUILD_DIR" --quiet "$1" > "$OUT/$(echo "$1" | tr / _).log" 2>&1 || echo "$1" >> "$OUT/failed"' _ {}

# A finding in a header shows up once per file that includes it: print each one once.
cat "$OUT"/*.log | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' | sed "s#^$ROOT/##" |
  sort -u -t: -k1,1 -k2,2n -k3,3n -k4 > "$OUT/findings" || true
cat "$OUT/findings"
count=$(wc -l < "$OUT/findings")
echo "tidy: $count findings" >&2
if [ -s "$OUT/failed" ]; then
  echo "tidy: clang-tidy could not check:" $(cat "$OUT/failed") >&2
  exit 2
fi
[ "$count" -eq 0 ]
