#!/usr/bin/env python3
"""Korvane's main menu beside `dialog --menu`, in the same run, on 80 x 25 ptys.

    python3 bench/menu_bench.py [--quick] [--build DIR] [--static-build DIR]
                                [--seconds S] [--sessions N] [--runs N] [--keys N]

Not a test: it prints two tables, Korvane's figure (of each build) beside a
peer's and their ratio, one row per figure.  Times:

  first screen     spawn of `KVLODER HOME` (of `dialog --menu`, of the floor)
                   until the whole menu is on the screen, median of --runs;
  key to screen    Down (then Up, in turn) from just before the key is
                   written until the bar's move is on the screen, median of
                   --keys;
  launch           Enter on an item running /bin/true until the menu is whole
                   again, median of --runs; dialog's peer is a shell loop
                   running `dialog --menu` and `/bin/true` in turn.
                   Processes per launch (and which) from a separate run
                   under strace -f;
  PSS per session  proportional set size of every process of the idle
                   sessions, summed, per session, at 1 and --sessions;
  idle             over --seconds: CPU (percent of one core, all processes of
                   the session), wake-ups a second (voluntary and involuntary
                   context switches of the menu process, and of the whole
                   session) and bytes a second written to the pty, for the
                   main menu with its clock on (beside bench/clock.c, a
                   minimal ncurses clock: dialog has none) and with OFF;
  N sessions       --sessions idle sessions at once, the same totals.

The timed programs take turns, the order rotated each round, and a ratio is
the median of the ratios of runs of the same round (their quartiles and range
below the table).  The floor (bench/floor.c, bench/empty.c, compiled here,
dynamically linked) is the loader's cycle with empty C programs writing
Korvane's own bytes: three starts and the bytes of its first screen, four
starts and the bytes of a launch.

Bytes: of a first screen, of a launch and of a clock second, on
xterm-256color and on tmux-256color (TERM and TMUX as inside tmux), counted
as written into libvterm, which answers the programs' queries, and the time
they take at 9600 baud.  They are the same every run: screens and launches
start half a second after a clock tick, the loader's memory figures come from a copy
of /proc/meminfo taken at the start (bound over it in a mount namespace of
the bench's own, so root only) with addresses not randomised, and a clock
second is the mean of the ten seconds of one decade (:01 to :10, ..., :41
to :50), the same for every program.

Every program is started alike, as a terminal starts its shell: posix_spawn
into a session of its own, the pty its controlling terminal; times run from
the spawn.
"On the screen" is read back through libvterm (ctypes, libvterm.so.0): the
time of a figure is the arrival of the output chunk after which every cell,
glyph and colours, equals the settled screen; the clock's digits are left out
of the comparison, so a tick does not count as a change.  Keys are encoded by
libvterm too, in the cursor-key mode the program set.  Times are taken when
the chunk is read; while timed, the screen is compared only after a burst
has ended, so the comparing does not delay the reading (and queries are not
answered: a note says if a program asked).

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
TERMS = ("xterm-256color", "tmux-256color")
BAUD_BYTES = 960  # bytes a second at 9600 baud, 8N1
# Requests a terminal answers: device attributes, status and cursor
# reports, mode and setting requests, colour and title queries.
QUERY_RE = re.compile(rb"\x1b\[[>=?]?[0-9;]*[cn]|\x1b\[\??[0-9;]*\$p|\x1bP\$q|\x1b\][0-9;]*\?")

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

    def output(self):
        """What the terminal has to send: answers to queries, keys."""
        lib, out = self.lib(), b""
        buf = ctypes.create_string_buffer(4096)
        while True:
            n = lib.vterm_output_read(self.vt, buf, len(buf))
            if n == 0:
                return out
            out += buf.raw[:n]

    def key(self, key):
        """The bytes a terminal in this state sends for `key`."""
        self.output()  # answers not sent by now are not the key's
        self.lib().vterm_keyboard_key(self.vt, key, 0)
        return self.output()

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
    queried = False  # a program asked the terminal something while timed

    def __init__(self, argv, cwd, mask_clock, term="xterm-256color", answer=False):
        env = dict(os.environ)
        for name in ("KV_SCREEN_FD", "TMUX", "TMUX_PANE", "STY"):
            env.pop(name, None)
        env.update(TERM=term, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        if term.startswith("tmux"):
            env.update(TMUX="/tmp/tmux-0/default,1,0", TMUX_PANE="%0")  # as tmux sets them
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
        # Answering, the screen is fed as the output comes and its answers
        # go back at once (for counting bytes: slower to read, so not timed).
        self.answer = answer
        self.sig = None
        self.bytes = 0
        self.closed = False
        Session.live.append(self)

    def collect(self, quiet, limit):
        """Output chunks (arrival time, bytes, signature or None) until `quiet` s
        without any or `limit` s."""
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
            chunk = self.read_chunk()
            if chunk is None:
                break
            last = chunk[0]
            chunks.append(chunk)
        return chunks

    def read_chunk(self, sign=True):
        """One read of the output (there is some), or None at its end."""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        t = time.monotonic()
        if not data:
            self.closed = True
            return None
        self.bytes += len(data)
        if not self.answer:
            if QUERY_RE.search(data):
                Session.queried = True
            return t, data, None
        self.screen.feed(data)
        reply = self.screen.output()
        if reply:
            os.write(self.fd, reply)
        return t, data, self.screen.signature() if sign else None

    def replay(self, chunks):
        """Feeds the chunks; the screen's signature after each."""
        sigs = []
        for _, data, sig in chunks:
            if sig is None:
                self.screen.feed(data)
                sig = self.screen.signature()
            sigs.append(sig)
        if chunks:
            self.sig = sigs[-1]
        elif self.sig is None:
            self.sig = self.screen.signature()
        return sigs

    def settle(self, seconds):
        self.replay(self.collect(seconds, seconds))

    def send(self, key):
        """Writes the key; the time it was sent, taken before the write."""
        data = self.screen.key(key)
        t = time.monotonic()
        os.write(self.fd, data)
        return t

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

    def start(self, index=0, launch=False, wrap=(), term=TERMS[0], answer=False):
        """Session `index` (sessions at once need homes of their own)."""
        where = self.place(index)
        argv = list(wrap) + (self.launch_command if launch else self.command)(where)
        return Session(argv, where, self.mask_clock, term, answer)

    def learn(self, term=TERMS[0]):
        """The settled menu screen, bar on the first line, on `term`."""
        s = self.start(term=term, answer=True)
        try:
            s.settle(1.5)
            if s.closed:
                raise Failure(f"{self.name} ended at start:\n{s.screen.text()}")
            if term == TERMS[0]:
                self.reference = s.sig
            return s.sig
        finally:
            s.kill()


