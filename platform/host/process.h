// Child processes of the loader: each in a process group of its own that
// holds the terminal while it runs, watched for stops as well as for its
// end.  Which program a command line runs is platform/host/command.h's.
#pragma once
#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/clock.h"

namespace kv::platform {

// How a child ended.
struct ChildEnd {
  bool started = false;  // false: it could not be forked or executed
  int status = 0;        // as waitpid gives it, when started
  int error = 0;         // errno of the failed start, when not started
  // The bytes it wrote, anywhere, with the children it waited for; -1
  // unknown.  One that wrote nothing left the terminal as it found it.
  long long written = -1;
};
// How the last child that run_process ran (or could not start) ended.
ChildEnd last_child_end();
// Records a start that failed before run_process (no such program).
void note_failed_start(int error);

// The bytes written that /proc/PID/io tells (its wchar line), -1 when it
// tells none.
long long written_in_io(std::string_view io);

// Whether a line of /proc/PID/stat is a process stopped by a signal in
// process group `pgid`.
bool stopped_in_group(std::string_view stat, pid_t pgid);

// Runs `file` with `argv` (argv[0] first) and waits for it, step by step,
// so that the caller, who owns the screen, can give it back before this
// process stops with the child.  A file without a "#!" line that the
// kernel will not execute is run by /bin/sh, as a shell would.  The child
// gets a process group of its own, and the terminal while it runs when
// this process has it in the foreground.  SIGINT and SIGQUIT are ignored
// meanwhile (the child gets the default handling); SIGTERM, SIGHUP and
// SIGTSTP sent to this process are passed on to the child's group, which
// gets SIGKILL when the child has not ended kJobGraceMs after a SIGTERM or
// SIGHUP (it ignores them).  When the child stops, the terminal comes back
// to this process as it was handed over, and where a job-control shell can
// continue this process, wait returns Stopped: the caller gives its
// screen back, calls stop_with_child, takes the screen again and waits
// again, which gives the child the terminal as it left it and continues
// it.  Elsewhere the child is continued at once.  A SIGTERM or SIGHUP that
// came is raised again by end once the child has ended and the groups of
// end_started_jobs have been ended, for the caller's own handling.  The
// terminal's file flags (O_NONBLOCK) are given back after the child as its
// modes are.
class ChildRun {
 public:
  // `watch_stops`: the child's group is looked at now and then for a
  // member that stopped unseen (a pager under man); the system's own
  // menus start no such member, and an idle menu wakes nobody.
  ChildRun(const std::string& file, const std::vector<std::string>& argv, bool watch_stops = true);
  ~ChildRun() { end(); }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  enum class Event { Ended, Stopped };
  Event wait();
  // Stops this process's job as the terminal's Ctrl-Z would; returns once
  // it is continued.
  static void stop_with_child();
  // How the child ended; the signals and the terminal as before the run.
  ChildEnd end();

 private:
  void hand_back_and_continue();
  void take_terminal();
  void watch_group();
  void wait_for_signal();

  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
  struct sigaction old_chld_ {};
  sigset_t waited_{};
  sigset_t saved_mask_{};
  int tty_ = -1;
  bool hand_over_ = false;
  bool have_ours_ = false;
  bool have_theirs_ = false;
  termios ours_{};
  termios theirs_{};
  int our_flags_[3] = {-1, -1, -1};
  int their_flags_[3] = {-1, -1, -1};
  pid_t pid_ = -1;
  bool stopped_ = false;  // the child stopped and waits to be continued
  bool reaped_ = false;  // waitpid told its end, or failed
  bool ended_ = false;
  int quit_ = 0;
  SteadyClock::time_point quit_at_{};   // when the child's group gets SIGKILL after a quit signal
  bool watch_ = true;
  SteadyClock::time_point watch_to_{};  // until then the group is looked at often: a stop may follow a continue
  ChildEnd end_;
};

// A run with nobody's screen to give back around a stop.
ChildEnd run_process(const std::string& file, const std::vector<std::string>& argv);

// Holds back SIGTERM, SIGHUP and SIGTSTP for as long as it lives, so that
// one arriving while the terminal is handed over waits for the child's run
// instead of being missed.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_{};
};

// SIGXFSZ ignored from now on: a write beyond the file-size limit fails
// with EFBIG, which the caller reports, instead of ending the program.
// The programs this one starts get it back as this one was given it.
void ignore_file_size_signal();

// The jobs this process started: the process group of every child that
// run_process started and that still has members (background processes
// it left).  end_started_jobs sends each SIGHUP (and SIGCONT, so that a
// stopped one gets it), then SIGKILL to those that still have members
// after `grace_ms`, as an interactive shell does with its jobs when it
// ends.
constexpr int kJobGraceMs = 2000;
void end_started_jobs(int grace_ms = kJobGraceMs);
// Whether this process leads its session (a login shell's place).
bool session_leader();

// For a program whose parent holds the terminal for it (a menu under the
// loader): SIGHUP comes when that parent ends, and at once when it has
// ended already, so that the program gives the terminal back and ends as
// on a hang-up.
void hang_up_with_parent();

}  // namespace kv::platform
