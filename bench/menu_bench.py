#!/usr/bin/env python3
"""Korvane's main menu beside `dialog --menu`, in the same run, on 80 x 25 ptys.

    python3 bench/menu_bench.py [--quick] [--build DIR] [--static-build DIR]
                                [--seconds S] [--sessions N] [--runs N] [--keys N]

Not a test: it prints one table, Korvane's figure (of each build) beside a
peer's and their ratio, one row per figure:

  first screen     spawn of `KVLODER HOME` (of `dialog --menu`) until the
                   whole menu is on the screen, median of --runs;
  key to screen    Down (then Up, in turn) until the bar's move is on the
                   screen, median of --keys;
  launch           Enter on an item running /bin/true until the menu is whole
                   again, median of --runs; dialog's peer is a shell loop
                   running `dialog --menu` and `/bin/true` in turn.  Bytes
                   written per launch come from the same runs; processes per
                   launch (and which) from a separate run under strace -f;
  PSS per session  proportional set size of every process of the idle
                   sessions, summed, per session, at 1 and --sessions;
  idle             over --seconds: CPU (percent of one core, all processes of
                   the session), wake-ups a second (voluntary and involuntary
                   context switches of the menu process, and of the whole
                   session) and bytes a second written to the pty, for the
                   main menu with its clock on (beside bench/clock.c, a
                   minimal ncurses clock: dialog has none) and with OFF;
  N sessions       --sessions idle sessions at once, the same totals.

Every program is started alike, as a terminal starts its shell: posix_spawn
into a session of its own, the pty its controlling terminal; times run from
the spawn.
"On the screen" is read back through libvterm (ctypes, libvterm.so.0): the
time of a figure is the arrival of the output chunk after which every cell,
glyph and colours, equals the settled screen; the clock's digits are left out
of the comparison, so a tick does not count as a change.  Keys are encoded by
libvterm too, in the cursor-key mode the program set.  Times are taken when
the chunk is read; the screen is compared only after a burst has ended, so
the comparing does not delay the reading.

Every process started is in a session of its own (its pty); all of them are
killed at the end, on Ctrl-C and on SIGTERM.  --quick is a short run (few
repetitions, 3 s idle, 20 sessions).
"""
import argparse
import collections
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
CLOCK_ROW = 20  # the main menu's clock line, 0-based
KEY_ENTER, KEY_UP, KEY_DOWN = 1, 5, 6  # VTermKey values

# The main menu's texts, given to dialog as well so both draw alike.
MENU_TITLE = "Main Accessor Selections"
MENU_ITEMS = [
    "Run /bin/true",
    "Process Viewer (top, q quits)",
    "Text Editor (vi, :q quits)",
    "File Listing of the Home Directory",
    "Disk Usage",
    "Manual Pages (man man)",
    "System Information",
    "EXIT......(to korvane subaccessor #1)",
    "EXIT...(quit korvane and exit to dos)",
]


# ---------------------------------------------------------------- screen


