// KCSUB1.EXE's parameter set: sub-accessor 1, a menu without clock and
// editor.
#include "common/handoff.h"
#include "menu/menu.h"

namespace kv {

constexpr AccessorParams kSub1Accessor = {
    .code = kSub1Code,
    .listing = 'B',
    .slot_base = 7,  // names 7-13, paths 35-41
    .title = "   K O R V A N E   S U B #1   A C C E S S O R   S Y S T E M   ",
    .caption = " Sub1 Accessor Selections ",
    .itm8 = "EXIT......(to korvane subaccessor #2)",
    .itm9 = "EXIT.......(to korvane main accessor)",
    .exit1_code = kSub2Code,
    .exit2_token = kSub1Return,  // back to the main accessor
    .frame = 0x31,           // blue on cyan
    .backdrop = 0x30,        // black on cyan
    .version_tag = 0x1F,     // white on blue
    .title_box = 0x31,       // blue on cyan
    .caption_colour = 0x1F,  // white on blue
    .help_tag = 0x4F,        // white on red
    .credit = 0x1F,          // white on blue
    .field = 0x30,           // black on cyan
    .number = 0x31,          // blue on cyan
    .item = 0x30,            // black on cyan
    .exit = 0x3E,            // yellow on cyan
    .max_args = 2,           // the code only
    .has_clock = false,
    .flush_std_at_start = false,
    .help_flag = 0,  // the menu's help
};
static_assert(params_fit(kSub1Accessor));

}  // namespace kv
