#!/bin/sh
# Idle benchmark of the console: CPU, bytes per second and key-to-screen
# latency of a program polling the keyboard and redrawing a clock line;
# then Korvane's main menu beside dialog --menu (bench/menu_bench.py:
# first screen, key to screen, launch round trip, idle and many sessions),
# with the same idle time.
# Usage: bench/idle.sh [build-dir] [seconds] [menu_bench options, e.g. --quick]
#        (not a test; prints figures)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
if [ ! -x "$build/bin/kv_idle_clock" ] || [ ! -x "$build/bin/KVLODER" ]; then
  cmake -S "$here/.." -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
python3 "$here/idle_bench.py" "$build/bin/kv_idle_clock" "$seconds"
python3 "$here/menu_bench.py" --build "$build" --seconds "$seconds" "$@"
