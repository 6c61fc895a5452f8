// The host's services: drives, command lines, processes, memory figures.
#include "platform/host/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "platform/host/memory.h"
#include "platform/host/process.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;
namespace dos = kv::platform;

namespace {

using kvtest::TmpCwd;

std::string cwd() { return fs::current_path().string(); }

TEST(ChangeDir, DrivesKeepTheirOwnCurrentDirectory) {
  TmpCwd t;
  const std::string c = t.file("c"), d = t.file("d");
  fs::create_directories(c + "/APPS/SUB");
  fs::create_directories(d + "/TOOLS");
  ::setenv("KORVANE_DRIVE_C", c.c_str(), 1);
  ::setenv("KORVANE_DRIVE_D", (d + "/").c_str(), 1);
  ::unsetenv("KORVANE_DRIVE_Q");

  ASSERT_EQ(dos::change_dir("C:\\APPS"), 0);
  EXPECT_EQ(cwd(), c + "/APPS");
  EXPECT_EQ(dos::current_dir(), "C:\\APPS");
  // Relative on the current drive, with either separator.
  ASSERT_EQ(dos::change_dir("SUB"), 0);
  EXPECT_EQ(dos::current_dir(), "C:\\APPS\\SUB");
  ASSERT_EQ(dos::change_dir("..\\..\\.."), 0);  // never above the root
  EXPECT_EQ(cwd(), c);
  ASSERT_EQ(dos::change_dir("c:APPS/SUB"), 0);
  // Another drive, then the drive letter alone comes back to C's directory.
  ASSERT_EQ(dos::change_dir("D:/TOOLS"), 0);
  EXPECT_EQ(cwd(), d + "/TOOLS");
  ASSERT_EQ(dos::change_dir("C:"), 0);
  EXPECT_EQ(cwd(), c + "/APPS/SUB");
  ASSERT_EQ(dos::change_dir("D:"), 0);
  EXPECT_EQ(cwd(), d + "/TOOLS");
  // "\" goes to the current drive's root.
  ASSERT_EQ(dos::change_dir("\\"), 0);
  EXPECT_EQ(cwd(), d);
  // A host path leaves the drives.
  ASSERT_EQ(dos::change_dir(t.path().c_str()), 0);
  EXPECT_EQ(dos::current_dir(), cwd());
  EXPECT_EQ(cwd(), fs::path(t.path()).string());

  // Failures leave the current directory where it was.
  for (const char* bad : {"Q:\\", "Q:", "C:\\NOWHERE", "nowhere", ""}) {
    errno = 0;
    EXPECT_EQ(dos::change_dir(bad), -1) << bad;
    EXPECT_EQ(errno, ENOENT) << bad;
    EXPECT_EQ(cwd(), t.path()) << bad;
  }
}

TEST(FilePresent, SameTranslationAsChangeDir) {
  TmpCwd t;
  const std::string c = t.file("c");
  fs::create_directories(c + "/APPS");
  kvtest::write_file(c + "/APPS/EDIT.EXE", "x");
  kvtest::write_file(t.file("KORVAN1.EXE"), "x");
  fs::create_directory(t.file("KCSUB1.EXE"));
  ::setenv("KORVANE_DRIVE_C", c.c_str(), 1);
  EXPECT_TRUE(dos::file_present("KORVAN1.EXE"));
  EXPECT_TRUE(dos::file_present("KCSUB1.EXE"));  // a directory counts
  EXPECT_FALSE(dos::file_present("KCSUB2.EXE"));
  EXPECT_FALSE(dos::file_present(""));
  EXPECT_TRUE(dos::file_present("C:\\APPS\\EDIT.EXE"));
  EXPECT_TRUE(dos::file_present("C:/APPS/EDIT.EXE"));
  EXPECT_FALSE(dos::file_present("C:\\APPS\\NONE.EXE"));
  EXPECT_FALSE(dos::file_present("Z:\\APPS\\EDIT.EXE"));
  ASSERT_EQ(dos::change_dir("C:\\APPS"), 0);
  EXPECT_TRUE(dos::file_present("C:EDIT.EXE"));
  EXPECT_TRUE(dos::file_present("EDIT.EXE"));
  std::string host;
  ASSERT_TRUE(dos::host_path("C:\\APPS\\..\\APPS\\EDIT.EXE", host));
  EXPECT_EQ(host, c + "/APPS/EDIT.EXE");
}

TEST(RunCommand, ReturnCodes) {
  TmpCwd t;
  kvtest::write_script(t.file("RC3.EXE"), "exit 3");
  kvtest::write_script(t.file("ARGS.EXE"), "printf '%s|' \"$@\" > args.out");
  kvtest::write_file(t.file("NOEXEC.EXE"), "exit 0\n");
  fs::create_directory(t.file("sub"));
  kvtest::write_script(t.file("sub/HERE.SH"), "pwd > where.out");

  EXPECT_EQ(dos::run_command("RC3.EXE"), 3);  // found in the current directory first
  EXPECT_EQ(dos::run_command("  RC3.EXE with args"), 3);
  EXPECT_EQ(dos::run_command("MISSING.EXE"), -1);
  EXPECT_EQ(dos::run_command("./MISSING.EXE"), -1);
  EXPECT_EQ(dos::run_command("NOEXEC.EXE"), -1);  // cannot be started
  EXPECT_EQ(dos::run_command("sub"), -1);         // a directory is no program
  EXPECT_EQ(dos::run_command("no-such-command-anywhere"), -1);
  EXPECT_EQ(dos::run_command("true"), 0);    // along the search path
  EXPECT_EQ(dos::run_command("exit 5"), 5);  // the command processor's own
  EXPECT_EQ(dos::run_command("kill -TERM $$"), 128 + SIGTERM);
  EXPECT_EQ(dos::run_command("sub/HERE.SH"), 0);
  // Words the shell expands are left to it.
  EXPECT_EQ(dos::run_command("\"$PWD\"/RC3.EXE"), 3);
  EXPECT_EQ(dos::run_command("$PWD/NONE.EXE"), -1);
  EXPECT_EQ(dos::run_command("$PWD/NOEXEC.EXE"), -1);
  EXPECT_EQ(dos::run_command("..\\TOOLS\\RUN.BAT"), -1);
  EXPECT_EQ(dos::run_command("ARGS.EXE 'a b' c"), 0);
  std::ifstream in(t.file("args.out"));
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "a b|c|");
}

