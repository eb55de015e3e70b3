#!/usr/bin/env bash
# The manual page renders without a warning, has its sections, and names
# every option that --help lists.
#   manpage_test.sh TARVEX_BINARY PAGE [EMULATOR...]
# (a cross build names its emulator, which runs the binary)
set -euo pipefail
bin=$1
page=$2
shift 2
run=("$@" "$bin")
fail() { echo "FAIL: $*"; exit 1; }
command -v man >/dev/null || { echo "SKIP: man is missing"; exit 0; }
scratch=$(mktemp -d /tmp/tarvex-man-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

MANWIDTH=80 man --warnings -l "$page" > "$scratch/page" 2> "$scratch/err" || fail "man -l $page"
[ ! -s "$scratch/err" ] || fail "warnings: $(cat "$scratch/err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "CONFIGURATION FILE FORMAT" "EXIT STATUS" EXAMPLES; do
  grep -q "^$section\$" "$scratch/page" || fail "no $section section"
done
# A --help that does not run would leave the loop below nothing to check.
help=$("${run[@]}" --help) || fail "--help"
for option in $(grep -oE -- '--[a-z-]+' <<< "$help" | sort -u); do
  grep -q -- "$option" "$scratch/page" || fail "$option is in --help but not in the page"
done
for file in PARMS.BB BADWORD.LST HOLD.OUT hold.NNN MSG_FILE MSG_DIR; do
  grep -q -- "$file" "$scratch/page" || fail "$file is not named in the page"
done
echo "manual page checks passed"
