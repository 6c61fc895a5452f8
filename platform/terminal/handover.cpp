#include "platform/terminal/handover.h"

#include <unistd.h>

#include <string>

#include "platform/files/trace.h"
#include "platform/host/process.h"
#include "platform/terminal/charset.h"
#include "platform/terminal/crash.h"

namespace kv::platform {

namespace {

// What a child may have left that our frames rely on: no scroll margins,
// no origin mode, the ASCII character set in G0 and G0 shifted in.
constexpr std::string_view kSaneScreen = "\x1b[r\x1b[?6l\x1b(B\x0f";

}  // namespace

void Handover::take() {
  // A program of the system that started this one in mode 3 has entered
  // the alternate screen and given back the rest.  Whoever ran before may
  // have hidden the cursor: the first way out shows it.
  TermModes& has = d_.out.has();
  has = kShellModes;
  has.cursor_visible = Flag::Any;
  if (d_.text_mode()) has.alt_screen = Flag::On;
  d_.tty.save_settings();
  d_.tty.make_raw();
  d_.tty.catch_signals();
  d_.query_size();
  if (d_.esc && d_.text_mode()) d_.out.to(d_.text_modes());
  std::string crash_bytes;
  if (d_.esc) {
    // The ASCII set too: a crash may come in the middle of line drawing.
    crash_bytes = std::string(kSgrReset) + d_.normal_set() +
                  mode_bytes(kAnyModes, within(d_.caps, kShellModes), d_.out.cursor_reset);
  }
  crash::install(crash_bytes, d_.tty.saved(), d_.tty.in_fd());
}

void Handover::take_over() {
  const Cell* found = d_.image.take_over(d_.rows, d_.cols);
  if (found && d_.text_screen_fits()) d_.display.trust(found);
}

void Handover::give_back(bool leave_alt, bool clear) {
  // The last frame and the modes in one write.
  d_.draw();
  if (d_.esc) {
    Output& o = d_.out;
    o.add(kSgrReset);
    if (clear) o.add(kHomeAndClear);
    if (d_.style.charset != Charset::Utf8) o.add(d_.normal_set());
    // The child writes where the screen's cursor is, hidden or not.
    const int row = terminal_row(d_.img().cur_row, d_.display.left_out());
    if (d_.text_screen_fits() && row >= 0 && !clear)
      o.add("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(d_.img().cur_col + 1) + "H");
    // Whoever comes next may hide the cursor or leave the screen.
    o.to(found_modes(d_.caps, leave_alt));
  }
  d_.send();
  d_.tty.leave_raw();
  d_.display.forget();
}

// Whatever the terminal was left in (a child killed outright leaves mouse
// reports on, the cursor hidden, colours set), every mode of the screen is
// written again before anything else is, mouse reports off unless wanted.
// On the text screen a child may have left the alternate screen, so it is
// entered again keeping the user's saved cursor, unless the stop left it
// (`alt_left`: entered anew).  On the terminal's own screen the screens
// are not switched.  After a child of ours that said what it left
// (`ours_left`) the modes are the ones it leaves.
void Handover::reapply(bool alt_left, bool raw, bool ours_left) {
  if (raw) d_.tty.make_raw();
  d_.query_size();
  TermModes& has = d_.out.has();
  const Flag alt = has.alt_screen;
  has = kAnyModes;
  if (d_.esc) d_.out.add(kSgrReset);
  if (d_.esc && d_.text_mode()) {
    if (alt_left) has.alt_screen = alt;
    if (ours_left) has = kLeftByOurs;
    d_.out.to(d_.text_modes());
    d_.out.add(kSaneScreen);
  } else if (d_.esc) {
    has.alt_screen = alt;
    TermModes want = d_.line_modes();
    want.alt_screen = Flag::Any;
    want.cursor_visible = d_.img().cursor_shape ? Flag::On : Flag::Off;
    d_.out.to(want);
  }
  d_.display.forget();
}

void Handover::suspend(bool users_child) {
  d_.draw();  // goes out with the modes given back
  const bool known = d_.can_vouch();
  // A user's program that enters the alternate screen must find it clear,
  // and a multiplexer that holds it already does not clear it again as
  // xterm does: there the child starts on a clear screen, once the
  // loader's notices have been shown.
  const bool clear =
      users_child && d_.esc && d_.caps.alt_screen && !d_.alt_reentry_clears && d_.text_mode();
  give_back(false, clear);
  // A screen cleared for the child is not the one drawn.
  d_.image.vouch(known && !clear ? d_.display.cells() : nullptr, d_.rows, d_.cols);
}

void Handover::child_ended() {
  d_.image.distrust();  // the child may have left anything there
  d_.tty.drop_child_signals();  // a stop of ours beside the child's: the reapply covers it
  // Told to end while the child ran: nothing is known of what it left,
  // so every mode is given back, with nothing shown first.
  if (d_.tty.quit_signal()) d_.out.has() = kAnyModes;
}

void Handover::take_back() {
  d_.query_size();
  // A child that wrote nothing (our KVLHWS.COM) left the screen as this
  // program vouched for it.
  const bool untouched = last_child_end().started && last_child_end().written == 0;
  const Cell* back = d_.image.take_back(d_.rows, d_.cols, untouched);
  if (!d_.text_screen_fits()) back = nullptr;
  reapply(false, true, back != nullptr);
  if (back) d_.display.trust(back);
}

bool Handover::can_stop_with_child() const {
  return d_.esc && d_.caps.alt_screen && !d_.image.inherited() && d_.text_mode();
}

std::string Handover::users_screen() {
  d_.out.has() = kAnyModes;  // the child may have left anything
  return std::string(kSgrReset) + d_.out.bytes_to(found_modes(d_.caps, true));
}

void Handover::continue_with_child() {
  d_.image.distrust();
  // Not raw meanwhile: what is typed for the child keeps the child's settings.
  reapply(true, false);
  give_back(false);
}

bool Handover::owns_alt_screen() const {
  return !d_.image.inherited() && d_.caps.alt_screen && d_.esc && d_.text_mode();
}

void Handover::restore(bool normal_end) {
  // The parent of ours takes the terminal over as it shows now: the last
  // frame is its to draw, as it differs from this one.  A parent that has
  // ended (killed outright) takes nothing over: the terminal is given
  // back whole, as by the program that owns it.
  const bool orphaned = d_.image.inherited() && ::getppid() != d_.parent;
  const bool to_parent = d_.image.inherited() && !orphaned;
  if (orphaned) trace_note("the program that started this one has ended: the terminal given back whole");
  if (normal_end && !(to_parent && d_.can_vouch())) {
    d_.draw();
    d_.send();
  }
  const bool known = to_parent && d_.can_vouch();
  if (d_.esc) {
    const bool owner = !to_parent && d_.text_mode();
    Output& o = d_.out;
    o.add(kSgrReset);
    if (owner && d_.clear_on_leaving) o.add(kHomeAndClear);
    if (d_.style.charset != Charset::Utf8) o.add(d_.normal_set());
    o.to(found_modes(d_.caps, owner));
    if (owner) {
      if (d_.caps.alt_screen) {
        // The screen was meant to stay: its text goes to the normal screen.
        if (normal_end) o.add(d_.plain_screen_text());
      } else {
        o.add("\x1b[25;1H\r\n");  // the screen stays; the prompt goes below it
      }
    }
    d_.write(o.take());
  }
  d_.tty.leave_raw();
  if (orphaned) d_.tty.foreground_to_session();
  if (to_parent) d_.image.vouch(known ? d_.display.cells() : nullptr, d_.rows, d_.cols);
}

}  // namespace kv::platform
