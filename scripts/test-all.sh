#!/usr/bin/env bash
# Runs every test runner, prints each one's summary, and ends with one line summing them all.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
status=0
results=build/test-results
mkdir -p "$results"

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
  npx vitest run "$@" --reporter=default --reporter=json --outputFile="$report" || status=1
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
  host/e2e/run.sh "$results/host-e2e.json" || status=1
  read -r p f < <(vitest_counts "$results/host-e2e.json")
  echo "host-e2e: $p passed, $f failed"
  add "$p" "$f"
fi

((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
