// The terminal layer's coordinator: when to flush, suspend and resume
// around a child, and every way out.  Its parts: the device (terminal/
// tty.h), the modes record and what each screen wants (terminal/modes.h),
// the input queue (terminal/input_queue.h), what the text screen shows
// (terminal/display.h), line mode's text (terminal/line_stream.h) and the
// screen image shared with the programs of the system that this one
// starts (terminal/shared_image.h).
//
// One state: Drawing (this program owns the terminal), HandedToChild
// (a child runs on it: nothing is written), StoppedWithChild (the child
// stopped and this program with it: the user's screen is shown, and
// entered again when continued) and Ending (the terminal is being or has
// been given back; it is never taken again).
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
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/trace.h"
#include "platform/pc/process.h"
#include "platform/pc/wall_clock.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/charset.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/crash.h"
#include "platform/terminal/display.h"
#include "platform/terminal/idle_wait.h"
#include "platform/terminal/input_queue.h"
#include "platform/terminal/line_stream.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/shared_image.h"
#include "platform/terminal/tty.h"

namespace kv::platform {

namespace {

using Clock = SteadyClock;

constexpr int kKeyWaitMs = 20;

constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";
// What a child may have left that our frames rely on: no scroll margins,
// no origin mode, the ASCII character set in G0 and G0 shifted in.
constexpr std::string_view kSaneScreen = "\x1b[r\x1b[?6l\x1b(B\x0f";

// A little after the wall clock's next second, never before it; the
// clock the menus' clock line reads.
int ms_to_next_second() { return ms_to_second_after(wall_clock_now()); }

int ms_until(Clock::time_point t) {
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return d < 0 ? 0 : static_cast<int>(d);
}

// The device of the terminal on standard output, 0 for none.
std::uint64_t output_terminal() {
  struct stat st {};
  if (::isatty(1) == 1 && ::fstat(1, &st) == 0) return static_cast<std::uint64_t>(st.st_rdev);
  return 0;
}

// The terminal on standard output as its terminfo entry describes it,
// asked once.
struct ThisTerminal {
  std::string name;
  TermInfo info;
  TermAbilities abilities;
};
const ThisTerminal& this_terminal() {
  static const ThisTerminal t = [] {
    const char* term = std::getenv("TERM");
    ThisTerminal r{term ? term : "", {}, {}};
    const bool out_tty = ::isatty(1) == 1;
    if (out_tty) r.info = terminfo_entry(r.name);
    r.abilities = term_abilities(r.name, r.info, out_tty, term_env());
    return r;
  }();
  return t;
}

class Terminal;
Terminal& T();

enum class State : std::uint8_t { Drawing, HandedToChild, StoppedWithChild, Ending };

class Terminal final : public TerminalPort {
 public:
  Terminal()
      : image_(output_terminal()),
        in_(tty_.in_fd(), tty_.wake_fd(), {[this] { flush(); }, [this] { woken(); }, nullptr}) {
    init();
  }
  ~Terminal() { restore(true); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  ScreenImage& screen() override { return img(); }
  std::uint8_t& text_attr() override { return attr_; }

  bool line_mode() override { return !out_esc_ || img().mode != kModeText3; }

  void set_mode(int mode) override {
    const int m = mode == kModeText3 ? kModeText3 : kModeTerminal;
    const int old = img().mode;
    // Mode 3 set again clears it: what was drawn before is not shown, and
    // what waits to be sent goes out with the next frame.
    if (old != kModeText3 || m != kModeText3) flush();
    image_set_mode(img(), m);
    trace_note(m == kModeText3 ? "video mode 3: the text screen" : "video mode: the terminal's own screen");
    if (out_esc_ && !handed()) {
      if (old != kModeText3 && m == kModeText3) {
        out_ += modes_to(text_modes());
      } else if (old == kModeText3 && m != kModeText3) {
        out_ += kSgrReset;
        out_ += modes_to(line_modes());
        // Without an alternate screen the user's screen is gone: the
        // console's as it was saved, else a clean one.
        if (!caps_.alt_screen && console_.saved()) {
          flush(false);
          console_.restore();
        } else if (!caps_.alt_screen) {
          out_ += kHomeAndClear;
        }
      }
    }
    // Mode 3 set again keeps the screen the terminal shows: what is drawn
    // next is written as it differs from it.
    if (old != kModeText3 || m != kModeText3) display_.forget();
    lines_.forget();
  }

  void line_text(std::string_view utf8, std::uint8_t a) override {
    out_ += lines_.text(utf8, a);
    // At once, so that lines keep their order with what goes to the
    // error stream.
    flush();
  }
  void line_clear() override { out_ += lines_.clear(); }
  void line_cursor(int row) override { out_ += lines_.cursor(row); }

  void cursor_shape_changed() override {
    if (!line_mode() || !out_esc_ || handed()) return;
    TermModes want = kAnyModes;
    want.cursor_visible = img().cursor_shape ? Flag::On : Flag::Off;
    out_ += modes_to(want);
  }

  void bell() override {
    if (out_esc_) out_ += '\a';
  }

  void drop_typed() override { in_.drop_typed(); }

  // Sends what is drawn (the screen too unless `frame` is false; kept
  // back to go with what follows when `send` is false); true when the
  // terminal's screen changed.
  bool flush(bool frame = true, bool send = true) {
    if (handed()) return false;
    bool drew = false;
    if (frame && out_esc_ && img().mode == kModeText3) {
      if (!size_fits()) {
        if (const std::optional<std::string> note = display_.notice(term_cols_)) {
          TermModes hidden = kAnyModes;
          hidden.cursor_visible = Flag::Off;
          out_ += kSgrReset;
          out_ += modes_to(hidden);
          out_ += kHomeAndClear;
          out_ += *note;
        }
      } else {
        const std::string frame = display_.draw(img(), term_rows_, term_cols_, style_);
        out_ += frame;
        // The frames own the cursor's visibility on this screen.
        modes_.cursor_visible = display_.cursor_visible() ? Flag::On : Flag::Off;
        drew = !frame.empty();
      }
    }
    if (send && !out_.empty()) {
      write(out_);
      out_.clear();
    }
    return drew;
  }

  // Waits a little for a key, or, when nothing can change, until input
  // comes (or the next second, while the screen shows the time).  Its one
  // poll also serves the mouse driver until the program waits again.
  bool key_waiting() override {
    check_signals();
    input_fresh_ = false;
    if (screen_hidden()) {
      wait_while_hidden(kKeyWaitMs);
      if (screen_hidden()) return false;
    }
    if (in_.key_ready()) return true;
    end_if_input_over();
    PassState pass;
    pass.drew = flush();
    pass.after_timed_wake = timed_wake_;
    pass.input_pending = !in_.idle() || in_.mouse_ready() || mouse_held_;
    pass.time_shown = time_shown_;
    const KeyWait plan = key_wait(pass);
    time_shown_ = false;
    timed_wake_ = false;
    int timeout = -1;
    if (plan == KeyWait::Short) timeout = kKeyWaitMs;
    if (plan == KeyWait::UntilSecond) timeout = ms_to_next_second();
    if (tty_.in_tty() && !mouse_wanted_ && in_.idle()) {
      // Peek only: a key nobody reads stays for the next program.
      if (in_.peek(timeout)) return true;
    } else {
      std::optional<Clock::time_point> deadline;
      if (timeout >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout);
      in_.wait_key(deadline, true);  // flushes before it waits
    }
    if (!in_.key_ready()) end_if_input_over();
    if (in_.key_ready()) return true;
    timed_wake_ = plan == KeyWait::UntilSecond && in_.quiet();
    input_fresh_ = in_.quiet();
    return false;
  }

  void time_shown() override { time_shown_ = true; }
  void mouse_reports_held(bool held) override { mouse_held_ = held; }

  Key read_key() override {
    input_fresh_ = false;
    for (;;) {
      check_signals();
      if (screen_hidden()) {
        wait_while_hidden(-1);
        continue;
      }
      if (in_.key_ready()) return in_.pop_key();
      end_if_input_over();
      in_.wait_key(std::nullopt, false);  // flushes before it waits
    }
  }

  Key peek_key(bool& ok) override {
    input_fresh_ = false;
    check_signals();
    if (screen_hidden()) {
      flush();
      ok = false;
      return Key{};
    }
    if (!in_.key_ready()) in_.read_available();
    ok = in_.key_ready();
    return ok ? in_.next_key() : Key{};
  }

  std::vector<MouseReport> take_mouse_reports() override {
    check_signals();
    if (screen_hidden()) return {};
    // Nothing came since the key-waiting test looked: no second poll.
    if (!input_fresh_) in_.read_available();
    std::vector<MouseReport> reports = in_.take_mouse();
    // On a terminal one row short, the rows below the one left out are one up.
    for (MouseReport& r : reports) r.row = screen_row(r.row, display_.left_out());
    return reports;
  }

  // Keys typed meanwhile wait unread, their arrival noted (an Esc typed in
  // a beep stays an Esc when read after it).
  void delay(unsigned ms) override {
    input_fresh_ = false;
    check_signals();
    flush();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const int left = ms_until(end);
      if (left <= 0) return;
      const bool woken = in_.watch_until(end);
      if (woken) {
        check_signals();
        flush();
      }
    }
  }

