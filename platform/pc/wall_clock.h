// The wall clock, as one source for the time a screen shows and the wait
// for its next second: CLOCK_REALTIME read whole, never time(), which
// reads the coarse clock that lags the real second by up to a timer tick.
#pragma once
#include <time.h>

#include <ctime>

namespace kv::platform {

inline timespec wall_clock_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

inline std::time_t wall_clock_seconds() { return wall_clock_now().tv_sec; }

// Milliseconds from `now` to a little after the next second, never before
// it: a wait that long wakes in the second it is meant for.
constexpr int ms_to_second_after(const timespec& now) {
  return static_cast<int>((999'999'999 - now.tv_nsec) / 1'000'000) + 2;
}

}  // namespace kv::platform
