// KCSUB3.EXE's parameter set: sub-accessor 3, a menu without clock and
// editor; its first EXIT line leads back to sub-accessor 2.
#include "common/handoff.h"
#include "menu/menu.h"

namespace kv {

constexpr AccessorParams kSub3Accessor = {
    .code = kSub3Code,
    .listing = 'D',
    .slot_base = 21,  // names 21-27, paths 49-55
    .title = "   K O R V A N E   S U B #3   A C C E S S O R   S Y S T E M   ",
    .caption = " Sub3 Accessor Selections ",
    .itm8 = "EXIT......(to korvane subaccessor #2)",
    .itm9 = "EXIT.......(to korvane main accessor)",
    .exit1_code = kSub2Code,
    .exit2_token = kSub3Return,  // back to the main accessor
    .frame = 0x30,           // black on cyan
    .backdrop = 0x30,        // black on cyan
    .version_tag = 0x1E,     // yellow on blue
    .title_box = 0x30,       // black on cyan
    .caption_colour = 0x1E,  // yellow on blue
    .help_tag = 0x30,        // black on cyan
    .credit = 0x1E,          // yellow on blue
    .field = 0x30,           // black on cyan
    .number = 0x31,          // blue on cyan
    .item = 0x30,            // black on cyan
    .exit = 0x3E,            // yellow on cyan
    .max_args = 2,           // the code only
    .has_clock = false,
    .flush_std_at_start = false,
    .help_flag = 0,  // the menu's help
};
static_assert(params_fit(kSub3Accessor));

}  // namespace kv
