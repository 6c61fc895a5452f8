// Waiting for keys and the clock's second: the input queue, and how long
// the key-waiting test may wait, from what the pass before it did
// (idle_wait.h's rule).  The terminal draws before each wait and sees to
// the signals that end one; nothing here writes or acts on a signal.
#pragma once
#include <optional>
#include <vector>

#include "platform/pc/mouse_report.h"
#include "platform/host/clock.h"
#include "platform/terminal/idle_wait.h"
#include "platform/terminal/input_queue.h"

namespace kv::platform {

class KeyWaiting {
 public:
  using Clock = SteadyClock;
  // A short wait, as a polling loop waits.
  static constexpr int kShortMs = 20;

  KeyWaiting(int in_fd, int wake_fd) : in_(in_fd, wake_fd) {}

  InputQueue& input() { return in_; }

  // The pass drew the time of day.
  void time_shown() { time_shown_ = true; }
  // The mouse driver holds reports back.
  void mouse_held(bool held) { mouse_held_ = held; }
  // Input is read or waited for elsewhere than in the key-waiting test:
  // what the test saw last is old.
  void stale() { input_fresh_ = false; }

  // The test's wait for this pass in milliseconds (-1 until input), from
  // whether the pass drew.
  int begin_pass(bool drew);
  // The test found no key: whether its wait reached the second, and
  // whether nothing came meanwhile.
  void end_pass();

  // The mouse reports decoded so far; what came since the test looked is
  // read first.
  std::vector<MouseReport> take_mouse();

  static std::optional<Clock::time_point> deadline_in(int timeout_ms);

 private:
  InputQueue in_;
  KeyWait plan_ = KeyWait::UntilInput;
  bool time_shown_ = false;   // the pass drew the time of day
  bool timed_wake_ = false;   // the last wait reached the next second
  bool mouse_held_ = false;   // the mouse driver holds reports back
  bool input_fresh_ = false;  // nothing came since the key-waiting test looked
};

}  // namespace kv::platform
