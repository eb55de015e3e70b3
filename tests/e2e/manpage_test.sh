#!/usr/bin/env bash
# The manual page renders without a warning, has its sections, names
# every option that --help lists, and its SYNOPSIS gives each mode the
# options that the usage lines of --help give it.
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
# A line per mode ("--check -C --json -q"), from usage lines on stdin: the
# lines that start with "tarvex --MODE", each with the lines indented under
# it that go on with it.
mode_options() {
  awk '{ sub(/^Usage:/, "") }
       /^ *tarvex / { if (line != "") print line; line = $0; next }
       /^ +\[/ && line != "" { line = line " " $0; next }
       { if (line != "") print line; line = "" }
       END { if (line != "") print line }' |
    while read -r _ mode rest; do
      case "$mode" in --*) ;; *) continue ;; esac
      echo "$mode $(grep -oE -- '(^| |\[)-{1,2}[A-Za-z][a-z-]*' <<< "$rest" | tr -d ' [' | sort -u | tr '\n' ' ')"
    done
}
synopsis=$(MANWIDTH=250 man -l "$page" 2> /dev/null | sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' | mode_options)
usage=$(sed -n '/^Usage:/,/^$/p' <<< "$help" | mode_options)
[ -n "$usage" ] || fail "no usage lines of a mode in --help"
[ "$synopsis" = "$usage" ] || fail "the SYNOPSIS and the usage of --help differ:
$(diff <(echo "$synopsis") <(echo "$usage"))"
for file in PARMS.BB BADWORD.LST HOLD.OUT hold.NNN MSG_FILE MSG_DIR; do
  grep -q -- "$file" "$scratch/page" || fail "$file is not named in the page"
done
echo "manual page checks passed"