def korvane_peer(homes, clock, name="Korvane"):
    def command(home):
        return [os.path.join(home, "KVLODER"), home] + ([] if clock else ["OFF"])
    return Peer(name + ("" if clock else " OFF"), command, homes.get, "KORVAN1", clock)


def clock_peer(program, work):
    """The minimal ncurses clock (bench/clock.c): the floor for an idle clock."""
    return Peer("clock", lambda _: [program], lambda _: work, os.path.basename(program), True)


def build_c(work, source, name, libs=()):
    """bench/`source` compiled, dynamically linked, with the package's flags
    (dpkg-buildflags) where there are any; its path, or None."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        return None
    flags = []
    if shutil.which("dpkg-buildflags"):
        for kind in ("CFLAGS", "CPPFLAGS", "LDFLAGS"):
            flags += subprocess.run(["dpkg-buildflags", "--get", kind], capture_output=True,
                                    text=True).stdout.split()
    out = os.path.join(work, name)
    here = os.path.dirname(os.path.abspath(__file__))
    r = subprocess.run([cc, "-O2", *flags, "-o", out, os.path.join(here, source), *libs],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        print(f"note: bench/{source} did not build: " + r.stderr.decode(errors="replace"), file=sys.stderr)
        return None
    return out


def build_clock(work):
    """bench/clock.c against the system's ncurses, or None."""
    return build_c(work, "clock.c", "kvclock", ["-lncurses"])


