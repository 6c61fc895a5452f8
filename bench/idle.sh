#!/bin/sh
# Idle benchmark of the console: CPU, bytes per second and key-to-screen
# latency of a program polling the keyboard and redrawing a clock line;
# then the same CPU and bytes for the main menu with its clock, when the
# menus are built.
# Usage: bench/idle.sh [build-dir] [seconds]   (not a test; prints figures)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
if [ ! -x "$build/bin/kv_idle_clock" ]; then
  cmake -S "$here/.." -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
python3 "$here/idle_bench.py" "$build/bin/kv_idle_clock" "$seconds"
if [ -x "$build/bin/KVLODER" ] && [ -x "$build/bin/KORVAN1.EXE" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  KORVANE_BIN="$build/bin" sh "$here/../scripts/mkhome" "$home" >/dev/null
  python3 "$here/idle_bench.py" --menu "$home/KVLODER" "$home" "$seconds"
fi
