// KCSUB1.EXE: sub-accessor 1, a menu without clock and editor.
#include "common/handoff.h"
#include "menu/menu.h"

namespace {

constexpr kv::AccessorParams kSub1 = {
    kv::kSub1Code,
    'B',
    7,  // slot base: names 7-13, paths 35-41
    "   K O R V A N E   S U B #1   A C C E S S O R   S Y S T E M   ",
    " Sub1 Accessor Selections ",
    "EXIT......(to korvane subaccessor #2)",
    "EXIT.......(to korvane main accessor)",
    kv::kSub2Code,    // first EXIT line: sub-accessor 2
    kv::kSub1Return,  // second EXIT line: back to the main accessor
    0x31,  // frame: blue on cyan
    0x30,  // backdrop: black on cyan
    0x1F,  // version tag: white on blue
    0x31,  // title box: blue on cyan
    0x1F,  // caption: white on blue
    0x4F,  // help tag: white on red
    0x1F,  // credit: white on blue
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
static_assert(kv::params_fit(kSub1));

}  // namespace

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kSub1); }