  bool can_report_mouse() override { return reports_mouse(); }

  void set_mouse_reporting(bool on) override {
    mouse_wanted_ = on;
    if (handed() || !out_esc_) return;
    TermModes want = kAnyModes;
    want.mouse = mouse_modes() ? Flag::On : Flag::Off;
    out_ += modes_to(want);
  }

  void set_pointer_overlay(bool shown, int row, int col) override { display_.pointer(shown, row, col); }

  void share_image(bool share) override { image_.share(share); }
  void next_child_is_users() override { users_child_ = true; }

  // Drawing -> HandedToChild.  The child finds the screen drawn; one of
  // ours that gets the image learns from it what the terminal shows.
  void suspend() override {
    check_signals();
    input_fresh_ = false;
    flush(true, false);  // goes out with the modes given back
    const bool known = can_vouch();
    // A user's program that enters the alternate screen must find it
    // clear, and a multiplexer that holds it already does not clear it
    // again as xterm does: there the child starts on a clear screen, once
    // the loader's notices have been shown.
    const bool clear = users_child_ && out_esc_ && caps_.alt_screen && !alt_reentry_clears_ &&
                       img().mode == kModeText3;
    give_back(false, clear);
    image_.vouch(known ? display_.cells() : nullptr, term_rows_, term_cols_);
    in_.forget_arrivals();
    state_ = State::HandedToChild;
    trace_note("state: handed to a child");
    crash::arm(false);
  }

