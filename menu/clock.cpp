// Placeholder clock until the real one lands.
#include "menu/clock.h"

namespace kv {

int clk_set = 1;
void Accs_time_date() {}
void clock_set() {}
void set_clock_source(ClockSource) {}

}  // namespace kv