class _Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class Screen:
    """A libvterm terminal of 25 x 80 fed with a program's output."""

    _lib = None

    @classmethod
    def lib(cls):
        if cls._lib is None:
            lib = ctypes.CDLL("libvterm.so.0")
            lib.vterm_new.restype = ctypes.c_void_p
            lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
            lib.vterm_free.argtypes = [ctypes.c_void_p]
            lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.vterm_obtain_screen.restype = ctypes.c_void_p
            lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
            lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.vterm_input_write.restype = ctypes.c_size_t
            lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
            lib.vterm_keyboard_key.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
            lib.vterm_output_read.restype = ctypes.c_size_t
            lib.vterm_output_read.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
            lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, _Pos, ctypes.c_char_p]
            cls._lib = lib
        return cls._lib

    def __init__(self, mask_clock):
        lib = self.lib()
        self.vt = lib.vterm_new(ROWS, COLS)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        lib.vterm_screen_reset(self.screen, 1)
        self.mask_clock = mask_clock
        self.cell = ctypes.create_string_buffer(64)  # VTermScreenCell is 40 bytes

    def close(self):
        if self.vt:
            self.lib().vterm_free(self.vt)
            self.vt = None

    def feed(self, data):
        self.lib().vterm_input_write(self.vt, data, len(data))

    def key(self, key):
        """The bytes a terminal in this state sends for `key`."""
        lib = self.lib()
        lib.vterm_keyboard_key(self.vt, key, 0)
        buf = ctypes.create_string_buffer(64)
        n = lib.vterm_output_read(self.vt, buf, 64)
        return buf.raw[:n]

    def signature(self):
        """Every cell's glyph, width, attributes and colours; clock digits as 0."""
        lib, cell, pos = self.lib(), self.cell, _Pos()
        parts = []
        for row in range(ROWS):
            pos.row = row
            for col in range(COLS):
                pos.col = col
                ctypes.memset(cell, 0, 64)
                lib.vterm_screen_get_cell(self.screen, pos, cell)
                raw = cell.raw
                glyph = raw[0:25]
                if self.mask_clock and row == CLOCK_ROW and 0x30 <= raw[0] <= 0x39 and raw[1:4] == b"\0\0\0":
                    glyph = b"0" + glyph[1:]
                parts.append(glyph)
                parts.append(raw[28:40])  # attributes, foreground, background
        return b"".join(parts)

    def text(self):
        lib, cell, pos = self.lib(), self.cell, _Pos()
        lines = []
        for row in range(ROWS):
            pos.row = row
            chars = []
            for col in range(COLS):
                pos.col = col
                ctypes.memset(cell, 0, 64)
                lib.vterm_screen_get_cell(self.screen, pos, cell)
                code = int.from_bytes(cell.raw[0:4], "little")
                chars.append(chr(code) if code else " ")
            lines.append("".join(chars).rstrip())
        return "\n".join(lines)


# ---------------------------------------------------------------- processes


def proc_table():
    """pid -> (command name, parent pid, session id, state) of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue
        fields = tail.split()
        table[int(entry)] = (head.split("(", 1)[1], int(fields[1]), int(fields[3]), fields[0])
    return table


def processes_of(sids, table=None):
    """The pids in the sessions `sids` and every descendant of them."""
    table = table if table is not None else proc_table()
    found = {pid for pid, (_, _, sid, _) in table.items() if sid in sids}
    children = collections.defaultdict(list)
    for pid, (_, ppid, _, _) in table.items():
        children[ppid].append(pid)
    todo = list(found)
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in found:
                found.add(child)
                todo.append(child)
    return found


def counters(pid):
    """(CPU nanoseconds, context switches) of all threads of `pid`, or None."""
    cpu = switches = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for tid in tasks:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(base + "/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(base + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except OSError:
            pass
    return cpu, switches


class Session:
    """A program on a pty of its own, in a session of its own."""

    live = []

    def __init__(self, argv, cwd, mask_clock):
        env = dict(os.environ)
        env.pop("KV_SCREEN_FD", None)
        env.update(TERM="xterm-256color", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        # As a terminal starts its shell, and the same for every program:
        # posix_spawn (vfork and exec) into a session of its own, the pty
        # opened as its controlling terminal.  The clock starts here.
        fd, slave = os.openpty()  # neither is inherited
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.spawned = time.monotonic()
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
            os.close(slave)
        self.pid, self.fd = pid, fd
        self.screen = Screen(mask_clock)
        self.sig = None
        self.bytes = 0
        self.closed = False
        Session.live.append(self)

    def collect(self, quiet, limit):
        """Output chunks (arrival time, bytes) until `quiet` s without any or `limit` s."""
        chunks = []
        now = time.monotonic()
        end, last = now + limit, now
        while True:
            now = time.monotonic()
            wait = min(end, last + quiet) - now
            if wait <= 0 or self.closed:
                break
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            last = time.monotonic()
            if not data:
                self.closed = True
                break
            chunks.append((last, data))
            self.bytes += len(data)
        return chunks

    def replay(self, chunks):
        """Feeds the chunks; the screen's signature after each."""
        sigs = []
        for _, data in chunks:
            self.screen.feed(data)
            sigs.append(self.screen.signature())
        if chunks:
            self.sig = sigs[-1]
        elif self.sig is None:
            self.sig = self.screen.signature()
        return sigs

    def settle(self, seconds):
        self.replay(self.collect(seconds, seconds))

    def send(self, key):
        os.write(self.fd, self.screen.key(key))
        return time.monotonic()

    def pids(self):
        return processes_of({self.pid})

    def kill(self):
        if self in Session.live:
            Session.live.remove(self)
        kill_all([self])


