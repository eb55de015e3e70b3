#!/usr/bin/env bash
# The long reliability run: the crash, power-loss, fault-sweep, two-runs and
# concurrent-host tests with STRESS times their seeded cases (default 20),
# sharded over every core, then every fuzz target for FUZZ_SECONDS each
# (default 600; 0 skips them). Prints the figures that docs/reliability.md
# quotes.
#   [JOBS=N] tests/reliability/long_run.sh [STRESS [FUZZ_SECONDS]]   (JOBS: shards, default every core)
set -euo pipefail
cd "$(dirname "$0")/../.."
stress=${1:-20}
fuzz_seconds=${2:-600}
jobs=${JOBS:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" >/dev/null
filter='*Crash*:*InterruptedRun*:*RandomPowerLoss*:*FaultSweep*:*ConcurrentHost*:*ReplacingHost*:*PackingHost*:*TwoRunsAtOnce*'
logs=$(mktemp -d)
for ((shard = 0; shard < jobs; ++shard)); do
  TARVEX_STRESS=$stress GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
    ./build/tarvex_tests --gtest_filter="$filter" >"$logs/shard-$shard.log" 2>&1 &
done
status=0
wait || status=1
grep -h -E "^\[  (PASSED|FAILED)" "$logs"/shard-*.log | sort | uniq -c
grep -h "^\[figures\]" "$logs"/shard-*.log | sort
awk '/^\[figures\] crash/ { for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "kills") kills += kv[2]; if (kv[1] == "runs") runs += kv[2]
       if (kv[1] == "marked") marked += kv[2]; if (kv[1] == "repeated") repeated += kv[2]; if (kv[1] == "torn") torn += kv[2] } }
     /^\[figures\] (process-stops|power-cuts|random-cuts)/ { for (i = 2; i <= NF; ++i) { split($i, kv, "=");
       if (kv[1] == "process-stops") stops += kv[2]; if (kv[1] == "power-cuts") cuts += kv[2]; if (kv[1] == "cuts") random += kv[2]
       if (kv[1] == "unheld-entries") unheld += kv[2] } }
     END { printf "kills survived: %d of %d runs (after them: %d records with the mark alone, %d entries cut short; %d entries repeated after the last runs)\n", kills, runs, marked, torn, repeated
           printf "stops before each change: %d process deaths, %d power losses\nrandom stops: %d\n", stops, cuts, random
           printf "entries of messages not held after a stop or cut (allowed): %d; held messages without an entry: 0 (any fails its test)\n", unheld }' \
  "$logs"/shard-*.log
if grep -q "^\[  FAILED" "$logs"/shard-*.log; then
  grep -h -B2 -A12 "Failure" "$logs"/shard-*.log | head -80
  status=1
fi
rm -rf "$logs"
if [ "$fuzz_seconds" -gt 0 ]; then
  ./scripts/fuzz "$fuzz_seconds" || status=1
fi
exit $status
