#!/usr/bin/env python3
"""make test-console: the programs on a real Linux console, in a virtual PC.

Boots Debian's kernel in QEMU (TCG) with a small initramfs (busybox, the
programs, a home, the `linux` terminfo entry), once with the VGA text
console and once with the framebuffer console (bochs-drm), starts KVLODER
on tty1 in a UTF-8 and in the C locale, types keys through the QEMU
monitor's sendkey and reads the screen back from /dev/vcsa1 over the
serial line, cell for cell against the golden screens (clock masked).

Usage: console_check.py SOURCE_DIR WORK_DIR
Prints one table row per screen and ends 0 when every screen matched.
"""
import glob
import gzip
import os
import re
import shutil
import socket
import subprocess
import sys
import time

SRC = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(SRC, "build-console"))
BIN = os.path.join(SRC, "build", "bin")
BOOT_TIMEOUT = 180
SCREEN_TIMEOUT = 20

# The keys each step sends, the golden screen it should end on.
STEPS = [
    ([], "main-menu"),
    (["f1"], "help-main"),
    (["esc"], "main-menu"),
    (["up", "up"], "main-menu-line8"),
    (["ret"], "kcsub1"),
    (["up", "ret"], "main-menu"),
]
# Then the last line of the main menu ends the system: the console's
# screen as it was before must come back.
QUIT_KEYS = ["up", "ret"]
CLOCK_ROW, CLOCK_COL, CLOCK_LEN = 20, 8, 24

LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_table():
    t = {}
    for code in range(256):
        if code == 0:
            u = "\u2400"
        elif code < 0x20:
            u = LOW[code]
        elif code == 0x7F:
            u = "⌂"
        elif code == 0xFF:
            u = "\u00a0"
        else:
            u = bytes([code]).decode("cp437")
        t[u] = code
    return t


CP437 = cp437_table()


# Outside UTF-8 each code goes out as one byte, from the line-drawing set
# or not (the table of platform/terminal/charset.cpp); the console shows
# a line-drawing byte as the code page 437 glyph below, and where that is
# missing (its font has no scan lines) the byte's ASCII stand-in.
DEC_SHOWN = {"q": 0xC4, "x": 0xB3, "l": 0xDA, "k": 0xBF, "m": 0xC0, "j": 0xD9, "t": 0xC3, "u": 0xB4, "v": 0xC1,
             "w": 0xC2, "n": 0xC5, "a": 0xB1, "`": 0x04, "f": 0xF8, "g": 0xF1, "y": 0xF3, "z": 0xF2, "{": 0xE3,
             "}": 0x9C, "~": 0xFA}
DEC_ASCII = {"o": "-", "s": "_", "p": "-", "r": "-"}