def kill_all(sessions):
    """SIGKILL to every process of the sessions, then closes and reaps them."""
    if not sessions:
        return
    sids = {s.pid for s in sessions}
    deadline = time.monotonic() + 5.0
    while time.monotonic() < deadline:
        table = proc_table()
        pids = [p for p in processes_of(sids, table) if table[p][3] != "Z"]
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.02)
    else:
        print(f"note: could not end {sorted(pids)}", file=sys.stderr)
    for s in sessions:
        try:
            os.close(s.fd)
        except OSError:
            pass
        s.screen.close()
        try:
            os.waitpid(s.pid, 0)
        except ChildProcessError:
            pass
    reap()


def check_ended():
    """Says so if a process the benchmark started is still there (as the
    subreaper, every one of them is below this process)."""
    time.sleep(0.1)
    reap()
    table = proc_table()
    children = collections.defaultdict(list)
    for pid, (_, ppid, _, _) in table.items():
        children[ppid].append(pid)
    left, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(), []):
            left.append(child)
            todo.append(child)
    if left:
        print("note: still there: " + ", ".join(f"{p} {table[p][0]} ({table[p][3]})" for p in sorted(left)),
              file=sys.stderr)


def reap():
    """Waits for the orphans that came to us as their subreaper."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def become_subreaper():
    """Orphaned grandchildren come to this process, which reaps them."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def first_match(sigs, target, leave_first=False):
    """Index of the first signature equal to target (after one that differs)."""
    left = not leave_first
    for i, sig in enumerate(sigs):
        if sig != target:
            left = True
        elif left:
            return i
    return None


class Failure(Exception):
    pass


_began = time.monotonic()


