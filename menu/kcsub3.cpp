// KCSUB3.EXE: sub-accessor 3, a menu without clock and editor.
#include "common/handoff.h"
#include "menu/menu.h"

namespace {

constexpr kv::AccessorParams kSub3 = {
    kv::kSub3Code,
    'D',
    21,  // slot base: names 21-27, paths 49-55
    "   K O R V A N E   S U B #3   A C C E S S O R   S Y S T E M   ",
    " Sub3 Accessor Selections ",
    "EXIT......(to korvane subaccessor #2)",
    "EXIT.......(to korvane main accessor)",
    kv::kSub2Code,    // first EXIT line: sub-accessor 2
    kv::kSub3Return,  // second EXIT line: back to the main accessor
    0x30,  // frame: black on cyan
    0x30,  // backdrop: black on cyan
    0x1E,  // version tag: yellow on blue
    0x30,  // title box: black on cyan
    0x1E,  // caption: yellow on blue
    0x30,  // help tag: black on cyan
    0x1E,  // credit: yellow on blue
    0x30,  // field: black on cyan
    0x31,  // number: blue on cyan
    0x30,  // item: black on cyan
    0x3E,  // EXIT: yellow on cyan
    2,      // the code only
    false,  // no clock, no F4
    false,  // standard streams left alone
    0,      // F1: the menu's help
    nullptr,  // no editor
};
static_assert(kv::params_fit(kSub3));

}  // namespace

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kSub3); }
