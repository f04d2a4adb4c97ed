#!/usr/bin/env bash
# Runs every test runner, prints each one's summary, and ends with one line summing them all.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
status=0
results=build/test-results
mkdir -p "$results"
# The whole suite runs on a busy machine: a test gets one more try, and every test that
# needed it is named at the end (scripts/lib/flaky-reporter.mjs), so it can be steadied.
export QM_FLAKY_LOG=$PWD/$results/flaky.log
rm -f "$QM_FLAKY_LOG"
vitest_extra=(--retry=1 --reporter=./scripts/lib/flaky-reporter.mjs --reporter=./scripts/lib/run-record-reporter.mjs)

add() { passed=$((passed + $1)); failed=$((failed + $2)); }

# Counts one Vitest run (scripts/lib/vitest-summary.mjs): its failed tests, and every test file
# that did not run all its tests (failed to load, or its worker never started) and every error
# outside the tests as one failure each. Its FAILED lines are kept for the end of the log.
failures=$results/failures.txt
rm -f "$failures"
count_vitest() {
  local name=$1 code=$2 summary p f
  summary=$(node scripts/lib/vitest-summary.mjs "$name" "$results/$name.json" "$results/$name.record.json" "$code")
  read -r p f <<<"$(head -1 <<<"$summary")"
  tail -n +2 <<<"$summary" | sed '/^$/d' >>"$failures"
  echo "$name: $p passed, $f failed"
  add "$p" "$f"
}

run_vitest() {
  local name=$1 code=0
  shift
  echo "== $name"
  rm -f "$results/$name.json" "$results/$name.record.json"
  QM_RUN_RECORD=$PWD/$results/$name.record.json npx vitest run "$@" "${vitest_extra[@]}" \
    --reporter=default --reporter=json --outputFile="$results/$name.json" || code=$?
  ((code == 0)) || status=1
  count_vitest "$name" "$code"
}

echo "== host (ctest)"
ctest_log=$results/ctest.log
ctest --test-dir build --output-on-failure -j "$(nproc)" 2>&1 | tee "$ctest_log" || status=1
line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -1)
if [[ -n $line ]]; then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  echo "host: $((total - bad)) passed, $bad failed"
  add $((total - bad)) "$bad"
else
  echo "host: no summary"
  echo "FAILED host: ctest printed no summary" >>"$failures"
  add 0 1
fi

run_vitest frontend-unit
run_vitest frontend-e2e --config frontend/e2e/vitest.config.ts

if [[ -x host/e2e/run.sh ]]; then
  echo "== host-e2e"
  rm -f "$results/host-e2e.json" "$results/host-e2e.record.json"
  code=0
  QM_RUN_RECORD=$PWD/$results/host-e2e.record.json host/e2e/run.sh "$results/host-e2e.json" "${vitest_extra[@]}" || code=$?
  ((code == 0)) || status=1
  count_vitest host-e2e "$code"
fi

if [[ -s $QM_FLAKY_LOG ]]; then
  sed 's/^/FLAKY (passed on retry): /' "$QM_FLAKY_LOG"
fi

# Name every failed test just above the total, so the tail of a CI log says what broke.
if ((failed > 0)); then
  grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$ctest_log" | sed -E 's/^[[:space:]]*/FAILED host: /'
  [[ -f $failures ]] && cat "$failures"
fi

((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