TEST(RunCommand, DrivePathProgram) {
  TmpCwd t;
  fs::create_directories(t.file("c/APPS"));
  kvtest::write_script(t.file("c/APPS/RC7.EXE"), "exit 7");
  ::setenv("KORVANE_DRIVE_C", t.file("c").c_str(), 1);
  EXPECT_EQ(dos::run_command("C:\\APPS\\RC7.EXE NOTES.TXT"), 7);
  EXPECT_EQ(dos::run_command("C:\\APPS\\NONE.EXE"), -1);
  EXPECT_EQ(dos::run_command("Y:\\APPS\\RC7.EXE"), -1);
}

// The one rule by which a command's first word names a program, in its
// order: a drive path, a path with "/", the current directory, the search
// path; what runs and the name it is given.
TEST(FindProgram, DrivePathThenPathThenHereThenSearchPath) {
  TmpCwd t;
  const std::string c = t.file("c"), bin = t.file("bin");
  fs::create_directories(c + "/APPS");
  fs::create_directories(bin);
  fs::create_directory(t.file("sub"));
  kvtest::write_script(c + "/APPS/RUN.EXE", "exit 0");
  kvtest::write_file(c + "/APPS/DATA.TXT", "x");
  kvtest::write_script(t.file("LOCAL.EXE"), "exit 0");
  kvtest::write_file(t.file("PLAIN.TXT"), "x");
  kvtest::write_script(bin + "/TOOL", "exit 0");
  kvtest::write_script(bin + "/LOCAL.EXE", "exit 0");
  ::setenv("KORVANE_DRIVE_C", c.c_str(), 1);
  ::unsetenv("KORVANE_DRIVE_Q");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.c_str(), 1);

  using W = kv::platform::Program::Where;
  using F = kv::platform::ProgramFound;
  struct Row {
    std::string word;
    W where;
    F found;
    std::string file, arg0;
  };
  const Row rows[] = {
      {"C:\\APPS\\RUN.EXE", W::Drive, F::Yes, c + "/APPS/RUN.EXE", c + "/APPS/RUN.EXE"},
      {"c:/APPS/DATA.TXT", W::Drive, F::NotExecutable, c + "/APPS/DATA.TXT", c + "/APPS/DATA.TXT"},
      {"C:\\APPS\\NONE.EXE", W::Drive, F::NotFound, c + "/APPS/NONE.EXE", c + "/APPS/NONE.EXE"},
      {"Q:\\RUN.EXE", W::Drive, F::NotFound, "Q:\\RUN.EXE", "Q:\\RUN.EXE"},
      {"./LOCAL.EXE", W::Path, F::Yes, "./LOCAL.EXE", "./LOCAL.EXE"},
      {"sub/NONE", W::Path, F::NotFound, "sub/NONE", "sub/NONE"},
      {"LOCAL.EXE", W::Here, F::Yes, "./LOCAL.EXE", "./LOCAL.EXE"},  // before the search path
      {"PLAIN.TXT", W::Here, F::NotExecutable, "./PLAIN.TXT", "./PLAIN.TXT"},
      {"TOOL", W::Search, F::Yes, bin + "/TOOL", "TOOL"},
      {"sub", W::Search, F::NotFound, "sub", "sub"},  // a directory is no file here
      {"NONE", W::Search, F::NotFound, "NONE", "NONE"},
      {"", W::Search, F::NotFound, "", ""},
  };
  for (const Row& r : rows) {
    const kv::platform::Program p = dos::find_program(r.word);
    EXPECT_EQ(p.where, r.where) << r.word;
    EXPECT_EQ(p.found, r.found) << r.word;
    EXPECT_EQ(p.file, r.file) << r.word;
    EXPECT_EQ(p.arg0, r.arg0) << r.word;
  }
  // A locked session's current directory is the user's: plain names go
  // to the search path alone.
  dos::set_current_dir_first(false);
  const kv::platform::Program off = dos::find_program("LOCAL.EXE");
  EXPECT_EQ(off.where, W::Search);
  EXPECT_EQ(off.file, bin + "/LOCAL.EXE");
  EXPECT_EQ(off.arg0, "LOCAL.EXE");
  EXPECT_EQ(dos::find_program("PLAIN.TXT").found, F::NotFound);
  dos::set_current_dir_first(true);
  ::setenv("PATH", path.c_str(), 1);
}

