// The terminal as a device: where keys come from, the self-pipe the
// signal handler wakes waits with, the flags it sets, raw mode saved and
// given back, the writes of standard output and the terminal's size.  No
// policy here: the terminal coordinator (terminal.cpp) decides when.
#pragma once
#include <termios.h>

#include <string_view>

namespace kv::platform {

class Tty {
 public:
  // Opens where keys come from and the self-pipe; touches no setting yet.
  Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int in_fd() const { return in_fd_; }
  int wake_fd() const { return wake_r_; }
  // Keys come from a terminal whose settings were saved (save_settings).
  bool in_tty() const { return in_tty_; }

  // Saves the settings of the keys' terminal; after it raw mode can be
  // entered and left.  Null from saved() when there are none.
  void save_settings();
  const termios* saved() const { return have_saved_ ? &saved_ : nullptr; }
  void make_raw();
  void leave_raw();
  // For a program whose parent has ended and that holds the terminal's
  // foreground: the foreground back to the session's leader (the shell or
  // whatever started the session), which no one else would give it.
  void foreground_to_session();

  // Catches the signals the coordinator acts on, except those the program
  // was started with ignored.
  void catch_signals();
  // Each flag as the handler left it, cleared as it is taken.
  bool take_winch();
  bool take_cont();
  bool take_tstp();
  // The last signal that asks the program to end (0 none), kept until cleared.
  int quit_signal() const;
  void clear_quit();
  // The signals typed while a child ran were meant for it (interrupt,
  // quit and stop keys), and a stop and continue of ours beside the child's.
  void drop_child_signals();
  // Stops the program as SIGTSTP would by default; returns once continued.
  void stop_self();
  // From `seconds` on, a write still waiting for the terminal is cut short
  // (SIGALRM), for a program that is ending on a signal.
  static void cut_writes_after(unsigned seconds);
  // Ends the program of `sig` as its default handling would.
  [[noreturn]] static void die_of(int sig);

  // Empties the self-pipe once a poll has seen it ready; the flags, set
  // before each byte is written, tell what came.
  void drain_wake();
  // Waits up to timeout_ms (-1 no limit) for a signal; true when one came.
  bool wait_wake(int timeout_ms);

  // The terminal's size on standard output, 80 x 25 when it cannot say.
  void size(int& rows, int& cols) const;

  // Writes all of `s` to standard output.  False when the terminal went
  // away during this write, or a signal to end cut it short (a write to a
  // terminal that takes nothing waits without end); after that, writes
  // are dropped.
  bool write_all(std::string_view s);

 private:
  int wake_r_ = -1;
  int in_fd_ = 0;
  bool in_tty_ = false;
  termios saved_{};
  bool have_saved_ = false;
  bool raw_ = false;
  bool gone_ = false;  // standard output no longer takes bytes
};

}  // namespace kv::platform
