#!/usr/bin/env bash
# Draws the link graph of the libraries and programs, as CMake's own --graphviz output gives
# it, into docs/architecture.md (a Mermaid block between the graph markers, and the folder tree
# by floors between the tree markers) and, when graphviz' `dot` is installed,
# docs/architecture.svg.
#   scripts/architecture.sh           regenerate the picture
#   scripts/architecture.sh --check   exit 1 when the committed Mermaid graph differs from the
#                                     one the current CMake files give (a CTest test runs this)
# Shown: our own libraries and programs, and the outside libraries they link directly. Left
# out: test programs and benchmarks (configured off), fuzz targets, and moc, which is a build
# tool rather than a library.
set -euo pipefail
cd "$(dirname "$0")/.."
CMAKE=${CMAKE:-cmake}
DOC=docs/architecture.md
SVG=docs/architecture.svg
BEGIN='<!-- graph:begin (scripts/architecture.sh writes this block) -->'
END='<!-- graph:end -->'
TREE_BEGIN='<!-- tree:begin (scripts/architecture.sh writes this block) -->'
TREE_END='<!-- tree:end -->'

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
if ! "$CMAKE" -S . -B "$TMP/build" "${GEN[@]}" -DIRT_BUILD_TESTS=OFF -DIRT_BUILD_BENCH=OFF -DIRT_FUZZ=OFF \
     --graphviz="$TMP/graph.dot" > "$TMP/configure.log" 2>&1; then
  cat "$TMP/configure.log" >&2
  echo "architecture: configuring the tree failed" >&2
  exit 2
fi

# Nodes and edges of the graph, filtered and sorted: "node <group> <name>", "edge <from> <to>".
# Ours: names without "::" that are neither file paths nor unknown libraries. Programs are
# executables; core libraries are irt_common and the *_core ones, the rest are widget libraries.
awk '
  match($0, /^ *"node[0-9]+" \[ label = "[^"]*", shape = [a-z]+ \]/) {
    id = $1; gsub(/"/, "", id)
    label = $0; sub(/^[^"]*"node[0-9]+" \[ label = "/, "", label); sub(/".*/, "", label)
    shape = $0; sub(/.*shape = /, "", shape); sub(/ .*/, "", shape)
    name[id] = label; kind[id] = shape
    next
  }
  match($0, /^ *"node[0-9]+" -> "node[0-9]+"/) {
    from = $1; to = $3; gsub(/"/, "", from); gsub(/"/, "", to)
    edges[++n] = from " " to
  }
  function ours(id) { return name[id] !~ /::/ && name[id] !~ /^\// && kind[id] != "septagon" }
  function group(id) {
    if (!ours(id)) return "external"
    if (kind[id] == "egg") return "programs"
    if (name[id] ~ /_core$/ || name[id] == "irt_common") return "core"
    return "widgets"
  }
  END {
    for (id in name) if (ours(id)) print "node", group(id), name[id]
    for (i = 1; i <= n; i++) {
      split(edges[i], e, " ")
      if (!ours(e[1])) continue
      if (!ours(e[2]) && kind[e[2]] == "egg") continue
      print "edge", name[e[1]], name[e[2]]
      if (!ours(e[2])) print "node", "external", name[e[2]]
    }
  }
' "$TMP/graph.dot" | LC_ALL=C sort -u > "$TMP/graph.txt"

# Mermaid ids: letters, digits and "_" only.
mermaid_id() { printf '%s' "$1" | tr -c 'A-Za-z0-9_' '_'; }

{
  echo "$BEGIN"
  echo '```mermaid'
  echo 'graph TD'
  for g in programs widgets core external; do
    case $g in
      programs) title="Programs" ;;
      widgets) title="Widget libraries" ;;
      core) title="Core libraries: Qt Core only" ;;
      external) title="Outside libraries" ;;
    esac
    echo "  subgraph $g [\"$title\"]"
    while read -r _ grp nm; do
      [ "$grp" = "$g" ] || continue
      id=$(mermaid_id "$nm")
      case $g in
        programs) echo "    $id([\"$nm\"])" ;;
        external) echo "    $id{{\"$nm\"}}" ;;
        *) echo "    $id[\"$nm\"]" ;;
      esac
    done < <(grep '^node ' "$TMP/graph.txt")
    echo "  end"
  done
  while read -r _ from to; do
    echo "  $(mermaid_id "$from") --> $(mermaid_id "$to")"
  done < <(grep '^edge ' "$TMP/graph.txt")
  echo '```'
  echo "$END"
} > "$TMP/block.md"