def floor_peer(work, first_chunks, launch_chunks, reference):
    """The floor (bench/floor.c): the loader's cycle with empty programs,
    writing Korvane's own bytes: those of its first screen, and of a launch
    split where its screen first left the menu (the menu's leaving) and the
    rest (the menu's coming back).  None if it does not build."""
    program = build_c(work, "floor.c", "kvfloor")
    empty = build_c(work, "empty.c", "kvempty")
    if not program or not empty:
        return None
    leave = next((k + 1 for k, c in enumerate(launch_chunks) if c[2] != reference), len(launch_chunks))
    files = {}
    for name, chunks in (("first", first_chunks), ("leave", launch_chunks[:leave]),
                         ("back", launch_chunks[leave:])):
        files[name] = os.path.join(work, f"floor-{name}.bin")
        with open(files[name], "wb") as f:
            f.write(b"".join(c[1] for c in chunks))
    argv = [program, empty, files["first"], files["leave"], files["back"]]
    return Peer("floor", lambda _: argv, lambda _: work, os.path.basename(program), True)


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


def rotated(items, i):
    """The items in turn from the i-th: each goes first as often as the others."""
    i %= len(items)
    return items[i:] + items[:i]


def first_screen(peers, runs):
    """Spawn until the whole menu is on the screen: times per peer, the i-th
    of each from the same round (the order rotated each round)."""
    times = {p.name: [] for p in peers}
    for r in range(runs):
        for peer in rotated(peers, r):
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


def keys_and_launches(peers, keys, launches, keyless=()):
    """Key to screen and launch round trip, one session per peer, taken in
    turn (the order rotated each round): per peer the key times and the
    launch times; the peers in `keyless` are not given keys."""
    sessions = [(peer, peer.start(launch=True)) for peer in peers]
    result = {peer.name: ([], []) for peer in peers}
    try:
        for peer, s in sessions:
            s.settle(1.0)
            if s.sig != peer.reference:
                raise Failure(f"{peer.name}: not the menu at start:\n{s.screen.text()}")
        keyed = [(peer, s) for peer, s in sessions if peer not in keyless]
        for i in range(keys):
            for peer, s in rotated(keyed, i):
                before = s.sig
                t = s.send(KEY_DOWN if i % 2 == 0 else KEY_UP)
                chunks = s.collect(0.1, 2.0)
                j = first_match(s.replay(chunks), s.sig)
                if s.sig == before or j is None:
                    raise Failure(f"{peer.name}: no bar move on the screen:\n{s.screen.text()}")
                result[peer.name][0].append(chunks[j][0] - t)
        for peer, s in keyed:
            if keys % 2:
                s.send(KEY_UP)
                s.settle(0.2)
        for r in range(launches):
            for peer, s in rotated(sessions, r):
                if s.sig != peer.reference:
                    raise Failure(f"{peer.name}: not the menu before Enter:\n{s.screen.text()}")
                t = s.send(KEY_ENTER)
                chunks = s.collect(0.3, 5.0)
                j = first_match(s.replay(chunks), peer.reference, leave_first=True)
                if j is None:
                    raise Failure(f"{peer.name}: the menu did not come back:\n{s.screen.text()}")
                result[peer.name][1].append(chunks[j][0] - t)
        return result
    finally:
        for _, s in sessions:
            s.kill()


# ---------------------------------------------------------------- bytes


ADDR_NO_RANDOMIZE = 0x0040000


