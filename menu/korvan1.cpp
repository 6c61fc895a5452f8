// KORVAN1.EXE's parameter set: the main accessor, with its clock and the
// accessor editor (which its program links in).
#include "common/handoff.h"
#include "menu/menu.h"

namespace kv {

constexpr AccessorParams kMainAccessor = {
    .code = kMainCode,
    .listing = 'A',
    .slot_base = 0,  // names 0-6, paths 28-34
    .title = "   K O R V A N E    M A I N   A C C E S S O R   S Y S T E M   ",
    .caption = " Main Accessor Selections ",
    .itm8 = "EXIT......(to korvane subaccessor #1)",
    .itm9 = "EXIT...(quit korvane and exit to dos)",
    .exit1_code = kSub1Code,
    .exit2_token = kQuitToken,  // the end of the system
    .frame = 0x30,           // black on cyan
    .backdrop = 0x0F,        // white on black
    .version_tag = 0x4F,     // white on red
    .title_box = 0x1F,       // white on blue
    .caption_colour = 0x1F,  // white on blue
    .help_tag = 0x4F,        // white on red
    .credit = 0x1F,          // white on blue
    .field = 0x4F,           // white on red
    .number = 0x4F,          // white on red
    .item = 0x47,            // light gray on red
    .exit = 0x4E,            // yellow on red
    .max_args = 3,           // the code and the option word
    .has_clock = true,
    .flush_std_at_start = true,
    .help_flag = 0,  // the menu's help
};
static_assert(params_fit(kMainAccessor));

}  // namespace kv
