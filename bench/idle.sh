#!/bin/sh
# Idle benchmark of the console: CPU, bytes per second and key-to-screen
# latency of a program polling the keyboard and redrawing a clock line.
# Usage: bench/idle.sh [build-dir] [seconds]   (not a test; prints figures)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
if [ ! -x "$build/bin/kv_idle_clock" ]; then
  cmake -S "$here/.." -B "$build" >/dev/null
  cmake --build "$build" --target kv_idle_clock -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
exec python3 "$here/idle_bench.py" "$build/bin/kv_idle_clock" "$seconds"