def step(text):
    """Progress on stderr, so the table on stdout stays clean."""
    print(f"[{time.monotonic() - _began:6.1f} s] {text}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------- the two systems


class Peer:
    """How to start one system and what its menu looks like."""

    def __init__(self, name, command, place, menu_comm, mask_clock, launch_command=None):
        self.name, self.command, self.place = name, command, place
        self.menu_comm, self.mask_clock = menu_comm, mask_clock
        self.launch_command = launch_command or command
        self.reference = None

    def start(self, index=0, launch=False, wrap=()):
        """Session `index` (sessions at once need homes of their own)."""
        where = self.place(index)
        argv = list(wrap) + (self.launch_command if launch else self.command)(where)
        return Session(argv, where, self.mask_clock)

    def learn(self):
        """The settled menu screen, bar on the first line."""
        s = self.start()
        try:
            s.settle(1.5)
            if s.closed:
                raise Failure(f"{self.name} ended at start:\n{s.screen.text()}")
            self.reference = s.sig
        finally:
            s.kill()


def korvane_peer(homes, clock, name="Korvane"):
    def command(home):
        return [os.path.join(home, "KVLODER"), home] + ([] if clock else ["OFF"])
    return Peer(name + ("" if clock else " OFF"), command, homes.get, "KORVAN1", clock)


def clock_peer(program, work):
    """The minimal ncurses clock (bench/clock.c): the floor for an idle clock."""
    return Peer("clock", lambda _: [program], lambda _: work, os.path.basename(program), True)


def build_clock(work):
    """bench/clock.c compiled against the system's ncurses, or None."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        return None
    out = os.path.join(work, "kvclock")
    here = os.path.dirname(os.path.abspath(__file__))
    r = subprocess.run([cc, "-O2", "-o", out, os.path.join(here, "clock.c"), "-lncurses"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        print("note: bench/clock.c did not build: " + r.stderr.decode(errors="replace"), file=sys.stderr)
        return None
    return out


def dialog_peer(dialog, work):
    args = [dialog, "--menu", MENU_TITLE, "20", "70", str(len(MENU_ITEMS))]
    for i, text in enumerate(MENU_ITEMS, 1):
        args += [str(i), text]
    quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in args)
    loop = f"while :; do {quoted} 2>/dev/null; /bin/true; done"
    return Peer("dialog", lambda _: args, lambda _: work, "dialog", False, lambda _: ["/bin/sh", "-c", loop])


class Homes:
    """Korvane homes: one made by mkhome, the others hard links to its
    programs and menus, with a launch file and lock of their own (one
    loader a home)."""

    def __init__(self, build, root):
        self.root = root
        os.makedirs(root, exist_ok=True)
        self.first = os.path.join(root, "home0")
        os.mkdir(self.first)
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        with open(os.path.join(source, "share", "default-items.txt")) as f:
            lines = [l for l in f if not l.startswith("A\t1\t")]
        items = "A\t1\t" + MENU_ITEMS[0] + "\t/bin/true\n" + "".join(lines)
        subprocess.run([os.path.join(build, "bin", "kvitems"), "import", os.path.join(self.first, "ACCSD15.DAT")],
                       input=items.encode(), check=True)
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run(["sh", os.path.join(here, "..", "scripts", "mkhome"), self.first], check=True,
                       env=dict(os.environ, KORVANE_BIN=os.path.join(build, "bin")), stdout=subprocess.DEVNULL)

    def get(self, index):
        home = os.path.join(self.root, f"home{index}")
        if not os.path.isdir(home):
            os.mkdir(home)
            for name in os.listdir(self.first):
                if name.startswith("."):
                    continue  # the loader's lock file belongs to its own home
                src, dst = os.path.join(self.first, name), os.path.join(home, name)
                if name == "ACCSLNCH.DAT":
                    shutil.copyfile(src, dst)  # each loader's own launch file
                else:
                    os.link(src, dst)
        return home


# ---------------------------------------------------------------- measures


def first_screen(peers, runs):
    """Spawn until the whole menu is on the screen: times per peer, taken in turn."""
    times = {p.name: [] for p in peers}
    for _ in range(runs):
        for peer in peers:
            s = peer.start()
            try:
                chunks = s.collect(0.3, 5.0)
                i = first_match(s.replay(chunks), peer.reference)
                if i is None:
                    raise Failure(f"{peer.name}: the menu did not come whole:\n{s.screen.text()}")
                times[peer.name].append(chunks[i][0] - s.spawned)
            finally:
                s.kill()
    return times


def keys_and_launches(peers, keys, launches):
    """Key to screen and launch round trip, one session per peer, taken in turn:
    per peer the key times, the launch times and the bytes of each launch."""
    sessions = [(peer, peer.start(launch=True)) for peer in peers]
    result = {peer.name: ([], [], []) for peer in peers}
    try:
        for peer, s in sessions:
            s.settle(1.0)
            if s.sig != peer.reference:
                raise Failure(f"{peer.name}: not the menu at start:\n{s.screen.text()}")
        for i in range(keys):
            for peer, s in sessions:
                before = s.sig
                t = s.send(KEY_DOWN if i % 2 == 0 else KEY_UP)
                chunks = s.collect(0.1, 2.0)
                j = first_match(s.replay(chunks), s.sig)
                if s.sig == before or j is None:
                    raise Failure(f"{peer.name}: no bar move on the screen:\n{s.screen.text()}")
                result[peer.name][0].append(chunks[j][0] - t)
        for peer, s in sessions:
            if keys % 2:
                s.send(KEY_UP)
                s.settle(0.2)
        for _ in range(launches):
            for peer, s in sessions:
                if s.sig != peer.reference:
                    raise Failure(f"{peer.name}: not the menu before Enter:\n{s.screen.text()}")
                t = s.send(KEY_ENTER)
                chunks = s.collect(0.3, 5.0)
                j = first_match(s.replay(chunks), peer.reference, leave_first=True)
                if j is None:
                    raise Failure(f"{peer.name}: the menu did not come back:\n{s.screen.text()}")
                result[peer.name][1].append(chunks[j][0] - t)
                result[peer.name][2].append(sum(len(d) for _, d in chunks[:j + 1]))
        return result
    finally:
        for _, s in sessions:
            s.kill()


EXEC_RE = re.compile(r'^(\d+)\s+([\d.]+)\s+execve\("[^"]*", \[(.*?)\]')
LINE_RE = re.compile(r'^(\d+)\s+([\d.]+)\s')


def launch_processes(peer, strace, launches, workdir):
    """Processes per launch (and what they ran), counted under strace -f."""
    if not strace:
        return None, ""
    out = os.path.join(workdir, f"strace-{peer.name.replace(' ', '_')}.txt")
    s = peer.start(launch=True, wrap=[strace, "-f", "-q", "-ttt", "-e", "trace=process", "-o", out])
    try:
        s.settle(1.5)
        if s.sig != peer.reference:
            raise Failure(f"{peer.name} under strace: not the menu:\n{s.screen.text()}")
        since = time.time()
        for _ in range(launches):
            s.send(KEY_ENTER)
            chunks = s.collect(0.5, 8.0)
            if first_match(s.replay(chunks), peer.reference, leave_first=True) is None:
                raise Failure(f"{peer.name} under strace: the menu did not come back")
        os.kill(s.pid, signal.SIGTERM)  # strace detaches and writes out the rest
        s.collect(0.3, 3.0)
    finally:
        s.kill()
    known, new, names = set(), [], {}
    with open(out) as f:
        for line in f:
            m = LINE_RE.match(line)
            if not m:
                continue
            pid, stamp = int(m.group(1)), float(m.group(2))
            if pid not in known:
                known.add(pid)
                if stamp >= since:
                    new.append(pid)
            e = EXEC_RE.match(line)
            if e:
                words = re.findall(r'"((?:[^"\\]|\\.)*)"', e.group(3))
                name = os.path.basename(words[0]) if words else "?"
                if name in ("sh", "dash", "bash") and len(words) > 2 and words[1] == "-c":
                    name += " -c '" + (words[2] if len(words[2]) < 40 else words[2][:36] + "...") + "'"
                names[pid] = name
    kinds = collections.Counter(names.get(pid, "(fork without exec)") for pid in new)
    what = ", ".join(f"{n / launches:g} × {name}" for name, n in kinds.most_common())
    return len(new) / launches, what


def pss_kb(pids):
    """Proportional set size of the pids together, in kB: every shared page
    counted in parts among the processes that map it."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def totals(pids, menu_comm, table):
    """Summed CPU ns and context switches of all pids and of the menu processes."""
    cpu = sw = menu_sw = 0
    for pid in pids:
        c = counters(pid)
        if c is None:
            continue
        cpu += c[0]
        sw += c[1]
        if table.get(pid, ("",))[0].startswith(menu_comm):
            menu_sw += c[1]
    return cpu, sw, menu_sw


def idle(peer, sessions, seconds, settle):
    """Idle CPU %, menu and session wake-ups a second and bytes a second over `seconds`."""
    started = []
    try:
        for i in range(sessions):
            started.append(peer.start(i))
        fds = {s.fd: s for s in started}
        poller = select.poll()
        for fd in fds:
            poller.register(fd, select.POLLIN)

        def pump(seconds, feed):
            """Reads every pty for `seconds`; the bytes read."""
            got = 0
            end = time.monotonic() + seconds
            while True:
                left = end - time.monotonic()
                if left <= 0:
                    return got
                for fd, _ in poller.poll(left * 1000):
                    s = fds[fd]
                    try:
                        data = os.read(fd, 65536)
                    except OSError:
                        data = b""
                    if not data:
                        poller.unregister(fd)
                        s.closed = True
                        continue
                    got += len(data)
                    if feed:
                        s.screen.feed(data)

        # Wait until every menu is whole, then a little longer.
        deadline = time.monotonic() + max(30.0, sessions * 0.2)
        waiting = list(started)
        while waiting:
            pump(0.5, True)
            waiting = [s for s in waiting if s.screen.signature() != peer.reference]
            if waiting and time.monotonic() > deadline:
                raise Failure(f"{peer.name}: {len(started) - len(waiting)} of {len(started)} menus whole:\n"
                              + waiting[0].screen.text())
        pump(settle, True)

        sids = {s.pid for s in started}
        table = proc_table()
        pids = processes_of(sids, table)
        cpu0, sw0, msw0 = totals(pids, peer.menu_comm, table)
        t0 = time.monotonic()
        written = pump(seconds, False)
        wall = time.monotonic() - t0
        cpu1, sw1, msw1 = totals(pids, peer.menu_comm, table)
        pss = pss_kb(pids)
        if processes_of(sids) != pids:
            print(f"note: {peer.name}: the processes changed while idle", file=sys.stderr)
        return {
            "cpu": 100.0 * (cpu1 - cpu0) / 1e9 / wall,
            "menu_wakeups": (msw1 - msw0) / wall,
            "wakeups": (sw1 - sw0) / wall,
            "bytes": written / wall,
            "processes": len(pids),
            "pss": pss / sessions,
        }
    finally:
        for s in started:
            if s in Session.live:
                Session.live.remove(s)
        kill_all(started)


# ---------------------------------------------------------------- output


def ratio(a, b):
    if a is None or b is None:
        return "n/a"
    if b == 0:
        return "0/0" if a == 0 else "∞"
    return f"{a / b:.2f}×"


def fmt(v, unit):
    if v is None:
        return "n/a"
    if unit == "ms":
        return f"{v * 1000:.2f}"
    if unit == "%":
        return f"{v:.3f}"
    return f"{v:.1f}" if v < 1000 else f"{v:,.0f}"


def table(rows, columns):
    """rows: (label, unit, {column: value}, peer); the peer is a column too."""
    width = max(len(f"{label} ({unit})") for label, unit, *_ in rows) + 2
    head = f"{'':{width}}" + "".join(f"{c:>12}" for c in columns) + f"{'peer':>12}{'':>8}"
    head += "".join(f"{'ratio':>10}" for _ in columns)
    print(head.rstrip())
    for label, unit, values, peer in rows:
        line = f"{label + ' (' + unit + ')':{width}}" + "".join(f"{fmt(values.get(c), unit):>12}" for c in columns)
        line += f"{fmt(values.get(peer), unit):>12}  {peer:<6}"
        line += "".join(f"{ratio(values.get(c), values.get(peer)):>10}" for c in columns)
        print(line)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--quick", action="store_true", help="a short run")
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--static-build", help="a second build (-DKV_STATIC=ON) measured beside the first")
    ap.add_argument("--seconds", type=float, help="idle time measured (30; quick 3)")
    ap.add_argument("--sessions", type=int, help="idle sessions at once (200; quick 20)")
    ap.add_argument("--runs", type=int, help="first screens and launches (20; quick 5)")
    ap.add_argument("--keys", type=int, help="key presses (50; quick 10)")
    opt = ap.parse_args()
    seconds = opt.seconds or (3.0 if opt.quick else 30.0)
    sessions = opt.sessions or (20 if opt.quick else 200)
    runs = opt.runs or (5 if opt.quick else 20)
    keys = opt.keys or (10 if opt.quick else 50)
    builds = [("Korvane", os.path.abspath(opt.build))]
    if opt.static_build:
        builds.append(("static", os.path.abspath(opt.static_build)))
    for _, build in builds:
        if not os.access(os.path.join(build, "bin", "KVLODER"), os.X_OK):
            sys.exit(f"no {build}/bin/KVLODER: build it first")
    dialog = shutil.which("dialog")
    if not dialog:
        sys.exit("dialog is not installed")
    strace = shutil.which("strace")
    become_subreaper()

    work = tempfile.mkdtemp(prefix="kvbench-")
    try:
        kvs, kv_offs = [], []
        for name, build in builds:
            homes = Homes(build, os.path.join(work, name))
            kvs.append(korvane_peer(homes, True, name))
            kv_offs.append(korvane_peer(homes, False, name))
        dl = dialog_peer(dialog, work)
        clock_program = build_clock(work)
        clocks = [clock_peer(clock_program, work)] if clock_program else []
        step("menu screens")
        for p in kvs + kv_offs + [dl] + clocks:
            p.learn()
        procs, one, many = {}, {}, {}
        step("first screens")
        fs = first_screen(kvs + [dl], runs)
        step("keys and launches")
        kl = keys_and_launches(kvs + [dl], keys, runs)
        for p in (kvs[0], dl):
            step(f"{p.name}: processes per launch")
            procs[p.name] = launch_processes(p, strace, min(runs, 5), work)
        for p in kvs + kv_offs + [dl] + clocks:
            step(f"{p.name}: idle")
            one[p.name] = idle(p, 1, seconds, 1.0)
        for p in kvs + kv_offs + [dl] + clocks:
            step(f"{p.name}: {sessions} sessions idle")
            many[p.name] = idle(p, sessions, seconds, 2.0)
    except Failure as e:
        sys.exit(f"failed: {e}")
    finally:
        # A second Ctrl-C must not stop the clean-up.
        handlers = {n: signal.signal(n, signal.SIG_IGN) for n in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
        kill_all(list(Session.live))
        Session.live.clear()
        shutil.rmtree(work, ignore_errors=True)
        check_ended()
        for n, h in handlers.items():
            signal.signal(n, h)

    columns = [name for name, _ in builds]
    D, C = dl.name, (clocks[0].name if clocks else None)
    med = statistics.median

    def each(f, off=False):
        """{column: f(peer name)} for every build, and the peers."""
        out = {name: f(name + (" OFF" if off else "")) for name in columns}
        out[D] = f(D)
        if C:
            out[C] = f(C)
        return out

    def get(d, *keys):
        def f(name):
            v = d.get(name)
            for k in keys:
                v = None if v is None else v[k]
            return v
        return f

    rows = [
        ("first screen", "ms", each(lambda n: med(fs[n]) if n in fs else None), D),
        ("key to screen", "ms", each(lambda n: med(kl[n][0]) if n in kl else None), D),
        ("launch round trip", "ms", each(lambda n: med(kl[n][1]) if n in kl else None), D),
        ("processes per launch", "n", each(lambda n: procs[n][0] if n in procs else None), D),
        ("bytes written per launch", "B", each(lambda n: med(kl[n][2]) if n in kl else None), D),
        ("PSS per session, 1 session", "kB", each(get(one, "pss"), True), D),
        (f"PSS per session, {sessions} sessions", "kB", each(get(many, "pss"), True), D),
    ]
    # The clock on beside the minimal clock program (dialog has none); off
    # beside dialog.
    for label, off, peer in (("clock on", False, C or D), ("clock off", True, D)):
        rows += [
            (f"idle CPU, {label}", "%", each(get(one, "cpu"), off), peer),
            (f"idle menu wake-ups, {label}", "/s", each(get(one, "menu_wakeups"), off), peer),
            (f"idle session wake-ups, {label}", "/s", each(get(one, "wakeups"), off), peer),
            (f"idle bytes, {label}", "B/s", each(get(one, "bytes"), off), peer),
        ]
    for label, off, peer in (("clock on", False, C or D), ("clock off", True, D)):
        rows += [
            (f"{sessions} sessions CPU, {label}", "%", each(get(many, "cpu"), off), peer),
            (f"{sessions} sessions wake-ups, {label}", "/s", each(get(many, "wakeups"), off), peer),
            (f"{sessions} sessions bytes, {label}", "B/s", each(get(many, "bytes"), off), peer),
        ]
    print(f"80 x 25 ptys, TERM=xterm-256color; medians of {runs} first screens and launches, "
          f"{keys} keys; idle {seconds:g} s; {sessions} sessions at once; every program started by "
          f"posix_spawn, timed from it; peers: {D} --menu, {C or 'no'} (bench/clock.c, a clock once a second)")
    print("; ".join(f"{name}: {build}" for name, build in builds))
    table(rows, columns)
    for label, i in (("first screen", None), ("key to screen", 0), ("launch round trip", 1)):
        parts = []
        for n in columns + [D]:
            t = fs[n] if i is None else kl[n][i]
            parts.append(f"{n} {1000 * min(t):.2f} to {1000 * max(t):.2f}")
        print(f"{label}, min to max (ms): " + ", ".join(parts))
    K = columns[0]
    print(f"processes per launch, {K}: {procs[K][1] or 'n/a (no strace)'}")
    print(f"processes per launch, dialog loop: {procs[D][1] or 'n/a (no strace)'}")
    print(f"processes of an idle session: {K} {one[K]['processes']}, dialog {one[D]['processes']}")
    return 0


def _terminate(signum, frame):
    raise KeyboardInterrupt


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGHUP, _terminate)
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        kill_all(list(Session.live))
        check_ended()
        sys.exit(130)
