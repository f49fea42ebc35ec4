#!/bin/sh
# web_kit_test.sh NATIVE_BUILD WEB_BUILD: installs the browser build into a fresh prefix (the
# site and the kit built for the browser), builds a copy of examples/palettecycle outside the
# tree against it with emcmake, and runs the module under node from an unrelated directory:
# its dump must be the native build's palettecycle's, and its counted module's counts too.
# Then a program that gives up in the middle of its run (tests/kit/giveup), built the same
# way: headless and on a stand-in page (after yields), its own message and status.
set -eu
native=$(cd "$1" && pwd); web=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$web" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
for f in play.html palettecycle.js palettecycle.wasm data/tmap.raw; do
  [ -f "$tmp/prefix/share/mode13/site/$f" ] || { echo "the installed site has no $f"; exit 1; }
done
cp -R "$source_dir/examples/palettecycle" "$tmp/src"
# Emscripten's toolchain looks for packages under CMAKE_FIND_ROOT_PATH only.
emcmake cmake -S "$tmp/src" -B "$tmp/build" -DCMAKE_FIND_ROOT_PATH="$tmp/prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
mkdir "$tmp/elsewhere"
"$native/bin/palettecycle" --headless --keys 100 --dump "$tmp/want.bin"
(cd "$tmp/elsewhere" && node "$tmp/build/palettecycle.js" --headless --keys 100 --dump "$tmp/got.bin") ||
  { echo "the out-of-tree palettecycle.js failed under node"; exit 1; }
cmp "$tmp/want.bin" "$tmp/got.bin" || { echo "the out-of-tree palettecycle.js drew something else"; exit 1; }
# Its counted module, made beside it (palettecycle-counted.js, which palettecycle.js hands a
# counted run to), counts what the native build's counted palettecycle counts.
[ -f "$tmp/build/palettecycle-counted.js" ] || { echo "no palettecycle-counted.js beside the kit's palettecycle.js"; exit 1; }
"$native/bin/palettecycle" --headless --keys 50:Down,100 --record-counts "$tmp/want.csv"
(cd "$tmp/elsewhere" && node "$tmp/build/palettecycle.js" --headless --keys 50:Down,100 --record-counts "$tmp/got.csv") ||
  { echo "the out-of-tree palettecycle.js failed to count"; exit 1; }
cmp "$tmp/want.csv" "$tmp/got.csv" || { echo "the out-of-tree palettecycle.js counted otherwise than the native build"; exit 1; }

cp -R "$source_dir/tests/kit/giveup" "$tmp/giveup-src"
emcmake cmake -S "$tmp/giveup-src" -B "$tmp/giveup" -DCMAKE_FIND_ROOT_PATH="$tmp/prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/giveup" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
want="giveup: gave up at frame 40"
status=0
(cd "$tmp/elsewhere" && node "$tmp/giveup/giveup.js" --headless --frames 100) 2>"$tmp/err" || status=$?
[ "$status" -eq 3 ] && [ "$(cat "$tmp/err")" = "$want" ] ||
  { echo "headless, giveup.js ended with status $status and said: $(cat "$tmp/err")"; exit 1; }
# On the stand-in page, paced at 500 frames/s: its frames yield, and the page hears status 3.
status=0
(cd "$tmp/elsewhere" && node "$source_dir/web/tests/page-standin.cjs" "$tmp/giveup/giveup.js" 500) \
  >"$tmp/out" 2>"$tmp/err" || status=$?
draws=$(sed -n 's/^{"status":3,"draws":\([0-9]*\),.*/\1/p' "$tmp/out")
[ -n "$draws" ] && [ "$draws" -ge 3 ] && [ "$(cat "$tmp/err")" = "$want" ] ||
  { echo "on a page, giveup.js (exit $status) told the page $(cat "$tmp/out") and said: $(cat "$tmp/err")"; exit 1; }
echo "a program outside the tree builds on the installed browser kit and runs under node; one that gives up ends with its message"
