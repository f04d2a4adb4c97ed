#!/usr/bin/env bash
# Runs the real-host end-to-end tests and writes Vitest's JSON report to $1; further
# arguments go to Vitest.
# QM_E2E_BINARY picks another host program (default build/host/qm-maker).
set -euo pipefail
cd "$(dirname "$0")/../.."
report=${1:-build/test-results/host-e2e.json}
shift || true
mkdir -p "$(dirname "$report")"
exec npx vitest run --config host/e2e/vitest.config.ts --reporter=default --reporter=json --outputFile="$report" "$@"
