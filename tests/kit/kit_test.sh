#!/bin/sh
# kit_test.sh CMAKE BUILD_DIR CXX "FLAGS" [COUNTED_CXX]: installs the build into a fresh prefix and moves
# it, then builds a copy of examples/palettecycle outside the tree against it, once with
# find_package(mode13) and once with pkg-config, and runs both from an unrelated directory:
# their dumps must be the build's own palettecycle's, and so must the counts of the CMake
# build's palettecycle-counted and of the pkg-config build's, compiled by COUNTED_CXX (the
# build's clang); under Xvfb it also opens its window. FLAGS: the compiler and linker flags
# the build's libraries need of a program (a sanitizer's).
set -eu
cmake=$1; build=$2; cxx=$3; flags=$4; counted_cxx=${5:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
mv "$tmp/installed" "$tmp/prefix"
prefix=$tmp/prefix
if grep -rl "$source_dir" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" "$prefix/include" >"$tmp/paths" 2>/dev/null; then
  echo "the installed kit names the source tree: $(tr "\n" " " <"$tmp/paths")"; exit 1
fi

# Each public header on its own.
for h in pc krogfx kro tline run; do
  echo "#include <mode13/$h.h>" | "$cxx" -std=c++20 -fsyntax-only -x c++ -I "$prefix/include" - ||
    { echo "<mode13/$h.h> does not compile on its own"; exit 1; }
done

cp -R "$source_dir/examples/palettecycle" "$tmp/src"
"$cmake" -S "$tmp/src" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; exit 1; }
"$cmake" --build "$tmp/cmake-build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }

# shellcheck disable=SC2046,SC2086
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name mode13-host.pc)") &&
  "$cxx" $flags "$tmp/src/palettecycle.cpp" -o "$tmp/pkg-config-build" \
    $(PKG_CONFIG_PATH=$PKG_CONFIG_PATH pkg-config --cflags --libs mode13-krogfx mode13-host) ||
  { echo "palettecycle does not build with pkg-config's flags"; exit 1; }

mkdir "$tmp/elsewhere"
"$build/bin/palettecycle" --headless --keys 100 --dump "$tmp/want.bin"
for exe in "$tmp/cmake-build/palettecycle" "$tmp/pkg-config-build"; do
  (cd "$tmp/elsewhere" && "$exe" --headless --keys 100 --dump "$tmp/got.bin") || { echo "$exe failed"; exit 1; }
  cmp "$tmp/want.bin" "$tmp/got.bin" || { echo "$exe drew something else than the build's palettecycle"; exit 1; }
done
# Its counted build, made beside it from the kit's counted libraries, counts what the tree's
# counted palettecycle counts, frame by frame; a kit without them (a sanitizer build) says at
# configure time that there is none, and --counts says so in one line.
if [ -x "$build/bin/palettecycle-counted" ]; then
  [ -x "$tmp/cmake-build/palettecycle-counted" ] || { echo "no palettecycle-counted beside the kit's palettecycle"; exit 1; }
  "$build/bin/palettecycle" --headless --keys 50:Down,100 --record-counts "$tmp/want.csv"
  (cd "$tmp/elsewhere" && "$tmp/cmake-build/palettecycle" --headless --keys 50:Down,100 --record-counts "$tmp/got.csv") ||
    { echo "the kit's palettecycle failed to count"; exit 1; }
  cmp "$tmp/want.csv" "$tmp/got.csv" || { echo "the kit's palettecycle counted otherwise than the build's"; exit 1; }
  # With pkg-config's flags: its counted build beside it, compiled with clang, counts the same.
  [ -n "$counted_cxx" ] || { echo "a counted build but no clang named for it"; exit 1; }
  # shellcheck disable=SC2046
  "$counted_cxx" "$tmp/src/palettecycle.cpp" -o "$tmp/pkg-config-build-counted" \
    $(PKG_CONFIG_PATH=$PKG_CONFIG_PATH pkg-config --cflags --libs mode13-counted mode13-krogfx-counted mode13-host) ||
    { echo "palettecycle's counted build does not build with pkg-config's flags"; exit 1; }
  (cd "$tmp/elsewhere" && "$tmp/pkg-config-build" --headless --keys 50:Down,100 --record-counts "$tmp/got.csv") ||
    { echo "the pkg-config palettecycle failed to count"; exit 1; }
  cmp "$tmp/want.csv" "$tmp/got.csv" || { echo "the pkg-config palettecycle counted otherwise than the build's"; exit 1; }
