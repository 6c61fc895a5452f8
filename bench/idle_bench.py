#!/usr/bin/env python3
"""Idle benchmark of the console layer.

Runs the idle clock program (polls the key-waiting test and redraws a
clock line on every pass) in an 80 x 25 pseudo-terminal for a number of
seconds and prints the CPU it used (percent of one core), the bytes it
wrote to the terminal per second, and the time from a key written to the
terminal until the program's screen update for it arrives (median of 50).
"""
import os
import pty
import select
import statistics
import struct
import sys
import time
import fcntl
import termios


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_for(fd, seconds, until=None):
    """Reads output for up to `seconds`; stops early once `until` is seen."""
    data = b""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return data
        r, _, _ = select.select([fd], [], [], left)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk
        if until is not None and until in data:
            return data


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ.pop("KV_SCREEN_FD", None)
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = read_for(fd, 5.0, until=b"Esc ends.")
    if b"Esc ends." not in start:
        print("the idle program did not start", file=sys.stderr)
        return 1
    read_for(fd, 0.5)  # let the first full paint settle

    cpu0 = cpu_seconds(pid)
    t0 = time.monotonic()
    idle = read_for(fd, seconds)
    t1 = time.monotonic()
    cpu1 = cpu_seconds(pid)
    wall = t1 - t0

    # Key to screen: the key's report is drawn on row 3 (1-based), the
    # clock on row 25, so the row-3 move marks the key's update.
    latencies = []
    for i in range(50):
        read_for(fd, 0.03)
        os.write(fd, b"ab"[i % 2:i % 2 + 1])
        t = time.monotonic()
        got = read_for(fd, 2.0, until=b"\x1b[3;")
        if b"\x1b[3;" not in got:
            print("no screen update for a key", file=sys.stderr)
            return 1
        latencies.append(time.monotonic() - t)

    os.write(fd, b"\x1b")
    read_for(fd, 1.0)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass

    print(f"idle for {wall:.1f} s: CPU {100.0 * (cpu1 - cpu0) / wall:.3f} % of one core")
    print(f"bytes written to the terminal: {len(idle) / wall:.1f} per second")
    print(f"key to screen: median {1000 * statistics.median(latencies):.2f} ms "
          f"(min {1000 * min(latencies):.2f}, max {1000 * max(latencies):.2f}, n={len(latencies)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