class SteadyHost:
    """The loader shows the host's memory figures (from /proc/meminfo and its
    own mappings), which change from run to run and with them the bytes of a
    screen.  While counting (`with`), /proc/meminfo is a copy taken at the
    start, bound over the file in a mount namespace of the bench's own, and
    the programs' addresses are not randomised; otherwise nothing changes."""

    MS_BIND, MS_REC, MS_PRIVATE = 4096, 16384, 1 << 18

    def __init__(self, work):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.mount.argtypes = [ctypes.c_char_p] * 3 + [ctypes.c_ulong, ctypes.c_void_p]
        self.libc.umount2.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self.copy = os.path.join(work, "meminfo").encode()
        with open("/proc/meminfo", "rb") as f, open(self.copy, "wb") as out:
            out.write(f.read())
        # Mounts made from here on are this process's and its children's only.
        self.private = (self.libc.unshare(0x00020000) == 0 and  # CLONE_NEWNS
                        self.libc.mount(None, b"/", None, self.MS_REC | self.MS_PRIVATE, None) == 0)
        self.bound = False
        self.persona = self.libc.personality(0xffffffff)

    def __enter__(self):
        self.bound = self.private and self.libc.mount(self.copy, b"/proc/meminfo", None, self.MS_BIND, None) == 0
        if not self.bound:
            print("note: /proc/meminfo could not be held still (not root?): the loader's memory "
                  "figures may move the byte counts", file=sys.stderr)
        self.libc.personality(self.persona | ADDR_NO_RANDOMIZE)
        return self

    def __exit__(self, *_):
        self.libc.personality(self.persona)
        if self.bound:
            self.libc.umount2(b"/proc/meminfo", 0)


def at_second(fraction):
    """Waits until `fraction` of a wall-clock second: the clocks tick at its
    start, so a screen written a little after holds no tick."""
    time.sleep((fraction - time.time() % 1.0) % 1.0)


def count_bytes(peer, term, times):
    """Bytes of `times` first screens and launches (each its whole burst, which
    ends before the next clock tick), written into a terminal that answers,
    and the chunks of a first screen and a launch (for the
    floor): ([first bytes], [launch bytes], first chunks, launch chunks)."""
    reference = peer.learn(term)
    firsts = []
    for _ in range(times):
        at_second(0.5)
        s = peer.start(launch=True, term=term, answer=True)
        chunks = s.collect(0.3, 5.0)
        i = first_match(s.replay(chunks), reference)
        if i is None:
            s.kill()
            raise Failure(f"{peer.name} on {term}: the menu did not come whole:\n{s.screen.text()}")
        firsts.append(sum(len(c[1]) for c in chunks))  # the whole burst: no read's edge in it
        first_chunks = chunks
        if len(firsts) < times:
            s.kill()
    try:  # the launches in the last session
        s.settle(0.3)
        per_launch, launch_chunks = [], None
        for _ in range(times):
            at_second(0.5)
            s.replay(s.collect(0.02, 0.1))  # this second's tick, if waiting unread, is not the launch's
            s.send(KEY_ENTER)
            chunks = s.collect(0.3, 5.0)
            j = first_match(s.replay(chunks), reference, leave_first=True)
            if j is None:
                raise Failure(f"{peer.name} on {term}: the menu did not come back:\n{s.screen.text()}")
            per_launch.append(sum(len(c[1]) for c in chunks))
            launch_chunks = launch_chunks or chunks
            s.settle(0.3)
        return firsts, per_launch, first_chunks, launch_chunks
    finally:
        s.kill()


