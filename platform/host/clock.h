// The host's clocks: the monotonic one for waits and timeouts, the wall
// clock for what a screen or a trace line shows.
#pragma once
#include <time.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace kv::platform {

// The monotonic clock in std::chrono's shape.  Read here with
// clock_gettime (the vDSO answers it) rather than through
// std::chrono::steady_clock, whose now() lives in the C++ runtime library
// that the session's programs do without.
struct SteadyClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<SteadyClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// Whole milliseconds from `now` until `t`; 0 once it has passed.
constexpr int ms_until(SteadyClock::time_point t, SteadyClock::time_point now) {
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
  return d < 0 ? 0 : static_cast<int>(d);
}
inline int ms_until(SteadyClock::time_point t) { return ms_until(t, SteadyClock::now()); }

// A span as nanosleep and sigtimedwait take it; none below zero.
constexpr timespec to_timespec(SteadyClock::duration d) {
  const long long ns = d.count() < 0 ? 0 : d.count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Sleeps the whole time, whatever signals come meanwhile.
inline void sleep_ms(int ms) {
  timespec t = to_timespec(std::chrono::milliseconds(ms));
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The wall clock, as one source for the time a screen shows and the wait
// for its next second: CLOCK_REALTIME read whole, never time(), which
// reads the coarse clock that lags the real second by up to a timer tick.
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