  // HandedToChild -> StoppedWithChild.  A child that has the terminal
  // stopped and this program stops with it: the user's shell takes over,
  // so the screen this program owns is left as its own stop would leave
  // it, and entered again (repainted) when continued, before the child
  // goes on.
  void stopping_with_child() {
    if (state_ != State::HandedToChild || !out_esc_ || !caps_.alt_screen || image_.inherited() ||
        img().mode != kModeText3)
      return;
    modes_ = kAnyModes;  // the child may have left anything
    std::string s(kSgrReset);
    s += modes_to(found_modes(caps_, true));
    state_ = State::StoppedWithChild;
    trace_note("state: stopped with the child, the user's screen shown");
    write(s);
  }

  // StoppedWithChild -> HandedToChild, the screen entered again.
  void continuing_with_child() {
    if (state_ != State::StoppedWithChild) return;
    image_.distrust();
    state_ = State::Drawing;
    // Not raw meanwhile: what is typed for the child keeps the child's settings.
    reapply(true, false);
    give_back(false);
    state_ = State::HandedToChild;
    trace_note("state: handed to the child again");
  }

  // HandedToChild -> Drawing.  A child of ours that says what it left on
  // the screen spares the repaint; after any other the screen is drawn
  // whole.
  void resume() override {
    if (!handed()) return;
    state_ = State::Drawing;
    trace_note("state: drawing, back from the child");
    crash::arm(true);
    image_.distrust();  // the child may have left anything there
    tty_.drop_child_signals();  // a stop of ours beside the child's: the reapply below covers it
    // Told to end while the child ran: nothing is known of what it left,
    // so every mode is given back, with nothing shown first.
    if (tty_.quit_signal()) modes_ = kAnyModes;
    check_signals();
    query_size();
    const Cell* back = image_.take_back(term_rows_, term_cols_);
    if (!text_screen_fits()) back = nullptr;
    reapply(false, true, back != nullptr);
    users_child_ = false;
    if (back) display_.trust(back);
    check_signals();
  }

