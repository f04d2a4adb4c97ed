#!/usr/bin/env bash
# The load check: runs `make test` on a clean clone of this repository while CPU-bound busy loops
# compete for every core, then prints the suite's summary, the wall time and the load average.
#
#   scripts/busy-test.sh [-n LOOPS] [-k] [REF]
#
# REF: the commit to test (default HEAD). LOOPS: busy loops (default twice the cores). -k keeps
# the clone. The whole log stays in a temporary file, named at the end. Exits with make's status.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
loops=$((2 * $(nproc)))
keep=0
while getopts 'n:k' option; do
  case $option in
    n) loops=$OPTARG ;;
    k) keep=1 ;;
    *) echo "usage: $0 [-n LOOPS] [-k] [REF]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ref=${1:-HEAD}
commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}")

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-busy-test.XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/qm-busy-test.XXXXXX.log")
busy=()
finish() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${busy[@]}" 2>/dev/null || true
  ((keep)) || rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The clone shares the repository's objects, so any commit of it can be checked out.
git clone --quiet --shared --no-checkout "$repo" "$work/repo"
git -C "$work/repo" checkout --quiet --detach "$commit"

for ((i = 0; i < loops; i++)); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
echo "busy-test: make test on $(git -C "$repo" log -1 --format='%h %s' "$commit") with $loops busy loops on $(nproc) cores (log: $log)"

start=$(date +%s)
status=0
make --no-print-directory -C "$work/repo" test >"$log" 2>&1 || status=$?
wall=$(($(date +%s) - start))
load=$(cut -d' ' -f1-3 /proc/loadavg)

grep -E '^(FAILED|FLAKY)' "$log" || true
grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || tail -n 1 "$log"
printf 'busy-test: wall %dm%02ds, load average %s, make exited %d\n' $((wall / 60)) $((wall % 60)) "$load" "$status"
((keep)) && echo "busy-test: the clone is kept in $work/repo"
exit "$status"
