// KCSUB2.EXE's parameter set: sub-accessor 2, a menu without clock and
// editor.
#include "common/handoff.h"
#include "menu/menu.h"

namespace kv {

constexpr AccessorParams kSub2Accessor = {
    .code = kSub2Code,
    .listing = 'C',
    .slot_base = 14,  // names 14-20, paths 42-48
    .title = "   K O R V A N E   S U B #2   A C C E S S O R   S Y S T E M   ",
    .caption = " Sub2 Accessor Selections ",
    .itm8 = "EXIT......(to korvane subaccessor #3)",
    .itm9 = "EXIT.......(to korvane main accessor)",
    .exit1_code = kSub3Code,
    .exit2_token = kSub2Return,  // back to the main accessor
    .frame = 0x3F,           // white on cyan
    .backdrop = 0x30,        // black on cyan
    .version_tag = 0x71,     // blue on light gray
    .title_box = 0x3F,       // white on cyan
    .caption_colour = 0x71,  // blue on light gray
    .help_tag = 0x1F,        // white on blue
    .credit = 0x71,          // blue on light gray
    .field = 0x70,           // black on light gray
    .number = 0x7F,          // white on light gray
    .item = 0x70,            // black on light gray
    .exit = 0x7E,            // yellow on light gray
    .max_args = 2,           // the code only
    .has_clock = false,
    .flush_std_at_start = false,
    .help_flag = 0,  // the menu's help
};
static_assert(params_fit(kSub2Accessor));

}  // namespace kv