def clock_bytes(peers, ticks):
    """Bytes a clock second of each (peer, term), all in one window of `ticks`
    seconds from a wall-clock decade, :00 to :40 (one tick in ten writes the
    tens of the seconds too, none the minutes): the same seconds every run."""
    started = [(peer, term, peer.start(k, term=term, answer=True)) for k, (peer, term) in enumerate(peers)]
    fds = {s.fd: s for _, _, s in started}
    got = {fd: 0 for fd in fds}
    try:
        def pump(until):
            while True:
                left = until - time.time()
                if left <= 0:
                    return
                ready, _, _ = select.select([fd for fd in fds if not fds[fd].closed], [], [], left)
                for fd in ready:
                    chunk = fds[fd].read_chunk(sign=False)  # feeds the screen and answers
                    if chunk:
                        got[fd] += len(chunk[1])

        pump(time.time() + 1.5)
        start = (int(time.time()) // 10 + 1) * 10
        if start % 60 == 50:
            start += 10
        pump(start + 0.5)
        for fd in got:
            got[fd] = 0
        pump(start + 0.5 + ticks)
        return {(peer.name, term): got[s.fd] / ticks for peer, term, s in started}
    finally:
        for _, _, s in started:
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


def paired(a, b):
    """The ratios a[i] / b[i] of runs taken in the same round."""
    if not a or not b:
        return None
    return [x / y for x, y in zip(a, b) if y > 0]


def spread(ratios):
    """Median, quartiles and range of paired ratios."""
    if not ratios:
        return "n/a"
    if len(ratios) < 4:
        return f"{statistics.median(ratios):.2f} ({min(ratios):.2f} to {max(ratios):.2f})"
    q1, q2, q3 = statistics.quantiles(ratios, n=4)
    return f"{q2:.2f} (quartiles {q1:.2f} to {q3:.2f}, all {min(ratios):.2f} to {max(ratios):.2f})"


def fmt(v, unit):
    if v is None:
        return "n/a"
    if unit == "ms":
        return f"{v * 1000:.2f}"
    if unit in ("%", "s"):
        return f"{v:.3f}"
    return f"{v:.1f}" if v < 1000 else f"{v:,.0f}"


def table(rows, columns):
    """rows: (label, unit, {column: value}, peer[, {column: paired ratios}]);
    the peer is a column too.  The ratio is the median of the paired ratios
    where there are any, else the ratio of the figures."""
    width = max(len(f"{row[0]} ({row[1]})") for row in rows) + 2
    head = f"{'':{width}}" + "".join(f"{c:>12}" for c in columns) + f"{'peer':>12}{'':>8}"
    head += "".join(f"{'ratio':>10}" for _ in columns)
    print(head.rstrip())
    for label, unit, values, peer, *rest in rows:
        pairs = rest[0] if rest else {}
        line = f"{label + ' (' + unit + ')':{width}}" + "".join(f"{fmt(values.get(c), unit):>12}" for c in columns)
        line += f"{fmt(values.get(peer), unit):>12}  {peer:<6}"
        for c in columns:
            r = pairs.get(c)
            line += f"{statistics.median(r):>9.2f}×" if r else f"{ratio(values.get(c), values.get(peer)):>10}"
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
    launches, ticks = 3, 10  # launches counted on each terminal; clock seconds counted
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
        host = SteadyHost(work)
        step("menu screens")
        for p in kvs + kv_offs + [dl] + clocks:
            p.learn()
        # The bytes first: Korvane's are what the floor writes.
        counted, floor_bytes = {}, None
        with host:
            for term in TERMS:
                for p in kvs + [dl]:
                    step(f"{p.name}: bytes on {term}")
                    counted[p.name, term] = count_bytes(p, term, launches)
                    if p is kvs[0] and term == TERMS[0]:
                        floor_bytes = counted[p.name, term][2:]
            step(f"bytes of {ticks} clock seconds")
            per_tick = clock_bytes([(p, t) for p in kvs + clocks for t in TERMS], ticks)
        fl = floor_peer(work, *floor_bytes, kvs[0].reference)
        floors = [fl] if fl else []
        for p in floors:
            p.learn()
        procs, one, many = {}, {}, {}
        step("first screens")
        fs = first_screen(kvs + [dl] + floors, runs)
        step("keys and launches")
        kl = keys_and_launches(kvs + [dl] + floors, keys, runs, keyless=floors)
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
    D, C, F = dl.name, (clocks[0].name if clocks else None), (fl.name if fl else None)
    med = statistics.median

    def each(f, off=False, peers=()):
        """{column: f(peer name)} for every build, and the peers."""
        out = {name: f(name + (" OFF" if off else "")) for name in columns}
        for n in (D, C) + tuple(peers):
            if n:
                out[n] = f(n)
        return out

    def get(d, *keys):
        def f(name):
            v = d.get(name)
            for k in keys:
                v = None if v is None else v[k]
            return v
        return f

    def timed(label, series, peer):
        """A row of medians, its ratios those of the runs paired with the peer's."""
        values = {n: med(series[n]) for n in columns + [peer] if n in series}
        return (label, "ms", values, peer, {c: paired(series[c], series.get(peer)) for c in columns})

    firsts = fs
    key_times = {n: v[0] for n, v in kl.items()}
    launch_times = {n: v[1] for n, v in kl.items()}
    rows = [
        timed("first screen", firsts, D),
        *([timed("first screen beside the floor", firsts, F)] if F else []),
        timed("key to screen", key_times, D),
        timed("launch round trip", launch_times, D),
        *([timed("launch round trip beside the floor", launch_times, F)] if F else []),
        ("processes per launch", "n", each(lambda n: procs[n][0] if n in procs else None), D),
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
          f"{keys} keys, in an order rotated each round, ratios the medians of the runs paired "
          f"round by round; idle {seconds:g} s; {sessions} sessions at once; every program started by "
          f"posix_spawn, timed from it (a key from before its write); peers: {D} --menu, "
          f"{C or 'no'} (bench/clock.c, a clock once a second), "
          f"{F or 'no'} (bench/floor.c: 3 starts and Korvane's bytes a first screen, 4 a launch)")
    print("; ".join(f"{name}: {build}" for name, build in builds))
    table(rows, columns)
    print("paired ratios, median (quartiles, all):")
    for label, series, peers in (("first screen", firsts, (D, F)), ("key to screen", key_times, (D,)),
                                 ("launch round trip", launch_times, (D, F))):
        for peer in (p for p in peers if p):
            parts = [f"{n}/{peer} {spread(paired(series[n], series[peer]))}" for n in columns]
            if peer == F:
                parts.append(f"{D}/{F} {spread(paired(series[D], series[F]))}")
            print(f"  {label}: " + "; ".join(parts))
    for label, series in (("first screen", firsts), ("key to screen", key_times),
                          ("launch round trip", launch_times)):
        parts = [f"{n} {1000 * min(series[n]):.2f} to {1000 * max(series[n]):.2f}"
                 for n in columns + [D, F] if series.get(n)]
        print(f"{label}, min to max (ms): " + ", ".join(parts))
    K = columns[0]
    print(f"processes per launch, {K}: {procs[K][1] or 'n/a (no strace)'}")
    print(f"processes per launch, dialog loop: {procs[D][1] or 'n/a (no strace)'}")
    print(f"processes of an idle session: {K} {one[K]['processes']}, dialog {one[D]['processes']}")

    # Bytes, each as written into libvterm answering queries, in frames the
    # same every run; and what they take on a 9600 baud line.
    print()
    print(f"bytes written, counted into libvterm (which answers queries); first screen and launch "
          f"away from a clock tick, the loader's memory figures held still"
          + ("" if host.bound else " (could not be: not root)")
          + f"; medians of {launches}; a clock second the mean of the same {ticks} seconds (:x1 to :y0) for all; "
          f"{BAUD_BYTES} bytes a second at 9600 baud")
    brows, moved = [], []
    for term in TERMS:
        def counts(k, what):
            def f(n):
                v = counted.get((n, term))
                if v and len(set(v[k])) > 1:
                    moved.append(f"{n} on {term}: {what} of {', '.join(map(str, v[k]))} B")
                return med(v[k]) if v else None
            return f
        figures = (("first screen", counts(0, "first screens"), D),
                   ("launch", counts(1, "launches"), D),
                   ("clock second", lambda n: per_tick.get((n, term)), C or D))
        for label, f, peer in figures:
            values = each(f)
            brows.append((f"{label}, {term}", "B", values, peer))
            brows.append((f"{label}, {term}, 9600 baud", "s",
                           {n: (v / BAUD_BYTES if v is not None else None) for n, v in values.items()}, peer))
    table(brows, columns)
    if moved:
        print("note: the count moved between launches: " + "; ".join(moved))
    if Session.queried:
        print("note: a program asked the terminal something while timed (not answered there)")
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