// Runs `command` in a process group of its own (as a terminal's Ctrl-C
// reaches a whole group) and returns what run_command gave, or -2 when the
// caller itself was ended.
int run_in_own_group(const std::string& command, bool* handler_back) {
  int fds[2];
  if (::pipe(fds) != 0) return -3;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int rc = dos::run_command(command.c_str());
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    const int out[2] = {rc, now.sa_handler == SIG_DFL};
    (void)!::write(fds[1], out, sizeof out);
    ::_exit(0);
  }
  ::close(fds[1]);
  int got[2] = {-2, 0};
  const ssize_t n = ::read(fds[0], got, sizeof got);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (n != sizeof got) return -2;
  *handler_back = got[1] != 0;
  return got[0];
}

TEST(RunCommand, InterruptsReachTheChildNotTheCaller) {
  TmpCwd t;
  // The child signals its whole process group, the caller included.
  kvtest::write_script(t.file("INT.EXE"), "kill -INT 0; sleep 5; exit 0");
  kvtest::write_script(t.file("QUIT.EXE"), "kill -QUIT 0; sleep 5; exit 0");
  bool back = false;
  EXPECT_EQ(run_in_own_group("INT.EXE", &back), 128 + SIGINT);
  EXPECT_TRUE(back);  // the caller's own handling is back afterwards
  EXPECT_EQ(run_in_own_group("QUIT.EXE", &back), 128 + SIGQUIT);
}

// In a forked child: a job of its own under job control, else a session
// of its own where nobody could continue it; never left waiting for long.
void become_job(bool job_control) {
  ::alarm(10);
  if (job_control)
    ::setpgid(0, 0);
  else
    ::setsid();
}


