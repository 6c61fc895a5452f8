// KCSUB2.EXE: sub-accessor 2, a menu without clock and editor.
#include "common/handoff.h"
#include "menu/menu.h"

namespace {

constexpr kv::AccessorParams kSub2 = {
    kv::kSub2Code,
    'C',
    14,  // slot base: names 14-20, paths 42-48
    "   K O R V A N E   S U B #2   A C C E S S O R   S Y S T E M   ",
    " Sub2 Accessor Selections ",
    "EXIT......(to korvane subaccessor #3)",
    "EXIT.......(to korvane main accessor)",
    kv::kSub3Code,    // first EXIT line: sub-accessor 3
    kv::kSub2Return,  // second EXIT line: back to the main accessor
    0x3F,  // frame: white on cyan
    0x30,  // backdrop: black on cyan
    0x71,  // version tag: blue on light gray
    0x3F,  // title box: white on cyan
    0x71,  // caption: blue on light gray
    0x1F,  // help tag: white on blue
    0x71,  // credit: blue on light gray
    0x70,  // field: black on light gray
    0x7F,  // number: white on light gray
    0x70,  // item: black on light gray
    0x7E,  // EXIT: yellow on light gray
    2,      // the code only
    false,  // no clock, no F4
    false,  // standard streams left alone
    0,      // F1: the menu's help
    nullptr,  // no editor
};
static_assert(kv::params_fit(kSub2));

}  // namespace

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kSub2); }
