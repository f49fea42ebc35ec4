#!/bin/sh
# scripts_usage_test.sh SOURCE_DIR: scripts/test, gallery and demo answer --help with their
# usage (status 0) and a wrong argument with it on stderr (status 2), and start no work:
# every tool they would build, test or install with is replaced by one that says so.
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/fake"
for tool in cmake ctest apt-get sudo dpkg-query mkdir; do
  printf '#!/bin/sh\necho "started %s" >&2\nexit 99\n' "$tool" >"$tmp/fake/$tool"
  chmod +x "$tmp/fake/$tool"
done
fail=0
for script in test gallery demo; do
  status=0
  PATH="$tmp/fake:$PATH" "$src/scripts/$script" --help >"$tmp/out" 2>"$tmp/err" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^Usage: scripts/$script" "$tmp/out" || [ -s "$tmp/err" ]; then
    echo "scripts/$script --help: status $status, stdout:"; cat "$tmp/out"; echo "stderr:"; cat "$tmp/err"; fail=1
  fi
  status=0
  PATH="$tmp/fake:$PATH" "$src/scripts/$script" --no-such-option >"$tmp/out" 2>"$tmp/err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -q "^Usage: scripts/$script" "$tmp/err" || grep -q "^started " "$tmp/err"; then
    echo "scripts/$script --no-such-option: status $status, stderr:"; cat "$tmp/err"; fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "every script answers --help and refuses a wrong argument"
exit "$fail"