# The folder tree, top-down as the graph runs: each folder with the library or program built from
# it, on the floor one above the highest of what it links (outside libraries stand on floor 0).
# Folders come from the irt_library and irt_tool calls of the CMake files.
{
  sed -n 's/^ *irt_library(\([A-Za-z0-9_]*\) \([^ )]*\).*/\1 \2\//p' CMakeLists.txt
  sed -n 's/^ *irt_tool(\([A-Za-z0-9_-]*\) ${CMAKE_CURRENT_SOURCE_DIR}\/\([^ )]*\).*/\1 tools\/\2\//p' tools/CMakeLists.txt
  sed -n 's/^ *add_library(\(irthermo-cli-report\) MODULE ${CMAKE_CURRENT_SOURCE_DIR}\/\([^/ ]*\)\/.*/\1 tools\/\2\//p' tools/CMakeLists.txt
  sed -n 's/^ *add_executable(\(irthermo\) \([^ )]*\)).*/\1 \2/p' CMakeLists.txt
} > "$TMP/folders.txt"
awk '
  FILENAME == ARGV[1] { folder[$1] = $2; next }
  $1 == "node" && $2 != "external" { ours[$3] = 1; next }
  $1 == "edge" { deps[$2] = deps[$2] " " $3 }
  function floor(t,   n, d, i, best, f) {
    if (t in memo) return memo[t]
    best = 0
    n = split(deps[t], d, " ")
    for (i = 1; i <= n; i++) if (d[i] in ours) { f = floor(d[i]); if (f > best) best = f }
    memo[t] = best + 1
    return best + 1
  }
  END {
    for (t in ours) {
      n = split(deps[t], d, " "); links = ""
      for (i = 1; i <= n; i++) if (d[i] in ours) links = links " " d[i]
      printf "%02d %s|%s|%s\n", floor(t), (t in folder) ? folder[t] : "?", t, links
    }
  }
' "$TMP/folders.txt" "$TMP/graph.txt" | LC_ALL=C sort -r -t'|' -k1,1 > "$TMP/floors.txt"
{
  echo "$TREE_BEGIN"
  echo '```'
  echo 'floor  folder                 built into              links (ours)'
  while IFS='|' read -r head target links; do
    fl=${head%% *}; dir=${head#* }
    printf '%5d  %-22s %-23s%s\n' "$((10#$fl))" "$dir" "$target" "$links" | sed 's/ *$//'
  done < "$TMP/floors.txt"
  echo '```'
  echo "$TREE_END"
} > "$TMP/tree.md"

if [ ! -f "$DOC" ] || ! grep -qxF "$BEGIN" "$DOC" || ! grep -qxF "$END" "$DOC" \
   || ! grep -qxF "$TREE_BEGIN" "$DOC" || ! grep -qxF "$TREE_END" "$DOC"; then
  echo "architecture: $DOC lacks the graph markers" >&2
  exit 2
fi
# The document with its block replaced by the new one.
awk -v begin="$BEGIN" -v end="$END" -v block="$TMP/block.md" \
    -v tbegin="$TREE_BEGIN" -v tend="$TREE_END" -v tree="$TMP/tree.md" '
  $0 == begin { while ((getline line < block) > 0) print line; skip = 1; next }
  $0 == tbegin { while ((getline line < tree) > 0) print line; skip = 1; next }
  $0 == end || $0 == tend { skip = 0; next }
  !skip { print }
' "$DOC" > "$TMP/doc.md"

if [ "$check" -eq 1 ]; then
  if ! diff -u "$DOC" "$TMP/doc.md"; then
    echo "architecture: the graph or the folder tree in $DOC is out of date; run scripts/architecture.sh" >&2
    exit 1
  fi
  echo "architecture: the graph and the folder tree in $DOC are current"
  exit 0
fi

cp "$TMP/doc.md" "$DOC"
echo "architecture: wrote $DOC"
if command -v dot >/dev/null; then
  {
    echo 'digraph irthermo {'
    echo '  rankdir=TB; graph [fontname="Helvetica", fontsize=12]; node [fontname="Helvetica", fontsize=11]; edge [color="#555555"];'
    for g in programs widgets core external; do
      case $g in
        programs) style='shape=box, style="rounded,filled", fillcolor="#dbe9f6"'; title="Programs" ;;
        widgets) style='shape=box, style=filled, fillcolor="#fde9c8"'; title="Widget libraries" ;;
        core) style='shape=box, style=filled, fillcolor="#dff0d8"'; title="Core libraries: Qt Core only" ;;
        external) style='shape=hexagon, style=filled, fillcolor="#eeeeee"'; title="Outside libraries" ;;
      esac
      echo "  subgraph cluster_$g { label=\"$title\"; color=\"#bbbbbb\"; node [$style];"
      while read -r _ grp nm; do
        if [ "$grp" = "$g" ]; then echo "    \"$nm\";"; fi
      done < <(grep '^node ' "$TMP/graph.txt")
      echo '  }'
    done
    while read -r _ from to; do
      echo "  \"$from\" -> \"$to\";"
    done < <(grep '^edge ' "$TMP/graph.txt")
    echo '}'
  } > "$TMP/graph-ours.dot"
  dot -Tsvg "$TMP/graph-ours.dot" -o "$SVG"
  echo "architecture: wrote $SVG"
else
  echo "architecture: graphviz (dot) is not installed; $SVG left as it is"
fi
