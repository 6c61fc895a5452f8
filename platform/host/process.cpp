// Child processes of the loader.
//
// A child runs in a process group of its own, so that every stop of it is
// reported to us (a shell between us and the program never reports its
// child's stops), and holds the terminal while it runs, as a job-control
// shell gives it to a job.  We wait with the signals that matter blocked
// and taken with sigwaitinfo, so that none comes between a check and the
// wait.
#include "platform/host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/clock.h"

namespace kv::platform {

namespace {

sigset_t held_set() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : {SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&s, sig);
  return s;
}

// The controlling terminal among the standard descriptors, -1 for none.
int control_tty() {
  for (int fd : {0, 1, 2})
    if (::isatty(fd) == 1 && ::tcgetpgrp(fd) > 0) return fd;
  return -1;
}

bool in_foreground(int tty) { return tty >= 0 && ::tcgetpgrp(tty) == ::getpgrp(); }

ChildEnd g_last_end;

// SIGXFSZ was ignored by ignore_file_size_signal, not by whoever started us.
bool g_xfsz_ours = false;

// Process groups of children that may still have members.
std::vector<pid_t>& started_groups() {
  static std::vector<pid_t> groups;
  return groups;
}

bool group_alive(pid_t pgid) { return ::kill(-pgid, 0) == 0 || errno == EPERM; }

// Forgets the groups that have no member left, before their numbers can be
// given to anyone else's processes.
void forget_empty_groups() {
  auto& g = started_groups();
  g.erase(std::remove_if(g.begin(), g.end(), [](pid_t p) { return !group_alive(p); }), g.end());
}

// How long after a continue the child's group is looked at every
// kStopWatchStep for a member that stops late; otherwise every
// kGroupLook.
constexpr std::chrono::milliseconds kStopWatch{1000};
constexpr std::chrono::milliseconds kStopWatchStep{10};
constexpr std::chrono::milliseconds kGroupLook{500};

// Whether /proc/PID/stat of `pid` tells a stop by a signal in group `pgid`.
bool stopped_member(long pid, pid_t pgid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return got > 0 && stopped_in_group(std::string_view(buf, static_cast<std::size_t>(got)), pgid);
}

// What a child that has ended wrote, read before it is reaped: until then
// its account stands in /proc.
long long written_by(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/io", static_cast<long>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return got > 0 ? written_in_io(std::string_view(buf, static_cast<std::size_t>(got))) : -1;
}

// Appends the children of every thread of `pid` to `out`, as the kernel
// lists them; false when it does not.
bool children_of(long pid, std::vector<long>& out) {
  char dir[48];
  std::snprintf(dir, sizeof dir, "/proc/%ld/task", pid);
  DIR* tasks = ::opendir(dir);
  if (!tasks) return false;
  bool listed = false;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char path[80];
    std::snprintf(path, sizeof path, "/proc/%ld/task/%ld/children", pid, std::strtol(e->d_name, nullptr, 10));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    listed = true;
    char buf[1024];
    long n = -1;
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
          n = (n < 0 ? 0 : n * 10) + (buf[i] - '0');
        } else if (n >= 0) {
          out.push_back(n);
          n = -1;
        }
      }
    }
    if (n >= 0) out.push_back(n);
    ::close(fd);
  }
  ::closedir(tasks);
  return listed;
}

