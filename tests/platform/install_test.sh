#!/bin/sh
# install_test.sh CMAKE BUILD_DIR: installs the build into a fresh prefix, then runs every
# program of the registry from an unrelated directory without --data, and again after the
# prefix has been moved; each run's dump must be the build's own run's, read from
# build/data. Every executable installed carries the mode13- prefix.
set -eu
cmake=$1; build=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
mkdir "$tmp/elsewhere"

for f in "$tmp/prefix/bin"/*; do
  case "${f##*/}" in mode13-*) ;; *) echo "installed without the mode13- prefix: bin/${f##*/}"; exit 1 ;; esac
done

clock=1000000000
# name and the keys of its gallery run, from the registry.
runs=$("$cmake" -DFIELDS="name gallery.keys" -P "$source_dir/cmake/Registry.cmake" | tr '\t' :)

check() {
  prefix=$1
  for run in $runs; do
    name=${run%%:*}; keys=${run#*:}
    "$build/bin/$name" --headless --keys "$keys" --clock $clock --data "$build/data" --dump "$tmp/want.bin"
    (cd "$tmp/elsewhere" && "$prefix/bin/mode13-$name" --headless --keys "$keys" --clock $clock --dump "$tmp/got.bin") ||
      { echo "$prefix/bin/mode13-$name failed"; exit 1; }
    cmp "$tmp/want.bin" "$tmp/got.bin" || { echo "$name: the installed program drew something else"; exit 1; }
  done
  (cd "$tmp/elsewhere" && "$prefix/bin/mode13-vgakit" info "$prefix/share/mode13/data/anim.spr" >/dev/null) ||
    { echo "$prefix/bin/mode13-vgakit failed"; exit 1; }
  [ -x "$prefix/bin/mode13-raw2rgb" ] || { echo "no mode13-raw2rgb in $prefix/bin"; exit 1; }
  # The README and every guide it links to, where its links point.
  for doc in $(grep -o '](docs/[a-z]*\.md)\|](HACKING\.md)' "$source_dir/README.md" | tr -d '()]') README.md; do
    [ -f "$prefix/share/doc/mode13/$doc" ] || { echo "no $doc in $prefix/share/doc/mode13"; exit 1; }
  done
}

check "$tmp/prefix"
mv "$tmp/prefix" "$tmp/moved"
check "$tmp/moved"
echo "installed programs run from anywhere"
