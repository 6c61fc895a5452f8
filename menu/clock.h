// The clock line on row 20 of the main accessor's menu.
#pragma once
#include <ctime>

namespace kv {

extern int clk_set;  // 1 clock shown, 0 switched off

void Accs_time_date();
void clock_set();

// The time source of the clock line; tests replace it.
using ClockSource = std::time_t (*)();
void set_clock_source(ClockSource source);

}  // namespace kv
