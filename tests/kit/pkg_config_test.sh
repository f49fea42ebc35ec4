#!/bin/sh
# pkg_config_test.sh CMAKE BUILD_DIR CXX "FLAGS": installs the build into a fresh prefix and
# moves it, then builds a small program of its own (written here, not in the tree) on it
# with pkg-config's flags three ways, as a user would: pasted into a shell, in a Makefile
# and with CMake's pkg_check_modules. Each build runs from an unrelated directory and draws
# what the others draw; the shell's also opens its window under Xvfb, finding the kit's
# window module through the flags alone. FLAGS: what the build's libraries need of a
# program (a sanitizer's).
set -eu
cmake=$1; build=$2; cxx=$3; flags=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
mv "$tmp/installed" "$tmp/kit"
PKG_CONFIG_PATH=$(dirname "$(find "$tmp/kit" -name mode13-host.pc)")
export PKG_CONFIG_PATH

mkdir "$tmp/src" "$tmp/elsewhere"
cat >"$tmp/src/mover.cpp" <<'EOF'
// A square moved by the arrow keys; any other key ends the run.
#include <mode13/krogfx.h>
#include <mode13/pc.h>
#include <mode13/run.h>

namespace mover {

void main() {
    krogfx::setvga256();
    int x = 150, y = 90;
    for (;;) {
        std::uint8_t* screen = pc::video_memory();
        for (int i = 0; i < 64000; ++i) screen[i] = 0;
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) screen[(y + r) * 320 + x + c] = 15;
        if (!pc::kbhit()) continue;
        if (pc::getch() != pc::kExtendedKey) break;
        const int scan = pc::getch();
        if (scan == pc::kScanLeft && x > 0) x -= 4;
        if (scan == pc::kScanRight && x < 300) x += 4;
        if (scan == pc::kScanUp && y > 0) y -= 4;
        if (scan == pc::kScanDown && y < 180) y += 4;
    }
    krogfx::setvideomode(3);
}

}  // namespace mover

int main(int argc, char** argv) { return host::run(argc, argv, "mover", mover::main); }
EOF

# In a shell: the flags as pkg-config prints them, unquoted, as a user pastes them.
# shellcheck disable=SC2046,SC2086
(cd "$tmp/elsewhere" && "$cxx" $flags "$tmp/src/mover.cpp" -o "$tmp/shell-mover" \
   $(pkg-config --cflags --libs mode13-host mode13-krogfx)) >"$tmp/shell.log" 2>&1 ||
  { echo "mover does not build with pkg-config's flags in a shell: $(cat "$tmp/shell.log")"; exit 1; }

# In make: the same flags through $(shell ...).
cat >"$tmp/src/Makefile" <<EOF
mover: mover.cpp
	\$(CXX) $flags mover.cpp -o \$@ \$(shell pkg-config --cflags --libs mode13-host mode13-krogfx)
EOF
make -C "$tmp/src" CXX="$cxx" >"$tmp/make.log" 2>&1 ||
  { echo "mover does not build with pkg-config's flags in make: $(cat "$tmp/make.log")"; exit 1; }

# In CMake: pkg_check_modules' imported target.
cat >"$tmp/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(mover CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MODE13 REQUIRED IMPORTED_TARGET mode13-host mode13-krogfx)
add_executable(mover mover.cpp)
target_link_libraries(mover PRIVATE PkgConfig::MODE13)
EOF
{ "$cmake" -S "$tmp/src" -B "$tmp/cmake-build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" && "$cmake" --build "$tmp/cmake-build"; } >"$tmp/cmake.log" 2>&1 ||
  { echo "mover does not build with pkg-config's flags in CMake: $(cat "$tmp/cmake.log")"; exit 1; }

# Right twice, Down once, then Space: the square ends 8 right and 4 down of where it began.
printf 'mode13 keys 1\nprogram mover\nclock 0\nkey 5 0 77\nkey 6 0 77\nkey 7 0 80\nkey 9 32\nend 9\n' >"$tmp/moves.keys"
for exe in "$tmp/shell-mover" "$tmp/src/mover" "$tmp/cmake-build/mover"; do
  (cd "$tmp/elsewhere" && "$exe" --headless --replay "$tmp/moves.keys" --dump "$tmp/got.bin") ||
    { echo "$exe failed headless"; exit 1; }
  if [ -f "$tmp/want.bin" ]; then
    cmp -s "$tmp/want.bin" "$tmp/got.bin" || { echo "$exe drew otherwise than $tmp/shell-mover"; exit 1; }
  else
    mv "$tmp/got.bin" "$tmp/want.bin"
  fi
done
# The square's top left corner, after the moves, is at (158, 94): pixel 94 * 320 + 158.
corner=$(od -An -tu1 -j $((94 * 320 + 158)) -N 1 "$tmp/want.bin" | tr -d ' ')
before=$(od -An -tu1 -j $((94 * 320 + 157)) -N 1 "$tmp/want.bin" | tr -d ' ')
[ "$corner" = 15 ] && [ "$before" = 0 ] || { echo "mover's square is not where the keys moved it"; exit 1; }

# The window: the shell's build opens it under Xvfb from elsewhere, with no hint but its flags.
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is missing (scripts/setup test installs it)"; exit 1; }
(cd "$tmp/elsewhere" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
   timeout 60 xvfb-run -a "$tmp/shell-mover" --keys 20 --fps 0 2>"$tmp/window.log") ||
  { echo "the shell's mover did not run in a window: $(cat "$tmp/window.log")"; exit 1; }
echo "a program built with pkg-config's flags, in a shell, make and CMake, runs on a moved kit, in a window too"
