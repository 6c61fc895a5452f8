// The terminal: its states and the steps between them, behind the port the
// console operations call.  Its rooms do the work: the parts it is made of
// (device.h), the bytes on their way and the modes they leave (output.h),
// waiting for keys and the clock's second (key_wait.h), and the terminal
// handed over and taken back (handover.h).
//
// One state: Drawing (this program owns the terminal), HandedToChild
// (a child runs on it: nothing is written), StoppedWithChild (the child
// stopped and this program with it: the user's screen is shown, and
// entered again when continued) and Ending (the terminal is being or has
// been given back; it is never taken again).  The screen is drawn as a
// step of its own before each wait for input.
//
// Design of the two screens.  Text mode 3 is the terminal's alternate
// screen, drawn cell by cell from the image.  The mode a program finds
// when a shell started it stands for the terminal's own screen, whose
// contents we do not know: there the image is kept but never painted, so
// restoring a saved (unknown) screen or placing the cursor cannot damage
// the user's screen; text written at the cursor (error screens drawn
// before any mode switch) goes to the terminal as plain lines, so it stays
// readable above the shell prompt.  A program that ends in mode 3 without
// having set the mode back (a report meant to stay) leaves the alternate
// screen and writes the screen's text to the normal screen.
//
// Input.  While no mouse reports are asked for, the key-waiting test only
// peeks (poll without read), so a key it sees but nobody reads stays in
// the terminal for the next program (the shell).
#include "platform/terminal/terminal.h"

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/trace.h"
#include "platform/host/process.h"
#include "platform/terminal/crash.h"
#include "platform/terminal/device.h"
#include "platform/terminal/handover.h"
#include "platform/terminal/key_wait.h"

