#!/usr/bin/env bash
# Runs one link of a program's module (the command line is the arguments) and fails it
# when the ASYNCIFY list names a function that is not in the module: a renamed or inlined
# function would otherwise be dropped from the instrumented path with a warning, and the
# program would fail only in a browser, at its first yield. A module that links has its
# JavaScript's local names shortened (MODE13_MINIFY, web/minify.cjs).
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2> >(tee "$log" >&2)
status=$?
wait
[ "$status" -eq 0 ] || exit "$status"
out=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
if grep -q '^warning: Asyncify .*list contained a non-' "$log"; then
  echo "error: ${out:-the module}: the ASYNCIFY list names what is not in the module (each line above):" \
    "correct the list, or keep the function from being inlined" >&2
  # Left in place, the output would count as built.
  [ -n "$out" ] && rm -f "$out" "${out%.js}.wasm"
  exit 1
fi
# The module's JavaScript, its local names shortened (a fifth of its download).
if [ -n "${MODE13_MINIFY:-}" ] && [ "${out##*.}" = js ]; then
  if ! node "$MODE13_MINIFY" "$MODE13_TERSER" "$out"; then
    echo "error: $out: its names could not be shortened" >&2
    rm -f "$out" "${out%.js}.wasm"
    exit 1
  fi
fi
