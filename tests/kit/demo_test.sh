#!/bin/sh
# demo_test.sh CMAKE SOURCE_DIR: scripts/demo with a display runs the registry's programs in
# its order, each at its pace with its what-to-watch line as the window's caption, goes on
# when one ends normally and stops the whole demo when one ends with status 3 (Ctrl+Q in its
# window). The programs are stand-ins that note how they were run.
set -eu
cmake=$1; src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" -DFIELDS="name pace watch" -P "$src/cmake/Registry.cmake" >"$tmp/programs.tsv"
first=$(sed -n 1p "$tmp/programs.tsv" | cut -f1)
second=$(sed -n 2p "$tmp/programs.tsv" | cut -f1)
mkdir "$tmp/bin"
for name in $(cut -f1 "$tmp/programs.tsv"); do
  # Each stand-in takes --caption, notes its arguments one a line, and ends as told.
  cat >"$tmp/bin/$name" <<STANDIN
#!/bin/sh
[ "\$1" = --help ] && { echo "--caption TEXT"; exit 0; }
{ echo "run $name"; for a in "\$@"; do echo "\$a"; done; } >>"$tmp/runs"
[ "$name" = "$second" ] && exit 3
exit 0
STANDIN
  chmod +x "$tmp/bin/$name"
done

status=0
(cd "$tmp" && DISPLAY=:stand-in MODE13_BIN="$tmp/bin" MODE13_DATA="$tmp" "$src/scripts/demo" >"$tmp/out" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/out"; echo "the demo ended with status $status"; exit 1; }
grep '^run ' "$tmp/runs" >"$tmp/order"
printf 'run %s\nrun %s\n' "$first" "$second" | cmp -s - "$tmp/order" ||
  { echo "ran, in this order (want $first, then $second, then nothing):"; cat "$tmp/order"; exit 1; }
for name in "$first" "$second"; do
  row=$(awk -F '\t' -v n="$name" '$1 == n' "$tmp/programs.tsv")
  pace=$(echo "$row" | cut -f2); watch=$(echo "$row" | cut -f3)
  sed -n "/^run $name\$/,/^run /p" "$tmp/runs" >"$tmp/args"
  grep -qx -- "$pace" "$tmp/args" && grep -qx -- "--fps" "$tmp/args" || { echo "$name not run at --fps $pace"; exit 1; }
  grep -qxF -- "$watch" "$tmp/args" || { echo "$name's caption is not its what-to-watch line"; cat "$tmp/args"; exit 1; }
done
grep -q 'Ctrl+Q' "$tmp/out" || { echo "the demo did not say it was ended from the window"; cat "$tmp/out"; exit 1; }
echo "the demo follows the registry and stops at Ctrl+Q"