 private:
  ScreenImage& img() { return image_.image(); }
  bool handed() const { return state_ == State::HandedToChild || state_ == State::StoppedWithChild; }
  // The terminal has room for the text screen (KORVANE_ROWS may allow a row less).
  bool size_fits() const { return term_rows_ >= min_rows_ && term_cols_ >= kCols; }

  // The text screen does not fit the terminal: a notice shows instead, and
  // keys typed meanwhile are thrown away (unseen keys must not act).
  bool screen_hidden() {
    return out_esc_ && !handed() && img().mode == kModeText3 && !size_fits();
  }

  // Shows the notice and waits up to timeout_ms (-1 no limit) for a
  // signal, a resize among them.
  void wait_while_hidden(int timeout_ms) {
    flush();
    tty_.wait_wake(timeout_ms);
    in_.drop_typed();
    check_signals();
  }

  void init() {
    parent_ = ::getppid();
    const TermAbilities& abilities = this_terminal().abilities;
    out_esc_ = abilities.drawable == Drawable::Yes;
    caps_ = abilities.modes;
    style_ = RenderStyle{locale_charset(), abilities.colour, abilities.bce, abilities.ech, abilities.rep,
                         abilities.palette, abilities.line_set, abilities.erase_bright};
    cursor_reset_ = abilities.cursor_reset;
    alt_reentry_clears_ = abilities.alt_reentry_clears;
    min_rows_ = fewest_rows(std::getenv(kRowsVar));
    // No alternate screen to give the user's screen back: the console's
    // own, where it can be read.
    if (out_esc_ && !caps_.alt_screen && !image_.inherited()) console_.save(output_terminal());
    lines_.setup(out_esc_, style_);
    // A program of the system that started this one in mode 3 has entered
    // the alternate screen and given back the rest.
    // Whoever ran before may have hidden the cursor: the first way out
    // shows it.
    modes_ = kShellModes;
    modes_.cursor_visible = Flag::Any;
    if (img().mode == kModeText3) modes_.alt_screen = Flag::On;
    tty_.save_settings();
    tty_.make_raw();
    tty_.catch_signals();
    query_size();
    attr_ = image_cursor_attr(img());
    if (out_esc_ && img().mode == kModeText3) out_ += modes_to(text_modes());
    std::string crash_bytes;
    if (out_esc_) {
      // The ASCII set too: a crash may come in the middle of line drawing.
      crash_bytes = std::string(kSgrReset) + normal_set() + mode_bytes(kAnyModes, within(caps_, kShellModes), cursor_reset_);
    }
    crash::install(crash_bytes, tty_.saved(), tty_.in_fd());
    crash::arm(true);
    set_stop_hooks({[] { T().stopping_with_child(); }, [] { T().continuing_with_child(); }});
    // Started by a program of ours on the text screen it drew: what is
    // drawn here is written as it differs from that.
    if (trace_on())
      trace_note("state: drawing, " + this_terminal().name + " at " + std::to_string(term_rows_) + "x" +
                 std::to_string(term_cols_) + (out_esc_ ? "" : ", no escapes"));
    const Cell* found = image_.take_over(term_rows_, term_cols_);
    if (found && text_screen_fits()) display_.trust(found);
  }

  bool text_screen_fits() const {
    return out_esc_ && image_.image().mode == kModeText3 && size_fits();
  }
  // The terminal shows what the last frame left.
  bool can_vouch() const { return text_screen_fits() && display_.vouchable(); }