def line_drawing_table():
    text = open(os.path.join(SRC, "platform", "terminal", "charset.cpp"), encoding="utf-8").read()
    rows = re.findall(r'\{"(.{16})", "([.d]{16})"\}', text)
    low, high = rows[:2], rows[2:]
    shown = {}
    for code in range(256):
        if code < 0x20:
            byte, kind = low[code // 16][0][code % 16], low[code // 16][1][code % 16]
        elif code < 0x7F:
            byte, kind = chr(code), "."
        elif code == 0x7F:
            byte, kind = "^", "."
        else:
            byte, kind = high[(code - 0x80) // 16][0][code % 16], high[(code - 0x80) // 16][1][code % 16]
        if kind == "d":
            shown[code] = DEC_SHOWN.get(byte, ord(DEC_ASCII.get(byte, byte)))
        else:
            shown[code] = ord(byte)
    return shown


def read_golden(name, utf8=True):
    lines = open(os.path.join(SRC, "tests", "golden", name + ".txt"), encoding="utf-8").read().split("\n")
    chars = [[CP437.get(u, -1) for u in line] for line in lines[:25]]
    if not utf8:
        table = line_drawing_table()
        chars = [[table.get(c, -1) for c in row] for row in chars]
    attrs = [[int(line[i:i + 2], 16) for i in range(0, 160, 2)] for line in lines[25:50]]
    return chars, attrs


def kernel():
    """The kernel image and its modules, from Debian's package, unpacked."""
    kdir = os.path.join(WORK, "kernel")
    if not glob.glob(os.path.join(kdir, "boot", "vmlinuz-*")):
        os.makedirs(kdir, exist_ok=True)
        dep = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True, text=True).stdout
        pkg = re.search(r"Depends: (linux-image-\S+)", dep).group(1)
        subprocess.run(["apt-get", "download", pkg], cwd=kdir, check=True)
        deb = glob.glob(os.path.join(kdir, "*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, kdir], check=True)
        os.remove(deb)
    vmlinuz = glob.glob(os.path.join(kdir, "boot", "vmlinuz-*"))[0]
    modroot = glob.glob(os.path.join(kdir, "lib", "modules", "*"))[0]
    return vmlinuz, modroot


def module_order(modroot, top):
    """`top` and what it needs, needed ones first (from each .ko's depends=)."""
    index = {os.path.basename(p)[:-3].replace("-", "_"): p for p in glob.glob(modroot + "/**/*.ko", recursive=True)}
    order = []

    def visit(m):
        if m in order:
            return
        found = re.search(rb"(?<=\0)depends=([^\0]*)\0", open(index[m], "rb").read())
        for d in (found.group(1).decode().split(",") if found else []):
            if d:
                visit(d)
        order.append(m)

    visit(top)
    return [index[m] for m in order]


INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
grep -q kvfb /proc/cmdline && for m in /modules/*.ko; do insmod $m; done
export PATH=/bin TERM=linux HOME=/root TERMINFO=/usr/share/terminfo
stty -F /dev/ttyS0 raw -echo
exec 3<>/dev/ttyS0
sleep 1
echo READY >&3
while read -r cmd arg <&3; do
  case $cmd in
    mark)
      printf '\033[H\033[2J\033[1;33;44mThe user screen before %s\033[0m\n$ ' "$arg" >/dev/tty1
      echo OK >&3 ;;
    run)
      cd /home/kv
      setsid -c sh -c "exec env LANG=$arg LC_ALL=$arg ./KVLODER /home/kv" </dev/tty1 >/dev/tty1 2>&1 &
      echo OK >&3 ;;
    dump)
      echo BEGIN $(hexdump -v -e '1/1 "%02x"' /dev/vcsa1) END >&3 ;;
    stop)
      kill -9 $(pidof KVLODER KORVAN1.EXE KCSUB1.EXE) 2>/dev/null
      printf '\033c' >/dev/tty1
      echo OK >&3 ;;
    off)
      poweroff -f ;;
  esac
done
"""


def copy_libraries(root, home):
    """The shared libraries the programs load (the menus' terminfo library
    by dlopen when they start alone), at their own paths."""
    libs = set()
    for name in os.listdir(home):
        path = os.path.join(home, name)
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                continue
        out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
        libs.update(w for w in out.split() if w.startswith("/"))
    tinfo = subprocess.run(["sh", "-c", "ldconfig -p | sed -n 's/.*libtinfo.so.6 .*=> //p' | head -1"],
                           capture_output=True, text=True).stdout.strip()
    if tinfo:
        libs.add(tinfo)
    for lib in libs:
        dest = os.path.join(root, lib.lstrip("/"))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copy(os.path.realpath(lib), dest)


def initramfs(modroot):
    root = os.path.join(WORK, "root")
    shutil.rmtree(root, ignore_errors=True)
    for d in ["bin", "proc", "sys", "dev", "modules", "root", "home/kv", "usr/share/terminfo/l"]:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    shutil.copy("/bin/busybox", os.path.join(root, "bin", "busybox"))
    linux = next(p for p in ["/usr/share/terminfo/l/linux", "/lib/terminfo/l/linux"] if os.path.exists(p))
    shutil.copy(linux, os.path.join(root, "usr/share/terminfo/l/linux"))
    for i, ko in enumerate(module_order(modroot, "bochs")):
        shutil.copy(ko, os.path.join(root, "modules", "%02d-%s" % (i, os.path.basename(ko))))
    home = os.path.join(root, "home", "kv")
    env = dict(os.environ, KORVANE_BIN=BIN)
    subprocess.run(["sh", os.path.join(SRC, "scripts", "mkhome"), home], check=True, env=env)
    copy_libraries(root, home)
    # The menus of the golden screens: "A1 name" ... with a program that exits.
    text = "# console check\n" + "".join(
        "%s\t%d\t%s%d name\t/bin/true\n" % (l, n, l, n) for l in "ABCD" for n in range(1, 8))
    subprocess.run([os.path.join(BIN, "kvitems"), "import", os.path.join(home, "ACCSD15.DAT")], input=text.encode(),
                   check=True)
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INIT)
    os.chmod(os.path.join(root, "init"), 0o755)
    files = subprocess.run("find . | sort", shell=True, cwd=root, capture_output=True, check=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files, capture_output=True,
                          check=True).stdout
    path = os.path.join(WORK, "initramfs.gz")
    with gzip.open(path, "wb", compresslevel=1) as f:
        f.write(cpio)
    return path


class Machine:
    def __init__(self, vmlinuz, initrd, fb):
        self.dir = os.path.join(WORK, "fb" if fb else "vga")
        os.makedirs(self.dir, exist_ok=True)
        self.mon_path = os.path.join(self.dir, "monitor.sock")
        self.ser_path = os.path.join(self.dir, "serial.sock")
        for p in [self.mon_path, self.ser_path] + glob.glob(os.path.join(self.dir, "*.vcsa")):
            if os.path.exists(p):
                os.remove(p)
        cmdline = "console=ttyS1 quiet loglevel=1 consoleblank=0 vga=normal " + ("kvfb" if fb else "nomodeset")
        self.proc = subprocess.Popen(
            ["qemu-system-x86_64", "-machine", "pc,accel=tcg", "-m", "512", "-vga", "std", "-display", "none",
             "-kernel", vmlinuz, "-initrd", initrd, "-append", cmdline,
             "-monitor", "unix:%s,server,nowait" % self.mon_path,
             "-serial", "unix:%s,server,nowait" % self.ser_path, "-serial", "null", "-no-reboot"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "qemu.log"), "w"))
        self.mon = self._connect(self.mon_path)
        self.ser = self._connect(self.ser_path)
        self.buf = b""

    def _connect(self, path):
        deadline = time.time() + 30
        while True:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                return s
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)

    def line(self, want, timeout):
        deadline = time.time() + timeout
        while True:
            m = re.search(want, self.buf)
            if m:
                self.buf = self.buf[m.end():]
                return m
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError(want)
            self.ser.settimeout(left)
            try:
                got = self.ser.recv(65536)
            except socket.timeout:
                continue
            if not got:
                raise EOFError("serial line closed")
            self.buf += got

    def say(self, text):
        self.ser.sendall(text.encode() + b"\n")

    def key(self, name):
        self.mon.sendall(("sendkey %s\n" % name).encode())
        time.sleep(0.3)

    def screen(self):
        self.say("dump")
        hexes = self.line(rb"BEGIN ([0-9a-f]+) END", 30).group(1)
        data = bytes.fromhex(hexes.decode())
        rows, cols = data[0], data[1]
        return rows, cols, data[4:]

    def off(self):
        try:
            self.say("off")
            self.proc.wait(timeout=20)
        except Exception:
            self.proc.kill()
            self.proc.wait()


def compare(rows, cols, cells, golden):
    chars, attrs = golden
    diffs = 0
    for r in range(25):
        for c in range(80):
            if r >= rows or c >= cols:
                diffs += 1
                continue
            ch, at = cells[2 * (r * cols + c)], cells[2 * (r * cols + c) + 1]
            masked = r == CLOCK_ROW and CLOCK_COL <= c < CLOCK_COL + CLOCK_LEN
            if (not masked and ch != chars[r][c]) or at != attrs[r][c]:
                diffs += 1
    return diffs


def run_console(vmlinuz, initrd, fb, results):
    kind = "framebuffer" if fb else "VGA text"
    m = Machine(vmlinuz, initrd, fb)
    try:
        m.line(rb"READY", BOOT_TIMEOUT)
        for locale in ["C.UTF-8", "C"]:
            m.say("mark " + locale)
            m.line(rb"OK", 30)
            before = m.screen()
            m.say("run " + locale)
            m.line(rb"OK", 30)
            for keys, name in STEPS:
                for k in keys:
                    m.key(k)
                golden = read_golden(name, locale != "C")
                deadline = time.time() + SCREEN_TIMEOUT
                while True:
                    rows, cols, cells = m.screen()
                    diffs = compare(rows, cols, cells, golden)
                    if diffs == 0 or time.time() > deadline:
                        break
                    time.sleep(1)
                if diffs:
                    dump = os.path.join(m.dir, "%s-%s.vcsa" % (locale, name))
                    open(dump, "wb").write(bytes([rows, cols, 0, 0]) + cells)
                results.append((kind, locale, name, "%dx%d" % (cols, rows), diffs))
            for k in QUIT_KEYS:
                m.key(k)
            deadline = time.time() + SCREEN_TIMEOUT
            while True:
                after = m.screen()
                diffs = sum(1 for i in range(0, len(before[2]), 2) if before[2][i:i + 2] != after[2][i:i + 2])
                if diffs == 0 or time.time() > deadline:
                    break
                time.sleep(1)
            results.append((kind, locale, "the user's screen after quitting", "%dx%d" % (after[1], after[0]), diffs))
            m.say("stop")
            m.line(rb"OK", 30)
    finally:
        m.off()


def main():
    os.makedirs(WORK, exist_ok=True)
    vmlinuz, modroot = kernel()
    initrd = initramfs(modroot)
    results = []
    for fb in (False, True):
        try:
            run_console(vmlinuz, initrd, fb, results)
        except (TimeoutError, EOFError, OSError) as e:
            results.append(("framebuffer" if fb else "VGA text", "-", "boot or run failed: %s" % e, "-", -1))
    print("| console | locale | screen | console size | cells differing |")
    print("| --- | --- | --- | --- | --- |")
    for kind, locale, name, size, diffs in results:
        print("| %s | %s | %s | %s | %s |" % (kind, locale, name, size, diffs if diffs >= 0 else "-"))
    return 0 if results and all(d == 0 for *_, d in results) else 1


if __name__ == "__main__":
    sys.exit(main())
