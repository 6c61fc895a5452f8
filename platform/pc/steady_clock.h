// The monotonic clock in std::chrono's shape, for waits and timeouts.
// Read here with clock_gettime (the vDSO answers it) rather than through
// std::chrono::steady_clock, whose now() lives in the C++ runtime library
// that the session's programs do without.
#pragma once
#include <time.h>

#include <chrono>

namespace kv::platform {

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

}  // namespace kv::platform
