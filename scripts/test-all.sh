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
vitest_extra=(--retry=1 --reporter=./scripts/lib/flaky-reporter.mjs)

add() { passed=$((passed + $1)); failed=$((failed + $2)); }

# Counts from a Vitest JSON report; a report that is missing counts as one failure.
vitest_counts() {
  node -e '
    try {
      const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      // A file that fails to load fails without failing a test: count each such file once.
      const broken = (r.testResults ?? []).filter(
        (file) => file.status === "failed" && !(file.assertionResults ?? []).some((t) => t.status === "failed")
      ).length;
      console.log(`${r.numPassedTests} ${r.numFailedTests + broken}`);
    } catch {
      console.log("0 1");
    }
  ' "$1"
}

run_vitest() {
  local name=$1 report=$results/$1.json
  shift
  echo "== $name"
  rm -f "$report"
  npx vitest run "$@" "${vitest_extra[@]}" --reporter=default --reporter=json --outputFile="$report" || status=1
  read -r p f < <(vitest_counts "$report")
  echo "$name: $p passed, $f failed"
  add "$p" "$f"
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
  add 0 1
fi

run_vitest frontend-unit
run_vitest frontend-e2e --config frontend/e2e/vitest.config.ts

if [[ -x host/e2e/run.sh ]]; then
  echo "== host-e2e"
  host/e2e/run.sh "$results/host-e2e.json" "${vitest_extra[@]}" || status=1
  read -r p f < <(vitest_counts "$results/host-e2e.json")
  echo "host-e2e: $p passed, $f failed"
  add "$p" "$f"
fi

if [[ -s $QM_FLAKY_LOG ]]; then
  sed 's/^/FLAKY (passed on retry): /' "$QM_FLAKY_LOG"
fi

# Name every failed test just above the total, so the tail of a CI log says what broke.
if ((failed > 0)); then
  grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$ctest_log" | sed -E 's/^[[:space:]]*/FAILED host: /'
  for report in "$results"/frontend-unit.json "$results"/frontend-e2e.json "$results"/host-e2e.json; do
    [[ -f $report ]] || continue
    node -e '
      const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      const name = require("path").basename(process.argv[1], ".json");
      for (const file of r.testResults ?? []) {
        const where = require("path").relative(process.cwd(), file.name);
        const bad = (file.assertionResults ?? []).filter((t) => t.status === "failed");
        if (file.status === "failed" && bad.length === 0) console.log(`FAILED ${name}: ${where} (did not load: ${(file.message ?? "").split("\n")[0].slice(0, 200)})`);
        for (const t of bad) console.log(`FAILED ${name}: ${where} > ${t.fullName}: ${(t.failureMessages?.[0] ?? "").split("\n")[0].slice(0, 200)}`);
      }
    ' "$report" 2>/dev/null || echo "FAILED $report: unreadable"
  done
fi

((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
