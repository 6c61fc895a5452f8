// How long the key-waiting test may wait, from what the pass before it did.
// Pure, so that the rule tests as a table.
#pragma once

namespace kv::platform {

enum class KeyWait {
  Short,        // a few milliseconds, as a polling loop waits
  UntilSecond,  // until input or the wall clock's next second
  UntilInput,   // until input (or a signal)
};

struct PassState {
  bool drew = false;              // the pass changed what the terminal shows
  bool after_timed_wake = false;  // it ran because the last wait reached its second
  bool input_pending = false;     // a sequence under way, mouse reports not yet taken or held back
  bool time_shown = false;        // the screen shows the time of day
};

// A pass that drew after input may be one step of several: the next one
// comes soon.  Otherwise nothing can change before input arrives, except
// the time of day where the screen shows it; the drawing of a new second
// itself is no reason to come back soon.
constexpr KeyWait key_wait(const PassState& p) {
  if (p.input_pending) return KeyWait::Short;
  if (p.drew && !p.after_timed_wake) return KeyWait::Short;
  return p.time_shown ? KeyWait::UntilSecond : KeyWait::UntilInput;
}

}  // namespace kv::platform