// Runs `command` in a process of its own: a job of ours, continued as a
// shell's "fg" continues a stopped job, or the leader of a session of its
// own, where nobody could continue it.  Returns what run_command gave, or
// -2 when it never came back; `stopped` tells whether the caller stopped.
int run_as_job(const std::string& command, bool job_control, bool* stopped) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -3;
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_job(job_control);
    const int rc = dos::run_command(command.c_str());
    (void)!::write(fds[1], &rc, sizeof rc);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (job_control) ::setpgid(pid, pid);
  *stopped = false;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WUNTRACED);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 || !WIFSTOPPED(status)) break;
    *stopped = true;
    ::kill(-pid, SIGCONT);
  }
  int rc = -2;
  if (::read(fds[0], &rc, sizeof rc) != sizeof rc) rc = -2;
  ::close(fds[0]);
  ::kill(-pid, SIGKILL);  // a child left stopped when the caller never came back
  return rc;
}

TEST(RunCommand, AStoppedChildStopsTheCallerOnlyWhereItCanBeContinued) {
  // As after a Ctrl-Z in the child: the caller must not wait for ever.
  struct Row {
    bool job_control;
    bool caller_stops;
  };
  for (const Row r : {Row{true, true}, Row{false, false}}) {
    bool stopped = false;
    EXPECT_EQ(run_as_job("kill -STOP $$; exit 4", r.job_control, &stopped), 4) << r.job_control;
    EXPECT_EQ(stopped, r.caller_stops) << r.job_control;
  }
}

// A run step by step, as the loader runs one: each stop of the child is
// told to the caller only where the caller's job can be continued, and
// waiting again continues the child (the caller here never stops).
TEST(ChildRun, TellsEachStopWhereTheCallerCanBeContinuedAndGoesOnWhenWaitedFor) {
  for (const bool job_control : {true, false}) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      become_job(job_control);
      dos::ChildRun child("/bin/sh", {"sh", "-c", "kill -STOP $$; kill -STOP $$; exit 4"});
      int out[2] = {0, -1};
      while (child.wait() == dos::ChildRun::Event::Stopped) ++out[0];
      const dos::ChildEnd end = child.end();
      if (end.started && WIFEXITED(end.status)) out[1] = WEXITSTATUS(end.status);
      (void)!::write(fds[1], out, sizeof out);
      ::_exit(0);
    }
    ::close(fds[1]);
    int got[2] = {-1, -1};
    const ssize_t n = ::read(fds[0], got, sizeof got);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof got)) << job_control;
    EXPECT_EQ(got[0], job_control ? 2 : 0) << job_control;
    EXPECT_EQ(got[1], 4) << job_control;
  }
}

TEST(NeedsShell, SpecialCharactersAndShellWordsOnly) {
  struct Row {
    const char* command;
    bool shell;
  };
  const Row rows[] = {
      {"EDIT.EXE", false},
      {"  C:\\APPS\\RUN.EXE 3 wait", false},  // the drive path is translated, not parsed
      {"..\\TOOLS\\RUN.BAT", true},
      {"RUN.EXE C:\\NOTES.TXT", true},         // in an argument the shell takes the backslash
      {"ed -x +3 a,b/c.d:e@f", false},
      {"RUN.EXE\targ", false},
      {"a|b", true}, {"a & b", true}, {"a;b", true}, {"a <in", true}, {"a >out", true}, {"(a)", true},
      {"a $HOME", true}, {"a `b`", true}, {"a \"b c\"", true}, {"a 'b c'", true}, {"a *.TXT", true},
      {"a ?", true}, {"a [x]", true}, {"a #c", true}, {"a ~/x", true}, {"X=1 a", true}, {"a %1", true},
      {"a\nb", true},
      {"exit 5", true}, {"cd /", true}, {"true", true}, {"echo hi", true}, {"if", true}, {"{", true},
      {"while", true}, {". ./x", true}, {"exec a", true}, {"kill -TERM 1", true},
      {"exitx", false}, {"RUN.EXE exit", false},
      {"", true}, {"   ", true},
  };
  for (const Row& r : rows) EXPECT_EQ(dos::needs_shell(r.command), r.shell) << r.command;
  EXPECT_EQ(dos::command_words("  a\tb  c "), (std::vector<std::string>{"a", "b", "c"}));
}

