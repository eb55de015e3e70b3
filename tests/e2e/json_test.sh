#!/usr/bin/env bash
# The real binary's --json documents on the demo BBS parse as JSON and hold
# the facts of the text beside them; -C runs as if started in the directory.
#   json_test.sh TARVEX_BINARY SOURCE_DIR [EMULATOR...]
# (a cross build names its emulator, which runs the binary)
set -euo pipefail
bin=$1
src=$2
shift 2
run=("$@" "$bin")
scratch=$(mktemp -d /tmp/tarvex-json-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }
cp -r "$src/examples/demo" "$scratch/bbs"
cd "$scratch"

status() { local s=0; "$@" > /dev/null 2>&1 || s=$?; echo "$s"; }

# The demo as it is, and with a LAST_MSG that reads otherwise than meant
# and a word list that ends in blanks, which a run fails on.
cp -r bbs broken
sed -i 's/^last_msg = *\([0-9]*\)/last_msg = \1O0/' broken/tarvex/hold.002
printf 'spam\r\n   ' > broken/tarvex/BADWORD.LST
for tree in bbs broken; do
for mode in --check --dry-run; do
  text_status=$(status "${run[@]}" -C $tree "$mode" /1/2/)
  "${run[@]}" -C $tree "$mode" /1/2/ > "text$mode" 2> /dev/null || true
  json_status=$(status "${run[@]}" -C $tree "$mode" --json /1/2/)
  "${run[@]}" -C $tree "$mode" --json /1/2/ > "json$mode" 2> /dev/null || true
  [ "$text_status" = "$json_status" ] || fail "$tree $mode: status $text_status as text, $json_status as JSON"
  [ $tree = bbs ] || [ "$text_status" != 0 ] || fail "$tree $mode: status 0"
  python3 - "$mode" "json$mode" "text$mode" "$json_status" <<'PY' || fail "$tree $mode: the JSON document"
import json, re, sys
mode, json_path, text_path, status = sys.argv[1:]
doc = json.load(open(json_path, encoding="ascii"))
text = open(text_path, encoding="latin-1").read()
# The two runs read the clock apart.
clock = lambda t: re.sub(r"\d\d:\d\d:\d\d", "HH:MM:SS", re.sub(r"\d\d-\d\d-\d\d\d\d", "MM-DD-YYYY", t))
assert doc["status"] == int(status), (doc["status"], status)
if mode == "--check":
    assert "\n" + doc["verdict"] + "\n" in text, doc["verdict"]
    assert len(doc["errors"]) == text.count("  error: "), doc["errors"]
    warnings = text.split("\nWarnings\n")[1].split("\n\n")[0].split("\n") if "\nWarnings\n" in text else []
    assert len(doc["warnings"]) == len([w for w in warnings if not w.startswith("    ")]), doc["warnings"]
    for w in doc["warnings"]:
        assert "\n    " + w["text"] + "\n" in text, w
    for c in doc["configuration_files"]:
        assert "\nConfiguration file %s\n" % c["file"] in text, c["file"]
    used_by = [l for l in text.split("\nBad-word list ")[1].split("\n") if l.startswith("  used by ")]
    for f in doc["bad_word_list"]["used_by"]:
        assert f in used_by[0], f
else:
    assert clock(text).startswith(clock(doc["console"])), "console stream"
    held = [h["message"] for f in doc["configuration_files"] for h in f["held"]]
    assert len(held) == text.count(" as Msg.# "), held
    for m in held:
        assert " as Msg.# %s Held" % m in text, m
    for c in doc["changes"]:
        assert c["file"] in text, c
PY
done
done

# A run with -C from elsewhere prints and writes what a run started there does.
cp -r bbs bbs2
"${run[@]}" -C bbs /1/2/ > out.c
(cd bbs2 && "${run[@]}" /1/2/ > ../out.plain)
sed -E 's/\(..:..:..\)//' out.c > a; sed -E 's/\(..:..:..\)//' out.plain > b
cmp -s a b || fail "-C: the console differs"
cmp -s bbs/tarvex/hold.001 bbs2/tarvex/hold.001 || fail "-C: hold.001 differs"
cmp -s bbs/mail/msgs.dat bbs2/mail/msgs.dat || fail "-C: the index differs"
echo "json and -C checks passed"
