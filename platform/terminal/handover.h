// The terminal handed over and taken back: at start, to a child and back,
// around a stop and at the end.  What is written and set at each step;
// the terminal's states, and when each step comes, are terminal.cpp's.
#pragma once
#include <string>

#include "platform/terminal/device.h"

namespace kv::platform {

class Handover {
 public:
  explicit Handover(Device& d) : d_(d) {}

  // At start: raw mode, the signals caught, the text screen's modes when
  // the image is in mode 3, the crash handler's bytes made ready.
  void take();
  // Started by a program of ours on the text screen it drew: what is
  // drawn here is written as it differs from that.
  void take_over();

  // The last frame, and the terminal as the program found it, for a child
  // or a stop: `leave_alt` shows the user's screen, `clear` clears the
  // screen the child starts on.
  void give_back(bool leave_alt, bool clear = false);
  // After a child or a stop: every mode of the screen again (see handover.cpp).
  void reapply(bool alt_left, bool raw = true, bool ours_left = false);

  // To a child: the screen drawn, the terminal given back, and what it
  // shows vouched for to one of ours that gets the image.
  void suspend(bool users_child);
  // Back from a child, in two steps around the signals that came
  // meanwhile: what it left distrusted, then its ticket trusted or every
  // mode given again and the screen drawn whole.
  void child_ended();
  void take_back();

  // The child stopped and this program with it: only the owner of the
  // alternate screen has the user's screen to show.
  bool can_stop_with_child() const;
  // The bytes that show the user's screen, whatever the child left.
  std::string users_screen();
  // Continued: the screen entered again and repainted, for the child.
  void continue_with_child();
  // A stop of this program leaves the alternate screen it owns.
  bool owns_alt_screen() const;

  // At the end: the terminal as the program found it, to the parent of
  // ours as it shows now or, by its owner, whole.
  void restore(bool normal_end);

 private:
  Device& d_;
};

}  // namespace kv::platform
