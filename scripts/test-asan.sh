#!/usr/bin/env bash
# Runs the host's own tests and the real-host end-to-end tests once against the host built with
# AddressSanitizer and UndefinedBehaviorSanitizer (`make asan`, in build-asan). Every sanitizer
# report fails the run; the reports are kept in build/test-results/asan/. Ends with the same
# "N passed, N failed" line as scripts/test-all.sh.
set -uo pipefail
cd "$(dirname "$0")/.."

asan_dir=build-asan
results=$PWD/build/test-results
reports=$results/asan
rm -rf "$reports"
mkdir -p "$reports"
status=0

# The host's libraries (GLib, GTK, WebKitGTK, fontconfig) keep allocations for the life of the
# process: those leaks are suppressed by library (scripts/lsan-suppressions.txt), ours are not.
# The web view's own processes are WebKit's programs, not built here: they inherit these options
# and ignore them.
# A host test bounds the program's peak memory during a large write: ASan's quarantine of freed
# memory (256 MiB by default) would count against it, so it keeps 16 MiB here.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:quarantine_size_mb=16:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

echo "== host (ctest, sanitized)"
ctest --test-dir "$asan_dir" --output-on-failure -j "$(nproc)" 2>&1 | tee "$results/ctest-asan.log" || status=1
line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$results/ctest-asan.log" | tail -1)
passed=0
failed=1
if [[ -n $line ]]; then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((total - failed))
fi

if [[ ${QM_ASAN_E2E:-1} != 0 ]]; then
  echo "== host-e2e (sanitized)"
  code=0
  QM_E2E_BINARY=$asan_dir/host/qm-maker QM_RUN_RECORD=$results/host-e2e-asan.record.json \
    host/e2e/run.sh "$results/host-e2e-asan.json" --reporter=./scripts/lib/run-record-reporter.mjs "$@" || code=$?
  ((code == 0)) || status=1
  summary=$(node scripts/lib/vitest-summary.mjs host-e2e-asan "$results/host-e2e-asan.json" \
    "$results/host-e2e-asan.record.json" "$code")
  read -r p f <<<"$(head -1 <<<"$summary")"
  tail -n +2 <<<"$summary" | sed '/^$/d'
  passed=$((passed + p))
  failed=$((failed + f))
fi

# Each report is one failure, named by its first error line.
for report in "$reports"/*; do
  [[ -f $report ]] || continue
  echo "FAILED sanitizer: $(basename "$report"): $(grep -m1 -E 'ERROR|runtime error' "$report" | cut -c1-200)"
  failed=$((failed + 1))
done

((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
