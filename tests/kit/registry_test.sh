#!/bin/sh
# registry_test.sh CMAKE SOURCE_DIR: the registry is the one list of programs. In a copy of
# the tree: a new folder with its row is a program of the build and of the scripts' table;
# a row whose folder is missing, and a folder without a row, each stop configuring with a
# line that names them. And the README's table of programs is the registry's list.
set -eu
cmake=$1; src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

names=$("$cmake" -DFIELDS=name -P "$src/cmake/Registry.cmake")
readme=$(sed -n '/^## The programs/,/^## /s/^| `\([a-z0-9]*\)` |.*/\1/p' "$src/README.md")
[ "$names" = "$readme" ] || { echo "README's table of programs is not the registry's list:"; echo "$readme"; exit 1; }

(cd "$src" && tar cf - --exclude='./build*' --exclude='./.git' --exclude='./web/tests/node_modules' .) |
  (mkdir "$tmp/tree" && cd "$tmp/tree" && tar xf -)
tree=$tmp/tree
configure() { "$cmake" -S "$tree" -B "$tmp/build" -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF >"$tmp/log" 2>&1; }

# A new program: a copy of the example under another name, and its row.
cp -R "$tree/examples/palettecycle" "$tree/examples/newprogram"
mv "$tree/examples/newprogram/palettecycle.cpp" "$tree/examples/newprogram/newprogram.cpp"
sed -i "s/palettecycle/newprogram/g" "$tree/examples/newprogram/CMakeLists.txt" "$tree/examples/newprogram/newprogram.cpp"
python3 - "$tree/programs/registry.json" <<'PY'
import json, sys
reg = json.load(open(sys.argv[1]))
row = dict(next(p for p in reg["programs"] if p["name"] == "palettecycle"), name="newprogram", dir="examples/newprogram")
reg["programs"].append(row)
json.dump(reg, open(sys.argv[1], "w"), indent=2)
PY
configure || { cat "$tmp/log"; exit 1; }
"$cmake" --build "$tmp/build" --target help | grep -x '\.\.\. newprogram' >/dev/null || { echo "no target newprogram"; exit 1; }
"$cmake" -DFIELDS="name dir" -P "$tree/cmake/Registry.cmake" | grep -qx 'newprogram	examples/newprogram' ||
  { echo "newprogram is not in the scripts' table"; exit 1; }

# The same row, its folder gone.
mv "$tree/examples/newprogram" "$tmp/moved-away"
if configure; then echo "configured with a row whose folder is missing"; exit 1; fi
grep -q 'newprogram names examples/newprogram, which is not a folder' "$tmp/log" || { cat "$tmp/log"; exit 1; }

# The folder back without its row.
mv "$tmp/moved-away" "$tree/examples/stray"
cp "$src/programs/registry.json" "$tree/programs/registry.json"
if configure; then echo "configured with a folder that has no row"; exit 1; fi
grep -q 'examples/stray has no row in programs/registry.json' "$tmp/log" || { cat "$tmp/log"; exit 1; }

# The scripts read the table by the fields' names: a field put first in every row shifts
# none of them, and a field that no row has stops with a line naming it.
fields="name dir pace bench_frames phases.length data summary watch gallery.keys gallery.every gallery.gif_fps"
"$cmake" -DFIELDS="$fields" -P "$src/cmake/Registry.cmake" >"$tmp/before.tsv"
python3 - "$tree/programs/registry.json" <<'PY'
import json, sys
reg = json.load(open(sys.argv[1]))
reg["programs"] = [dict({"added": "a new field\twith a tab"}, **row) for row in reg["programs"]]
json.dump(reg, open(sys.argv[1], "w"), indent=2)
PY
"$cmake" -DFIELDS="$fields" -P "$tree/cmake/Registry.cmake" >"$tmp/after.tsv"
cmp -s "$tmp/before.tsv" "$tmp/after.tsv" || { echo "a new field shifted the table:"; diff "$tmp/before.tsv" "$tmp/after.tsv"; exit 1; }
[ "$(wc -l <"$tmp/after.tsv")" -eq "$(echo "$names" | wc -l)" ] || { echo "the table has not one line a program"; exit 1; }
if "$cmake" -DFIELDS="name nosuch" -P "$tree/cmake/Registry.cmake" >/dev/null 2>"$tmp/err"; then
  echo "the table was written with a field no row has"; exit 1
fi
grep -q 'no text, number or list "nosuch"' "$tmp/err" || { cat "$tmp/err"; exit 1; }
echo "the registry is the one list of programs"