  bool mouse_modes() const { return mouse_wanted_ && reports_mouse(); }
  bool reports_mouse() const { return tty_.in_tty() && out_esc_ && caps_.mouse; }
  TermModes text_modes() const { return text_screen_modes(caps_, mouse_modes()); }
  TermModes line_modes() const { return line_screen_modes(caps_, mouse_modes()); }

  // The bytes to `want` from what the terminal has, which they make it have.
  std::string modes_to(const TermModes& want) {
    std::string s = mode_bytes(modes_, want, cursor_reset_);
    modes_ = modes_after(modes_, want);
    if (!s.empty() && trace_on()) trace_note("modes: " + modes_text(modes_));
    return s;
  }

  // The terminal as the program found it, for a child or a stop; a stop
  // of the program that owns the alternate screen shows the user's screen.
  void give_back(bool leave_alt, bool clear = false) {
    // The last frame and the modes in one write.
    flush(true, false);
    if (out_esc_) {
      std::string s = std::move(out_);
      out_.clear();
      s += kSgrReset;
      if (clear) s += kHomeAndClear;
      if (style_.charset != Charset::Utf8) s += normal_set();
      // The child writes where the screen's cursor is, hidden or not.
      const int row = terminal_row(img().cur_row, display_.left_out());
      if (img().mode == kModeText3 && text_screen_fits() && row >= 0 && !clear)
        s += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(img().cur_col + 1) + "H";
      // Whoever comes next may hide the cursor or leave the screen.
      s += modes_to(found_modes(caps_, leave_alt));
      write(s);
    } else {
      flush(false);
    }
    tty_.leave_raw();
    display_.forget();
  }

  // SIGTSTP: give the terminal back, stop, and take it back when continued.
  void stop_here() {
    const bool alt = !image_.inherited() && caps_.alt_screen && out_esc_ && img().mode == kModeText3;
    give_back(alt);
    crash::arm(false);
    trace_note("signal: stop");
    tty_.stop_self();
    trace_note("signal: continued");
    crash::arm(true);
    reapply(alt);
  }

  // After a child or a stop: whatever the terminal was left in (a child
  // killed outright leaves mouse reports on, the cursor hidden, colours
  // set), every mode of the screen is written again before anything else
  // is, mouse reports off unless wanted.  On the text screen a child may
  // have left the alternate screen, so it is entered again keeping the
  // user's saved cursor, unless the stop left it (`alt_left`: entered
  // anew).  On the terminal's own screen the screens are not switched.
  // After a child of ours that said what it left (`ours_left`) the modes
  // are the ones it leaves.
  void reapply(bool alt_left, bool raw = true, bool ours_left = false) {
    if (raw) tty_.make_raw();
    query_size();
    const Flag alt = modes_.alt_screen;
    modes_ = kAnyModes;
    if (out_esc_) out_ += kSgrReset;
    if (out_esc_ && img().mode == kModeText3) {
      if (alt_left) modes_.alt_screen = alt;
      if (ours_left) modes_ = kLeftByOurs;
      out_ += modes_to(text_modes());
      out_ += kSaneScreen;
    } else if (out_esc_) {
      modes_.alt_screen = alt;
      TermModes want = line_modes();
      want.alt_screen = Flag::Any;
      want.cursor_visible = img().cursor_shape ? Flag::On : Flag::Off;
      out_ += modes_to(want);
    }
    display_.forget();
  }

  void query_size() { tty_.size(term_rows_, term_cols_); }

  // The bytes that leave the line-drawing set: the entry's, and G0's ASCII.
  std::string normal_set() const {
    std::string s(kLineDrawingOut);
    if (style_.line_set.out != kLineDrawingOut) s += style_.line_set.out;
    return s;
  }

  // The screen's text as plain lines, for the terminal's own screen.
  std::string plain_screen_text() {
    return style_.charset == Charset::Utf8 ? image_plain_text(img()) : ascii_text(image_plain_text(img()));
  }

  void woken() {
    tty_.drain_wake();
    check_signals();
  }