// A plain command line is run by the loader itself: the program's parent
// is the caller; one that needs the shell has the shell between.
TEST(RunCommand, PlainWordsRunWithoutAShell) {
  TmpCwd t;
  ::setenv("PWD", "/", 1);  // as the loader's start left it, elsewhere
  kvtest::write_script(t.file("PARENT.EXE"), "echo $PPID >> parent.out; exit \"${1:-0}\"");
  // No "#!" line: run by the shell, as a shell would run it.
  kvtest::write_file(t.file("BARE.EXE"), "exit 6\n");
  ::chmod(t.file("BARE.EXE").c_str(), 0755);
  struct Row {
    const char* command;
    int rc;
    bool direct;
  };
  const Row rows[] = {{"PARENT.EXE", 0, true},
                      {"PARENT.EXE 4", 4, true},
                      {"./PARENT.EXE 5", 5, true},
                      {"PARENT.EXE 6;", 6, false},
                      {"PARENT.EXE '7'", 7, false}};
  for (const Row& r : rows) {
    fs::remove(t.file("parent.out"));
    EXPECT_EQ(dos::run_command(r.command), r.rc) << r.command;
    const auto parent = kvtest::lines_of(kvtest::read_file(t.file("parent.out")));
    ASSERT_EQ(parent.size(), 1u) << r.command;
    EXPECT_EQ(parent[0] == std::to_string(::getpid()), r.direct) << r.command;
  }
  EXPECT_EQ(dos::run_command("BARE.EXE"), 6);
  // A program that is no shell finds PWD as a shell between would have
  // left it: naming the directory it runs in.
  kvtest::write_file(t.file("PWD.EXE"), "#!/usr/bin/awk -f\nBEGIN { print ENVIRON[\"PWD\"] > \"pwd.out\" }\n");
  ::chmod(t.file("PWD.EXE").c_str(), 0755);
  EXPECT_EQ(dos::run_command("PWD.EXE"), 0);
  EXPECT_EQ(kvtest::lines_of(kvtest::read_file(t.file("pwd.out"))), std::vector<std::string>{cwd()});
  EXPECT_EQ(dos::run_program({"PARENT.EXE", "9"}), 9);
  EXPECT_EQ(dos::run_program({"NONE.EXE"}), -1);
  EXPECT_EQ(dos::run_program({"PARENT.EXE;"}), -1);  // a name, not shell text
}

// A child runs with the caller's CPU mask, and the caller keeps it.
TEST(RunProcess, AChildKeepsTheCallersMask) {
  TmpCwd t;
  const auto allowed = [](const std::string& status) {
    for (const std::string& line : kvtest::lines_of(status))
      if (line.rfind("Cpus_allowed_list:", 0) == 0) return line;
    return std::string();
  };
  const std::string ours = allowed(kvtest::read_file("/proc/self/status"));
  ASSERT_FALSE(ours.empty());
  kvtest::write_script(t.file("MASK.EXE"), "grep Cpus_allowed_list /proc/$$/status > \"$1\"");
  EXPECT_EQ(dos::run_program({"MASK.EXE", t.file("mask.out")}), 0);
  EXPECT_EQ(allowed(kvtest::read_file(t.file("mask.out"))), ours);
  EXPECT_EQ(allowed(kvtest::read_file("/proc/self/status")), ours);
}