// Whether a process of group `pgid` other than our child `child` (whose
// stops waitpid reports) is stopped by a signal.  A stop of a member that
// is not our child (a pager under man, stopping itself from its own
// handler after man has stopped) is reported to nobody.  Only the child's
// descendants are looked at, which costs little however many processes
// the machine runs; where the kernel does not list children, every
// process is.
bool group_has_stopped_member(pid_t pgid, pid_t child) {
  std::vector<long> todo;
  if (children_of(child, todo)) {
    // A bound, for a tree that changes as it is walked.
    for (std::size_t seen = 0; !todo.empty() && seen < 4096; ++seen) {
      const long p = todo.back();
      todo.pop_back();
      if (stopped_member(p, pgid)) return true;
      children_of(p, todo);
    }
    return false;
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const long p = std::strtol(e->d_name, nullptr, 10);
    if (p != child && stopped_member(p, pgid)) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// The file flags of the terminal's descriptors (O_NONBLOCK among them),
// shared with every child that has the same terminal open: given back as
// they were.
void read_tty_flags(int (&flags)[3]) {
  for (int fd : {0, 1, 2}) flags[fd] = ::isatty(fd) == 1 ? ::fcntl(fd, F_GETFL) : -1;
}
void put_back_tty_flags(const int (&flags)[3]) {
  for (int fd : {0, 1, 2})
    if (flags[fd] >= 0 && ::fcntl(fd, F_GETFL) != flags[fd]) ::fcntl(fd, F_SETFL, flags[fd]);
}

// Whether this process's job can stop: a job-control shell put it in a
// job of its own (its group is not the session's) and so can continue it.
// In a group nobody can continue (orphaned) the kernel does not stop it.
bool our_job_can_stop() { return ::getpgrp() != ::getsid(0); }

// Started with posix_spawn: the child shares our memory until its exec, so
// a start costs no copy of the loader's page tables (a fork and an exec
// of a program cost about twice as much).  The child gets a group of its
// own, the terminal when `tty` is ours (set while every signal is still
// blocked, so SIGTTOU cannot stop it), default SIGINT and SIGQUIT and no
// blocked signal; where the loader's input is not a terminal, its input
// is the controlling terminal, so that a shell or an editor it runs reads
// keys.  Returns the child's pid, or -1 with errno set.
pid_t spawn_child(const std::string& file, const std::vector<std::string>& argv, int tty) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (::posix_spawnattr_init(&attr) != 0) return -1;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::posix_spawnattr_destroy(&attr);
    return -1;
  }
  sigset_t dfl, none;
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGINT);
  sigaddset(&dfl, SIGQUIT);
  if (g_xfsz_ours) sigaddset(&dfl, SIGXFSZ);
  sigemptyset(&none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setsigdefault(&attr, &dfl);
  ::posix_spawnattr_setsigmask(&attr, &none);
  if (tty >= 0) ::posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty);
  int keys = -1;
  if (::isatty(0) != 1) {
    keys = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keys >= 0) ::posix_spawn_file_actions_adddup2(&actions, keys, 0);
  }

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int err = ::posix_spawn(&pid, file.c_str(), &actions, &attr, args.data(), environ);
  if (err == ENOEXEC) {
    // A script without a "#!" line: the shell runs it, as a shell would.
    std::vector<char*> sh = {const_cast<char*>("sh"), const_cast<char*>(file.c_str())};
    for (std::size_t i = 1; i < argv.size(); ++i) sh.push_back(args[i]);
    sh.push_back(nullptr);
    err = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, sh.data(), environ);
  }
  if (keys >= 0) ::close(keys);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (err != 0) {
    errno = err;
    return -1;
  }
  return pid;
}

}  // namespace

long long written_in_io(std::string_view io) {
  constexpr std::string_view kKey = "wchar: ";
  for (std::size_t at = 0; at < io.size();) {
    const std::size_t end = std::min(io.find('\n', at), io.size());
    const std::string_view line = io.substr(at, end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      long long n = 0;
      const std::string_view digits = line.substr(kKey.size());
      if (digits.empty()) return -1;
      for (const char c : digits) {
        if (c < '0' || c > '9' || n > (1LL << 60)) return -1;
        n = n * 10 + (c - '0');
      }
      return n;
    }
    at = end + 1;
  }
  return -1;
}

