#!/usr/bin/env bash
# The real binary's command line: --version, --help and a refused option
# touch no file, and on a terminal the start lines overwrite one another
# ("\r"), as a status line.
#   cli_test.sh TARVEX_BINARY SOURCE_DIR [EMULATOR...]
# (a cross build names its emulator, which runs the binary)
set -euo pipefail
bin=$1
src=$2
shift 2
run=("$@" "$bin")
scratch=$(mktemp -d /tmp/tarvex-cli-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
fail() { echo "FAIL: $*"; exit 1; }

[ "$("${run[@]}" --version)" = "tarvex V2.12B" ] || fail "--version"
"${run[@]}" --help | grep -q "hold.001" || fail "--help"
"${run[@]}" -h >/dev/null || fail "-h"
[ -z "$(ls -A)" ] || fail "--help or --version touched a file: $(ls -A)"

# An option the program does not take is refused: status 2, nothing on
# stdout, one line on stderr, no file touched.
status=0
"${run[@]}" --chek /1/2/ > out 2> err || status=$?
[ "$status" = 2 ] || fail "--chek: exit status $status"
[ ! -s out ] || fail "--chek printed on stdout"
[ "$(wc -l < err)" = 1 ] && grep -q -- '--chek' err || fail "--chek: stderr $(cat err)"
rm out err
[ -z "$(ls -A)" ] || fail "a refused option touched a file: $(ls -A)"

for bad in "--threads" "--threads 0" "--threads 17" "--threads x"; do
  status=0
  "${run[@]}" $bad > out 2>&1 || status=$?
  [ "$status" = 2 ] || fail "'$bad' should exit with 2, not $status"
done

cp -r "$src/examples/demo" bbs
cd bbs
script -qec "${run[*]} /1/2/" /dev/null > ../tty.out < /dev/null
tr -d '\n' < ../tty.out | grep -q $'hold.001 started          \rSRV>:Tarvex V2.12B processing hold.002 started' ||
  fail "terminal rendering: $(cat -A ../tty.out)"
echo "cli checks passed"
