// The input queue over a descriptor: reads the bytes the key or mouse
// report under way needs, waits with a deadline, and hands out keys and
// mouse reports apart.
//
// Bytes are read only when a key or report is wanted, and then only what
// has arrived, so keys typed ahead stay in the descriptor for whoever
// reads it next; peek() looks without reading.  Bytes read but not handed
// out when the program ends are lost to the next reader: the price of
// decoding escape sequences.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/terminal/keys.h"
#include "platform/pc/mouse_report.h"
#include "platform/host/clock.h"

namespace kv::platform {

class InputQueue {
 public:
  using Clock = platform::SteadyClock;
  // Beyond this many reports not taken the oldest go.
  static constexpr std::size_t kMaxMouse = 256;

  // Every wait also watches `wake_fd` (-1 none), which the owner empties;
  // `now` tells the time the escape timeout counts in (the steady clock
  // when empty); `esc_ms` is that timeout (0: as ESCDELAY and
  // SSH_CONNECTION make it).
  InputQueue(int fd, int wake_fd, std::function<Clock::time_point()> now = {}, int esc_ms = 0);

  bool key_ready() const { return !keys_.empty(); }
  bool mouse_ready() const { return !mouse_.empty(); }
  // The last wait ran to its timeout: nothing arrived meanwhile.
  bool quiet() const { return quiet_; }
  // The last read or wait found the wake descriptor ready (or a signal
  // cut it short): the owner sees to what woke it.
  bool woke() const { return woke_; }
  const Key& next_key() const { return keys_.front(); }
  Key pop_key();
  // The mouse reports decoded so far, oldest first.
  std::vector<MouseReport> take_mouse();
  // No sequence is under way.
  bool idle() const { return dec_.pending.empty(); }
  // Input has ended and every key of it has been handed out.
  bool over() const { return eof_ && dec_.pending.empty() && keys_.empty(); }

  // Reads and decodes what has arrived, without waiting.
  void read_available();
  // Waits until a key is decoded, input ends, the deadline passes (none:
  // no limit) or, with stop_on_mouse, a mouse report arrives.  True when
  // it was woken instead: the owner sees to that, draws, and waits again.
  bool wait_key(std::optional<Clock::time_point> deadline, bool stop_on_mouse);
  // Watches the descriptor until `end` without reading it, noting when
  // each byte arrives, so that once read, the time that decides whether
  // an Esc stands alone is its arrival, not when the program came to read
  // it (a delay or a sound in between), and keys nobody reads stay for
  // the next program.  Returns early, true, when the wake descriptor was
  // ready.
  bool watch_until(Clock::time_point end);
  // The descriptor goes to another reader (a child): when what it leaves
  // there arrived is not known.
  void forget_arrivals() {
    arrivals_.clear();
    noted_ = 0;
  }
  // Waits up to timeout_ms for input without reading it; true when bytes
  // wait in the descriptor.  Input that is ready but holds no bytes (an
  // end, a hang-up) is read, so that over() tells.
  bool peek(int timeout_ms);
  // Throws away what was typed and not yet read: the keys and reports
  // queued, the sequence under way and what waits in the descriptor.
  void drop_typed();

 private:
  void decode(std::string_view bytes, bool final);
  void read_some();
  bool wait_input(int timeout_ms);
  int settle_pending();
  int ms_until(Clock::time_point t) const;

  int bytes_waiting() const;
  // `avail` bytes waiting unread in the descriptor, counted as seen; what
  // is no longer there was read by another program, and its notes go.
  void note_arrivals(int avail);
  Clock::time_point arrival_of_next_byte();

  struct Arrival {
    int bytes;
    Clock::time_point at;
  };

  int fd_;
  int wake_fd_;
  std::deque<Arrival> arrivals_;  // of the bytes waiting, oldest first
  int noted_ = 0;                 // bytes that arrivals_ account for
  std::function<Clock::time_point()> now_;
  std::chrono::milliseconds esc_timeout_;
  DecoderState dec_;
  std::deque<Key> keys_;
  std::deque<MouseReport> mouse_;
  Clock::time_point last_byte_{};
  bool eof_ = false;
  bool quiet_ = false;
  bool woke_ = false;
};

}  // namespace kv::platform
