#!/usr/bin/env bash
# Cold start to first paint: qm-maker against a bare WebKitGTK view that loads the same
# front-end files from build/frontend, alternating, each run with fresh HOME and XDG folders.
# Usage: bench/cold-start/run.sh [runs]   (QM_BENCH_BINARY picks the host, default build/host/qm-maker)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
host=$(realpath "${QM_BENCH_BINARY:-build/host/qm-maker}")
out=build/bench
mkdir -p "$out"
cflags=$(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0 x11)
gcc -O2 -o "$out/minimal_view" bench/cold-start/minimal_view.c $cflags
gcc -O2 -o "$out/first_paint" bench/cold-start/first_paint.c $cflags

# The screen is the window's size, so the window covers it and any second colour is the page.
# Xvfb picks a free display itself (-displayfd) and writes its number once it is ready.
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for ((tries = 0; tries < 200; tries++)); do
  [[ -s "$scratch/display" ]] && break
  kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
display=":$(tr -d '[:space:]' <"$scratch/display")"
[[ "$display" != ":" ]] || { echo "Xvfb named no display" >&2; exit 1; }

measure() {
  local dir
  dir=$(mktemp -d -p "$scratch")
  mkdir -p "$dir"/{home,data,config,cache,runtime}
  chmod 700 "$dir/runtime"
  env DISPLAY="$display" HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$out/first_paint" "$@" 2>/dev/null
  sleep 0.3 # the web process ends just after its host
  rm -rf "$dir" 2>/dev/null || true
}

host_ms=()
view_ms=()
for ((i = 0; i < runs; i++)); do
  host_ms+=("$(measure "$host")")
  view_ms+=("$(measure "$out/minimal_view" "$PWD/build/frontend")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
h=$(median "${host_ms[@]}")
v=$(median "${view_ms[@]}")
echo "qm-maker      ms: ${host_ms[*]}  median $h"
echo "minimal view  ms: ${view_ms[*]}  median $v"
awk -v h="$h" -v v="$v" 'BEGIN {printf "ratio qm-maker / minimal view: %.2f\n", h / v}'
