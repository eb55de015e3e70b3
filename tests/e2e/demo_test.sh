#!/usr/bin/env bash
# Runs the real binary on a scratch copy of the demo BBS and compares what it
# printed and wrote with the golden files, the clock masked. Two runs: the
# second finds nothing new. UPDATE_GOLDEN=1 rewrites the goldens after a
# deliberate change; KEEP_SCRATCH=1 keeps the scratch directory.
#   demo_test.sh TARVEX_BINARY SOURCE_DIR [EMULATOR...]
# (a cross build names its emulator, which runs the binary)
set -euo pipefail
bin=$1
src=$2
shift 2
run=("$@" "$bin")
golden=$src/tests/e2e/golden
scratch=$(mktemp -d /tmp/tarvex-e2e-XXXXXX)
[ "${KEEP_SCRATCH:-}" = 1 ] && echo "scratch: $scratch" || trap 'rm -rf "$scratch"' EXIT
cp -r "$src/examples/demo" "$scratch/bbs"
cd "$scratch/bbs"

mask() { sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}/MM-DD-YYYY at HH:MM:SS/; s/ran at \([0-9]{2}:[0-9]{2}:[0-9]{2}\)/ran at (HH:MM:SS)/'; }
held() { od -An -v -tu1 -w272 mail/msgs.dat | awk '{ printf "%d %d %d\n", $1 + 256 * $2, $4, $143 }'; }

status=0
"${run[@]}" ${TARVEX_TEST_THREADS:+--threads "$TARVEX_TEST_THREADS"} /1/2/ > "$scratch/console1" || status=$?
[ "$status" = 0 ] || { echo "exit status $status"; exit 1; }
mask < "$scratch/console1" > "$scratch/out.console1"
mask < HOLD.OUT > "$scratch/out.HOLD.OUT"
cp tarvex/hold.001 "$scratch/out.hold.001"
cp tarvex/hold.002 "$scratch/out.hold.002"
held > "$scratch/out.records"
ls mail | sort > "$scratch/out.mail"
"${run[@]}" ${TARVEX_TEST_THREADS:+--threads "$TARVEX_TEST_THREADS"} /1/2/ | mask > "$scratch/out.console2"
mask < HOLD.OUT > "$scratch/out.HOLD.OUT.2"

# Everything the host owns beyond the two bytes of each held record is
# unchanged.
python3 - "$src/examples/demo/mail/msgs.dat" mail/msgs.dat <<'PY'
import sys
old, new = (open(p, "rb").read() for p in sys.argv[1:])
assert len(old) == len(new), "index length changed"
for off in range(0, len(old), 272):
    a, b = old[off:off + 272], new[off:off + 272]
    for i in range(272):
        if a[i] != b[i] and i not in (3, 142):
            sys.exit("record at %d changed at offset %d" % (off, i))
    if a != b:
        assert b[3] == a[3] + 1 and a[3] % 2 == 0 and a[3] <= 32 and b[142] == 139, "bad hold at %d" % off
PY

fail=0
for f in console1 HOLD.OUT hold.001 hold.002 records mail console2 HOLD.OUT.2; do
  if [ "${UPDATE_GOLDEN:-}" = 1 ]; then
    cp "$scratch/out.$f" "$golden/$f"
  elif ! cmp -s "$scratch/out.$f" "$golden/$f"; then
    echo "--- $f differs from its golden file:"
    diff <(cat -A "$golden/$f") <(cat -A "$scratch/out.$f") | head -40 || true
    fail=1
  fi
done
exit $fail