bool stopped_in_group(std::string_view stat, pid_t pgid) {
  // "pid (name) state ppid pgrp ...": the name may hold anything, ')' too.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return false;
  std::string_view rest = stat.substr(close + 1);
  auto field = [&rest]() {
    const std::size_t b = rest.find_first_not_of(' ');
    if (b == std::string_view::npos) return std::string_view{};
    const std::size_t e = rest.find(' ', b);
    const std::string_view f = rest.substr(b, e == std::string_view::npos ? rest.size() - b : e - b);
    rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e);
    return f;
  };
  const std::string_view state = field();
  field();  // ppid
  const std::string_view group = field();
  // 'T' only: a process stopped by a tracer ('t') is its tracer's to continue.
  if (state != "T" || group.empty()) return false;
  long g = 0;
  for (char c : group) {
    if (c < '0' || c > '9') return false;
    g = g * 10 + (c - '0');
    if (g > 0x7fffffffL) return false;
  }
  return g == pgid;
}

ChildEnd last_child_end() { return g_last_end; }

void note_failed_start(int error) { g_last_end = ChildEnd{false, 0, error}; }

HoldSignals::HoldSignals() {
  const sigset_t s = held_set();
  ::sigprocmask(SIG_BLOCK, &s, &saved_);
}

HoldSignals::~HoldSignals() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

ChildRun::ChildRun(const std::string& file, const std::vector<std::string>& argv, bool watch_stops)
    : watch_(watch_stops) {
  // Typed at the terminal, SIGINT and SIGQUIT are meant for the child.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int_);
  ::sigaction(SIGQUIT, &ign, &old_quit_);
  waited_ = held_set();
  sigaddset(&waited_, SIGCHLD);
  sigset_t blocked = waited_;
  // The terminal changes hands while we are in the background.
  sigaddset(&blocked, SIGTTOU);
  sigaddset(&blocked, SIGTTIN);
  ::sigprocmask(SIG_BLOCK, &blocked, &saved_mask_);
  // Ignored, children would vanish unreported.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGCHLD, &dfl, &old_chld_);

  tty_ = control_tty();
  hand_over_ = in_foreground(tty_);
  have_ours_ = tty_ >= 0 && ::tcgetattr(tty_, &ours_) == 0;
  read_tty_flags(our_flags_);
  forget_empty_groups();

  pid_ = spawn_child(file, argv, hand_over_ ? tty_ : -1);
  // posix_spawn returns once the child has its group and the terminal and
  // has executed the program.
  end_.started = pid_ > 0;
  if (pid_ <= 0) end_.error = errno;
  if (pid_ > 0) started_groups().push_back(pid_);
}

ChildRun::Event ChildRun::wait() {
  if (stopped_) hand_back_and_continue();
  while (pid_ > 0 && !reaped_) {
    // What the child wrote is read before it is reaped.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid_)
      end_.written = written_by(pid_);
    int status = 0;
    const pid_t w = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      end_.started = false;
      end_.error = errno;
      reaped_ = true;
    } else if (w == pid_ && !WIFSTOPPED(status)) {
      end_.status = status;
      reaped_ = true;
    } else if (w == pid_) {
      // Stopped: the terminal comes back to us as we handed it over, we
      // stop with the child where someone can continue us, and then it
      // goes on with the terminal as it left it.
      take_terminal();
      stopped_ = true;
      if (our_job_can_stop()) return Event::Stopped;
      hand_back_and_continue();
    } else {
      watch_group();
      wait_for_signal();
    }
  }
  return Event::Ended;
}

void ChildRun::take_terminal() {
  have_theirs_ = tty_ >= 0 && ::tcgetattr(tty_, &theirs_) == 0;
  if (hand_over_) ::tcsetpgrp(tty_, ::getpgrp());
  if (have_ours_) ::tcsetattr(tty_, TCSANOW, &ours_);
  read_tty_flags(their_flags_);
  put_back_tty_flags(our_flags_);
}

void ChildRun::hand_back_and_continue() {
  stopped_ = false;
  if (hand_over_ && in_foreground(tty_)) {
    if (have_theirs_) ::tcsetattr(tty_, TCSANOW, &theirs_);
    put_back_tty_flags(their_flags_);
    ::tcsetpgrp(tty_, pid_);
  }
  ::kill(-pid_, SIGCONT);
  watch_to_ = SteadyClock::now() + kStopWatch;
}