TEST(FreeMemory, FiguresFromTheHost) {
  const char* meminfo =
      "MemTotal:       24680660 kB\n"
      "MemFree:        23970672 kB\n"
      "MemAvailable:   24249240 kB\n"
      "Mlocked:           16312 kB\n"
      "SwapTotal:         40960 kB\n"
      "SwapFree:          20480 kB\n";
  dos::HostMemory h;
  h.meminfo = meminfo;
  h.memlock_limit = 8192 * 1024;
  h.address_top = 0x7ffffffff000ULL;
  h.vm_size = 4096 * 100;
  const dos::FreeMemory m = dos::free_memory_from(h);
  EXPECT_EQ(m.physical_pages, 24680660u / 4);
  EXPECT_EQ(m.free_pages, 23970672u / 4);
  EXPECT_EQ(m.largest_free_bytes, 24249240ULL * 1024);  // above 32 bits, kept whole
  EXPECT_EQ(m.max_unlocked_pages, (24249240u + 20480u) / 4);
  EXPECT_EQ(m.max_locked_pages, 2048u);
  EXPECT_EQ(m.linear_space_pages, 0x7ffffffffULL);
  EXPECT_EQ(m.free_linear_pages, 0x7ffffffffULL - 100);
  EXPECT_EQ(m.unlocked_pages, (24680660u + 40960u - 16312u) / 4);
  EXPECT_EQ(m.paging_file_pages, 40960u / 4);

  // An address-space limit bounds the linear space and the largest block.
  h.as_limit = 1ULL << 30;
  const dos::FreeMemory lim = dos::free_memory_from(h);
  EXPECT_EQ(lim.linear_space_pages, (1ULL << 30) / 4096);
  EXPECT_EQ(lim.largest_free_bytes, (1ULL << 30) - 4096 * 100);

  // What the host does not supply is all ones.
  dos::HostMemory none;
  none.meminfo = "MemTotal: 4096 kB\n";
  const dos::FreeMemory u = dos::free_memory_from(none);
  EXPECT_EQ(u.physical_pages, 1024u);
  for (std::uint64_t v : {u.largest_free_bytes, u.max_unlocked_pages, u.max_locked_pages, u.linear_space_pages,
                          u.unlocked_pages, u.free_pages, u.free_linear_pages, u.paging_file_pages})
    EXPECT_EQ(v, dos::kFigureUnknown);

  // The host itself gives physical pages and free memory here.
  const dos::FreeMemory real = dos::free_memory();
  EXPECT_NE(real.physical_pages, dos::kFigureUnknown);
  EXPECT_GT(real.physical_pages, 0u);
  EXPECT_NE(real.largest_free_bytes, dos::kFigureUnknown);
}

}  // namespace

// A line of /proc/PID/stat: the name in parentheses may hold blanks and
// parentheses of its own; only a stop by a signal ('T') in the group counts.
TEST(StoppedInGroup, ReadsTheStateAndGroupAfterTheName) {
  struct Case {
    const char* stat;
    pid_t group;
    bool stopped;
  };
  const Case cases[] = {
      {"4242 (less) T 4240 4240 4240 34816 4240 0 0", 4240, true},
      {"4242 (less) T 4240 4240 4240 34816 4240 0 0", 4241, false},
      {"4242 (less) S 4240 4240 4240 34816 4240 0 0", 4240, false},
      {"4242 (gdb inferior) t 4240 4240 4240 0", 4240, false},
      {"4242 (a) T (b) T 1 77 77 0", 77, true},
      {"4242 (a) T (b) S 1 77 77 0", 77, false},
      {"4242 (pager) T 4240 ", 4240, false},
      {"4242 (pager) T 4240 12x", 12, false},
      {"garbage", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::platform::stopped_in_group(c.stat, c.group), c.stopped) << c.stat;
}

// What a child wrote, from /proc/PID/io: a silent one, one that writes
// (and one whose child, waited for, writes), and accounts that cannot
// be read as a count.
TEST(ChildWrites, CountedFromTheChildsAccountBeforeItIsReaped) {
  struct Case {
    const char* io;
    long long written;
  };
  const Case cases[] = {
      {"rchar: 3980\nwchar: 0\nsyscr: 9\nsyscw: 0\n", 0},
      {"rchar: 1\nwchar: 12345\n", 12345},
      {"wchar: 7", 7},
      {"rchar: 3980\n", -1},
      {"wchar: \n", -1},
      {"wchar: 12x\n", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::platform::written_in_io(c.io), c.written) << c.io;

  const auto run = [](const char* script) {
    kv::platform::run_process("/bin/sh", {"sh", "-c", script});
    return kv::platform::last_child_end().written;
  };
  EXPECT_EQ(run(":"), 0);
  EXPECT_GT(run("echo hello >/dev/null"), 0);
  EXPECT_GT(run("/bin/echo hello >/dev/null"), 0);
}