  void check_signals() {
    if (tty_.take_winch()) {
      query_size();
      display_.resized();
      if (trace_on()) trace_note("signal: resized to " + std::to_string(term_rows_) + "x" + std::to_string(term_cols_));
    }
    if (tty_.take_cont() && !handed()) reapply(false);
    if (tty_.take_tstp() && !handed()) stop_here();
    const int sig = tty_.quit_signal();
    if (sig == 0 || handed()) return;
    end_for(sig);
  }

  // Told to end by `sig`: the terminal given back, then, as an
  // interactive shell does with its jobs, the programs this one left
  // running (none but the loader's) are ended too.
  [[noreturn]] void end_for(int sig) {
    tty_.clear_quit();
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
    if (in_.over()) terminate();
  }

  // A terminal gone away ends the program, unless it is ending already;
  // so does a signal to end that came while a write waited for a
  // terminal that takes nothing (a stopped link).
  void write(std::string_view s) {
    if (tty_.write_all(s) || state_ == State::Ending) return;
    if (const int sig = tty_.quit_signal(); sig != 0) end_for(sig);
    terminate();
  }

  // Gives the terminal back as the program found it: any state -> Ending.
  void restore(bool normal_end) {
    if (state_ == State::Ending) return;
    const bool drawing = state_ == State::Drawing;
    state_ = State::Ending;
    trace_note(normal_end ? "state: ending" : "state: ending early");
    crash::arm(false);
    if (drawing) {
      // The parent of ours takes the terminal over as it shows now: the
      // last frame is its to draw, as it differs from this one.
      // A parent that has ended (killed outright) takes nothing over: the
      // terminal is given back whole, as by the program that owns it.
      const bool orphaned = image_.inherited() && ::getppid() != parent_;
      const bool to_parent = image_.inherited() && !orphaned;
      if (orphaned) trace_note("the program that started this one has ended: the terminal given back whole");
      if (normal_end && !(to_parent && can_vouch())) flush();
      const bool known = to_parent && can_vouch();
      if (out_esc_) {
        const bool owner = !to_parent && img().mode == kModeText3;
        std::string s = out_;
        out_.clear();
        s += kSgrReset;
        if (style_.charset != Charset::Utf8) s += normal_set();
        s += modes_to(found_modes(caps_, owner));
        if (owner) {
          if (caps_.alt_screen) {
            // The screen was meant to stay: its text goes to the normal screen.
            if (normal_end) s += plain_screen_text();
          } else {
            s += "\x1b[25;1H\r\n";  // the screen stays; the prompt goes below it
          }
        }
        write(s);
      }
      tty_.leave_raw();
      if (orphaned) tty_.foreground_to_session();
      if (to_parent) image_.vouch(known ? display_.cells() : nullptr, term_rows_, term_cols_);
    }
    out_.clear();
  }

  SharedImage image_;
  std::uint8_t attr_ = 0x07;
  pid_t parent_ = 0;  // the program that started this one
  Tty tty_;
  InputQueue in_;
  TermCaps caps_{};
  RenderStyle style_{};
  TermModes modes_{};  // what the terminal has
  bool out_esc_ = false;
  State state_ = State::Drawing;
  int term_rows_ = kRows;
  int term_cols_ = kCols;
  std::string out_;
  Display display_;     // what the text screen shows
  LineStream lines_;    // line mode's text
  ConsoleScreen console_;  // the Linux console's screen as found
  std::string cursor_reset_{seq::kCursorShapeDefault};
  int min_rows_ = kRows;        // the fewest rows the text screen is drawn on
  bool users_child_ = false;    // the next child is a user's program
  bool alt_reentry_clears_ = true;  // entering the alternate screen again clears it
  bool mouse_wanted_ = false;
  bool time_shown_ = false;   // the pass drew the time of day
  bool timed_wake_ = false;   // the last wait reached the next second
  bool mouse_held_ = false;   // the mouse driver holds reports back
  bool input_fresh_ = false;  // nothing came since the key-waiting test looked
};

Terminal& T() {
  static Terminal t;
  return t;
}

TerminalPort* g_port = nullptr;

}  // namespace

TerminalPort& real_terminal() { return T(); }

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
