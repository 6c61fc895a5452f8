#include "platform/terminal/key_wait.h"

#include <chrono>

#include "platform/host/clock.h"

namespace kv::platform {

int KeyWaiting::begin_pass(bool drew) {
  PassState pass;
  pass.drew = drew;
  pass.after_timed_wake = timed_wake_;
  pass.input_pending = !in_.idle() || in_.mouse_ready() || mouse_held_;
  pass.time_shown = time_shown_;
  plan_ = key_wait(pass);
  time_shown_ = false;
  timed_wake_ = false;
  if (plan_ == KeyWait::Short) return kShortMs;
  // A little after the wall clock's next second, never before it; the
  // clock the menus' clock line reads.
  if (plan_ == KeyWait::UntilSecond) return ms_to_second_after(wall_clock_now());
  return -1;
}

void KeyWaiting::end_pass() {
  timed_wake_ = plan_ == KeyWait::UntilSecond && in_.quiet();
  input_fresh_ = in_.quiet();
}

std::vector<MouseReport> KeyWaiting::take_mouse() {
  // Nothing came since the key-waiting test looked: no second poll.
  if (!input_fresh_) in_.read_available();
  return in_.take_mouse();
}

std::optional<KeyWaiting::Clock::time_point> KeyWaiting::deadline_in(int timeout_ms) {
  if (timeout_ms < 0) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}


}  // namespace kv::platform