// Nobody but us continues a member of the child's group that stopped
// unseen: the whole group goes on, as after the child's own stop.
void ChildRun::watch_group() {
  if (!watch_ || quit_ || !group_has_stopped_member(pid_, pid_)) return;
  ::kill(-pid_, SIGCONT);
  watch_to_ = SteadyClock::now() + kStopWatch;
}

void ChildRun::wait_for_signal() {
  const SteadyClock::time_point now = SteadyClock::now();
  SteadyClock::duration wait = now < watch_to_ ? kStopWatchStep : kGroupLook;
  if (quit_) {
    // A child that ignores the quit signal is not waited for long.
    if (now >= quit_at_) {
      ::kill(-pid_, SIGKILL);
      quit_at_ = now + std::chrono::milliseconds(100);  // it ends now; SIGCHLD tells
    }
    wait = std::min(wait, quit_at_ - now);
  }
  siginfo_t info{};
  const timespec left = to_timespec(wait);
  // Unwatched and not quitting, only a signal ends the wait.
  const int sig = !watch_ && !quit_ ? ::sigwaitinfo(&waited_, &info) : ::sigtimedwait(&waited_, &info, &left);
  if ((sig == SIGTERM || sig == SIGHUP) && !quit_) {
    quit_ = sig;
    ::kill(-pid_, sig);
    ::kill(-pid_, SIGCONT);  // a stopped member would not see it
    quit_at_ = SteadyClock::now() + std::chrono::milliseconds(kJobGraceMs);
  } else if (sig == SIGTSTP && !quit_) {
    ::kill(-pid_, SIGTSTP);
  }
}

void ChildRun::stop_with_child() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction old {};
  ::sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp, saved;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &saved);
  ::kill(0, SIGTSTP);  // delivered to us before kill returns
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  ::sigaction(SIGTSTP, &old, nullptr);
}

ChildEnd ChildRun::end() {
  if (ended_) return end_;
  while (wait() == Event::Stopped) stop_with_child();
  ended_ = true;
  if (hand_over_) ::tcsetpgrp(tty_, ::getpgrp());
  // Not waiting for output to drain: a terminal that takes none would
  // hold us here with the signals to end held back.
  if (have_ours_) ::tcsetattr(tty_, TCSANOW, &ours_);
  put_back_tty_flags(our_flags_);
  ::sigaction(SIGCHLD, &old_chld_, nullptr);
  ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  forget_empty_groups();
  g_last_end = end_;
  // Told to end: what the programs left running ends too, then the signal
  // reaches our own handling.
  if (quit_) {
    end_started_jobs();
    ::kill(::getpid(), quit_);
  }
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGQUIT, &old_quit_, nullptr);
  return end_;
}

ChildEnd run_process(const std::string& file, const std::vector<std::string>& argv) {
  ChildRun child(file, argv);
  return child.end();
}

void ignore_file_size_signal() {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, &ign, &old) == 0) g_xfsz_ours = old.sa_handler != SIG_IGN;
}

void end_started_jobs(int grace_ms) {
  forget_empty_groups();
  auto& groups = started_groups();
  if (groups.empty()) return;
  for (pid_t g : groups) {
    ::kill(-g, SIGHUP);
    ::kill(-g, SIGCONT);
  }
  constexpr int kStepMs = 20;
  for (int waited = 0; waited < grace_ms; waited += kStepMs) {
    forget_empty_groups();
    if (groups.empty()) return;
    sleep_ms(kStepMs);
  }
  for (pid_t g : groups) ::kill(-g, SIGKILL);
  groups.clear();
}

bool session_leader() { return ::getsid(0) == ::getpid(); }

void hang_up_with_parent() {
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  // Ended before the request took: nobody will send it.
  if (::getppid() != parent) ::kill(::getpid(), SIGHUP);
}

}  // namespace kv::platform
