#!/bin/sh
# install_test.sh CMAKE BUILD_DIR: installs the build into a fresh prefix, then runs every
# program from an unrelated directory without --data, and again after the prefix has been
# moved; each run's dump must be the build's own run's, read from build/data.
set -eu
cmake=$1; build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
mkdir "$tmp/elsewhere"

clock=1000000000
runs="shadeline1:5 shadeline2:5 shadeline3:5 flatpoly:20 gouraud:20 gouraudclip:20
twirl:30,60,90,100 pyramid:20 fullpage:20 dirtyrect:20"

check() {
  prefix=$1
  for run in $runs; do
    name=${run%%:*}; keys=${run#*:}
    "$build/bin/$name" --headless --keys "$keys" --clock $clock --data "$build/data" --dump "$tmp/want.bin"
    (cd "$tmp/elsewhere" && "$prefix/bin/$name" --headless --keys "$keys" --clock $clock --dump "$tmp/got.bin") ||
      { echo "$prefix/bin/$name failed"; exit 1; }
    cmp "$tmp/want.bin" "$tmp/got.bin" || { echo "$name: the installed program drew something else"; exit 1; }
  done
  (cd "$tmp/elsewhere" && "$prefix/bin/vgakit" info "$prefix/share/mode13/data/anim.spr" >/dev/null) ||
    { echo "$prefix/bin/vgakit failed"; exit 1; }
  [ -f "$prefix/share/doc/mode13/README.md" ] || { echo "no README in $prefix/share/doc/mode13"; exit 1; }
}

check "$tmp/prefix"
mv "$tmp/prefix" "$tmp/moved"
check "$tmp/moved"
echo "installed programs run from anywhere"