else
  grep -q "no counted builds of the programs" "$tmp/configure.log" ||
    { echo "configuring on a kit without counted libraries does not say so"; exit 1; }
  if (cd "$tmp/elsewhere" && "$tmp/cmake-build/palettecycle" --headless --keys 5 --counts 2>"$tmp/counts.err"); then
    echo "--counts ran without a counted build"; exit 1
  fi
  [ "$(wc -l <"$tmp/counts.err")" -eq 1 ] && grep -q "no counted build" "$tmp/counts.err" ||
    { echo "--counts without a counted build: $(cat "$tmp/counts.err")"; exit 1; }
fi
# It reads the arrow keys by the machine's named scan codes: Down (0, 80) at frame 50 turns
# the flow inwards, so the last frame's palette is not the plain run's.
(cd "$tmp/elsewhere" && "$tmp/cmake-build/palettecycle" --headless --keys 50:Down,100 --dump "$tmp/down.bin") ||
  { echo "palettecycle failed with Down"; exit 1; }
if cmp -s "$tmp/want.bin" "$tmp/down.bin"; then echo "palettecycle did not turn at Down"; exit 1; fi
"$build/bin/palettecycle" --headless --keys 50:Down,100 --dump "$tmp/want-down.bin"
cmp "$tmp/want-down.bin" "$tmp/down.bin" || { echo "the kit's palettecycle turned otherwise than the build's"; exit 1; }
# The first program of the API reference's main page, as it stands there, on the same kit:
# the arrow keys move its square (Right at frame 50 moves it), any other key ends it.
mkdir "$tmp/first"
awk '/^```cpp$/ { on = 1; next } /^```$/ { on = 0 } on' "$source_dir/docs/mainpage.md" >"$tmp/first/first.cpp"
awk '/^```cmake$/ { on = 1; next } /^```$/ { on = 0 } on' "$source_dir/docs/mainpage.md" >"$tmp/first/CMakeLists.txt"
"$cmake" -S "$tmp/first" -B "$tmp/first-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$tmp/first.log" 2>&1 &&
  "$cmake" --build "$tmp/first-build" >>"$tmp/first.log" 2>&1 ||
  { cat "$tmp/first.log"; echo "the main page's first program does not build on the kit"; exit 1; }
(cd "$tmp/elsewhere" && "$tmp/first-build/first" --headless --keys 100 --dump "$tmp/still.bin" &&
   "$tmp/first-build/first" --headless --keys 40:Right,80:Right,120:Escape --dump "$tmp/moved.bin") ||
  { echo "the main page's first program failed"; exit 1; }
if cmp -s "$tmp/still.bin" "$tmp/moved.bin"; then echo "the first program's square did not move at Right"; exit 1; fi
# The API reference is installed with the kit, its main page first.
grep -q "A first program" "$prefix/share/doc/mode13/html/index.html" ||
  { echo "no API reference in $prefix/share/doc/mode13/html"; exit 1; }

# And in a window: the program finds the window module of the kit it was built on (not
# beside it, and not where the kit was configured to go). The run ends at its key.
if command -v xvfb-run >/dev/null 2>&1; then
  # What the display libraries keep is theirs, not the program's: no leak check for this run
  # under the sanitizers (the window tests suppress the same by library).
  (cd "$tmp/elsewhere" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
     timeout 60 xvfb-run -a "$tmp/cmake-build/palettecycle" --keys 20 --fps 0 2>"$tmp/window.log") ||
    { echo "the out-of-tree palettecycle did not run in a window: $(cat "$tmp/window.log")"; exit 1; }
fi
echo "a program outside the tree builds on the installed kit and runs"
