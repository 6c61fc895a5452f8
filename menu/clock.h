// The clock line on row 20 of the main accessor's menu.
#pragma once
#include <ctime>
#include <string>

namespace kv {

extern int clk_set;  // 1 clock shown, 0 switched off

void Accs_time_date();
void clock_set();
// The red clock field of row 20 with its mark, without the time.
void draw_clock_field();

// The time source of the clock line; tests replace it.
using ClockSource = std::time_t (*)();
void set_clock_source(ClockSource source);  // null: the system clock

// The 24-character clock line "Www Mmm dd hh:mm:ss yyyy" of a broken-down
// local time; empty when the time is out of range.
std::string clock_line(const std::tm& t);

}  // namespace kv