namespace kv::platform {

namespace {

using Clock = KeyWaiting::Clock;

// How long the last writes of a program told to end may wait for a
// terminal that takes no output.
constexpr unsigned kEndWriteSeconds = 2;

enum class State : std::uint8_t { Drawing, HandedToChild, StoppedWithChild, Ending };

class Terminal final : public TerminalPort {
 public:
  Terminal() : waits_(dev_.tty.in_fd(), dev_.tty.wake_fd()), hand_(dev_) {
    hand_.take();
    attr_ = image_cursor_attr(dev_.img());
    crash::arm(true);
    if (trace_on())
      trace_note("state: drawing, " + this_terminal().name + " at " + std::to_string(dev_.rows) + "x" +
                 std::to_string(dev_.cols) + (dev_.esc ? "" : ", no escapes"));
    hand_.take_over();
  }
  ~Terminal() { restore(true); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  ScreenImage& screen() override { return dev_.img(); }
  std::uint8_t& text_attr() override { return attr_; }
  bool line_mode() override { return !dev_.esc || !dev_.text_mode(); }

  void set_mode(int mode) override {
    const int m = mode == kModeText3 ? kModeText3 : kModeTerminal;
    const int old = dev_.img().mode;
    // Mode 3 set again clears it: what was drawn before is not shown, and
    // what waits to be sent goes out with the next frame; it keeps the
    // screen the terminal shows, and what is drawn next is written as it
    // differs from it.
    const bool changed = old != kModeText3 || m != kModeText3;
    if (changed) flush();
    image_set_mode(dev_.img(), m);
    trace_note(m == kModeText3 ? "video mode 3: the text screen" : "video mode: the terminal's own screen");
    if (dev_.esc && !handed()) {
      dev_.switch_screen(old, m);
      ended_if_cut();
    }
    if (changed) dev_.display.forget();
    dev_.lines.forget();
  }

  void line_text(std::string_view utf8, std::uint8_t a) override {
    dev_.out.add(dev_.lines.text(utf8, a));
    // At once, so that lines keep their order with what goes to the
    // error stream.
    flush();
  }
  void line_clear() override { dev_.out.add(dev_.lines.clear()); }
  void line_cursor(int row) override { dev_.out.add(dev_.lines.cursor(row)); }

  void cursor_shape_changed() override {
    if (!line_mode() || !dev_.esc || handed()) return;
    TermModes want = kAnyModes;
    want.cursor_visible = dev_.img().cursor_shape ? Flag::On : Flag::Off;
    dev_.out.to(want);
  }

  void rest_cursor(int row, int col) override { dev_.out.rest_at(row, col); }

  void bell() override {
    if (dev_.esc) dev_.out.add("\a");
  }
  void drop_typed() override { in().drop_typed(); }
  void time_shown() override { waits_.time_shown(); }

  // Draws, then waits a little for a key, or, when nothing can change,
  // until input comes (or the next second, while the screen shows the
  // time).  Its one poll also serves the mouse driver until the program
  // waits again.
  bool key_waiting() override {
    check_signals();
    waits_.stale();
    if (screen_hidden()) {
      wait_while_hidden(KeyWaiting::kShortMs);
      if (screen_hidden()) return false;
    }
    if (in().key_ready()) return true;
    end_if_input_over();
    const int timeout = waits_.begin_pass(flush());
    if (dev_.tty.in_tty() && !dev_.mouse_wanted && in().idle()) {
      // Peek only: a key nobody reads stays for the next program.
      const bool bytes = in().peek(timeout);
      if (in().woke()) woken();
      if (bytes) return true;
    } else {
      wait_for_key(KeyWaiting::deadline_in(timeout), true);
    }
    if (!in().key_ready()) end_if_input_over();
    if (in().key_ready()) return true;
    waits_.end_pass();
    return false;
  }

  Key read_key() override {
    waits_.stale();
    for (;;) {
      check_signals();
      if (screen_hidden()) {
        wait_while_hidden(-1);
        continue;
      }
      if (in().key_ready()) return in().pop_key();
      end_if_input_over();
      wait_for_key(std::nullopt, false);
    }
  }

  Key peek_key(bool& ok) override {
    waits_.stale();
    check_signals();
    if (screen_hidden()) {
      flush();
      ok = false;
      return Key{};
    }
    if (!in().key_ready()) read_available();
    ok = in().key_ready();
    return ok ? in().next_key() : Key{};
  }

  // Keys typed meanwhile wait unread, their arrival noted (an Esc typed in
  // a beep stays an Esc when read after it).
  void delay(unsigned ms) override {
    waits_.stale();
    check_signals();
    flush();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (ms_until(end) > 0) {
      if (in().watch_until(end)) {
        woken();
        flush();
      }
    }
  }

  std::vector<MouseReport> take_mouse_reports() override {
    check_signals();
    if (screen_hidden()) return {};
    std::vector<MouseReport> reports = waits_.take_mouse();
    if (in().woke()) woken();
    // On a terminal one row short, the rows below the one left out are one up.
    for (MouseReport& r : reports) r.row = screen_row(r.row, dev_.display.left_out());
    return reports;
  }
  bool can_report_mouse() override { return dev_.can_report_mouse(); }
  void set_mouse_reporting(bool on) override {
    dev_.mouse_wanted = on;
    if (handed() || !dev_.esc) return;
    TermModes want = kAnyModes;
    want.mouse = dev_.mouse_modes() ? Flag::On : Flag::Off;
    dev_.out.to(want);
  }
  void set_pointer_overlay(bool shown, int row, int col) override { dev_.display.pointer(shown, row, col); }
  void mouse_reports_held(bool held) override { waits_.mouse_held(held); }

  void share_image(bool share) override { dev_.image.share(share); }
  void next_child_is_users() override { users_child_ = true; }

  // Drawing -> HandedToChild.  The child finds the screen drawn; one of
  // ours that gets the image learns from it what the terminal shows.
  void suspend() override {
    check_signals();
    waits_.stale();
    hand_.suspend(users_child_);
    ended_if_cut();
    in().forget_arrivals();
    state_ = State::HandedToChild;
    trace_note("state: handed to a child");
    // Still armed: the terminal is not as found (the alternate screen
    // stays for the child), and this program runs on until the child ends.
  }

  // HandedToChild -> StoppedWithChild.  A child that has the terminal
  // stopped and this program stops with it: the user's shell takes over,
  // so the screen this program owns is left as its own stop would leave
  // it, and entered again (repainted) when continued, before the child
  // goes on.
  void stop_with_child() override {
    if (state_ != State::HandedToChild || !hand_.can_stop_with_child()) return;
    const std::string bytes = hand_.users_screen();
    state_ = State::StoppedWithChild;
    trace_note("state: stopped with the child, the user's screen shown");
    dev_.write(bytes);
    ended_if_cut();
    crash::arm(false);  // the user's shell has the terminal
  }

  // StoppedWithChild -> HandedToChild, the screen entered again.
  void continue_with_child() override {
    if (state_ != State::StoppedWithChild) return;
    crash::arm(true);
    state_ = State::Drawing;
    hand_.continue_with_child();
    ended_if_cut();
    state_ = State::HandedToChild;
    trace_note("state: handed to the child again");
  }

  // A signal asks this program to end; it does once it draws again.
  // (SIGINT and SIGQUIT that come while a child runs are the child's.)
  bool told_to_end() override {
    const int sig = dev_.tty.quit_signal();
    return sig != 0 && sig != SIGINT && sig != SIGQUIT;
  }

  // Gives the terminal back now, as at the program's end (the screen
  // meant to stay stays), for a line on the error stream after it.
  void end() override { restore(true); }

  // HandedToChild -> Drawing.  A child of ours that says what it left on
  // the screen spares the repaint; after any other the screen is drawn
  // whole.
  void resume() override {
    if (!handed()) return;
    state_ = State::Drawing;
    trace_note("state: drawing, back from the child");
    crash::arm(true);
    hand_.child_ended();
    check_signals();
    hand_.take_back();
    users_child_ = false;
    check_signals();
  }

 private:
  InputQueue& in() { return waits_.input(); }
  bool handed() const { return state_ == State::HandedToChild || state_ == State::StoppedWithChild; }

  // Draws the screen and sends what waits; true when the terminal's
  // screen changed.
  bool flush() {
    if (handed()) return false;
    const bool drew = dev_.draw();
    dev_.send();
    ended_if_cut();
    return drew;
  }

  // The screen drawn before each wait; a signal ends a wait, and is seen
  // to before the next.
  void wait_for_key(std::optional<Clock::time_point> deadline, bool stop_on_mouse) {
    for (;;) {
      flush();
      const bool again = in().wait_key(deadline, stop_on_mouse);
      if (in().woke()) woken();
      if (!again) return;
    }
  }

  void read_available() {
    in().read_available();
    if (in().woke()) woken();
  }

  // The text screen does not fit the terminal: a notice shows instead, and
  // keys typed meanwhile are thrown away (unseen keys must not act).
  bool screen_hidden() { return dev_.esc && !handed() && dev_.text_mode() && !dev_.size_fits(); }

  // Shows the notice and waits up to timeout_ms (-1 no limit) for a
  // signal, a resize among them.
  void wait_while_hidden(int timeout_ms) {
    flush();
    dev_.tty.wait_wake(timeout_ms);
    in().drop_typed();
    check_signals();
  }

  // SIGTSTP: give the terminal back, stop, and take it back when continued.
  void stop_here() {
    const bool alt = hand_.owns_alt_screen();
    hand_.give_back(alt);
    ended_if_cut();
    crash::arm(false);
    trace_note("signal: stop");
    dev_.tty.stop_self();
    trace_note("signal: continued");
    crash::arm(true);
    hand_.reapply(alt);
  }

  void woken() {
    dev_.tty.drain_wake();
    check_signals();
  }

  void check_signals() {
    Tty& tty = dev_.tty;
    if (tty.take_winch()) {
      dev_.query_size();
      dev_.display.resized();
      if (trace_on())
        trace_note("signal: resized to " + std::to_string(dev_.rows) + "x" + std::to_string(dev_.cols));
    }
    if (tty.take_cont() && !handed()) hand_.reapply(false);
    if (tty.take_tstp() && !handed()) stop_here();
    const int sig = tty.quit_signal();
    if (sig == 0 || handed()) return;
    end_for(sig);
  }

  // Told to end by `sig`: the terminal given back, then, as an
  // interactive shell does with its jobs, the programs this one left
  // running (none but the loader's) are ended too.
  // The flag stays set, so that a write the terminal holds back is cut
  // short; the alarm makes sure one is, on a terminal that takes nothing.
  [[noreturn]] void end_for(int sig) {
    Tty::cut_writes_after(kEndWriteSeconds);
    if (trace_on()) trace_note("signal: " + std::to_string(sig) + ", ending");
    if (sig == SIGHUP) terminate();
    restore(false);
    end_started_jobs();
    Tty::die_of(sig);
  }

  // End of input or a hung-up terminal: an orderly end.
  [[noreturn]] void terminate() {
    restore(false);
    end_started_jobs();
    std::exit(129);
  }

  void end_if_input_over() {
    if (in().over()) terminate();
  }

  // A terminal gone away ends the program, unless it is ending already;
  // so does a signal to end that came while a write waited for a
  // terminal that takes nothing (a stopped link).
  void ended_if_cut() {
    if (!dev_.cut_short() || state_ == State::Ending) return;
    if (const int sig = dev_.tty.quit_signal(); sig != 0) end_for(sig);
    terminate();
  }

  // Gives the terminal back as the program found it: any state -> Ending.
  void restore(bool normal_end) {
    if (state_ == State::Ending) return;
    const bool drawing = state_ == State::Drawing;
    state_ = State::Ending;
    trace_note(normal_end ? "state: ending" : "state: ending early");
    crash::arm(false);
    if (drawing) hand_.restore(normal_end);
    dev_.out.drop();
  }

  Device dev_;
  KeyWaiting waits_;
  Handover hand_;
  State state_ = State::Drawing;
  std::uint8_t attr_ = 0x07;
  bool users_child_ = false;  // the next child is a user's program
};

Terminal& T() {
  static Terminal t;
  return t;
}

TerminalPort* g_port = nullptr;

}  // namespace

TerminalPort& terminal_port() {
  if (!g_port) g_port = &T();
  return *g_port;
}

void use_terminal_port(TerminalPort& port) { g_port = &port; }

std::string cannot_draw_here(std::string_view program) {
  const ThisTerminal& t = this_terminal();
  return cannot_draw_text(program, t.name, t.abilities.drawable);
}

}  // namespace kv::platform
