// Placeholder hand-off until the real one lands.
#include "common/handoff.h"

#include <cstring>

namespace kv {

bool arg_relay(const char*, char* out, std::size_t capacity) {
  if (capacity) out[0] = '\0';
  return false;
}

LaunchBlock make_launch_block(std::string_view, std::string_view) { return LaunchBlock{}; }

LaunchWrite write_launch_block(const LaunchBlock&) { return LaunchWrite::CreateFailed; }

}  // namespace kv
