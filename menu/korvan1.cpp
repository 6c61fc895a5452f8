// KORVAN1.EXE: the main accessor, with its clock and the accessor editor.
#include "common/handoff.h"
#include "editor/editor.h"
#include "menu/menu.h"

namespace {

constexpr kv::AccessorParams kMain = {
    kv::kMainCode,
    'A',
    0,  // slot base: names 0-6, paths 28-34
    "   K O R V A N E    M A I N   A C C E S S O R   S Y S T E M   ",
    " Main Accessor Selections ",
    "EXIT......(to korvane subaccessor #1)",
    "EXIT...(quit korvane and exit to dos)",
    kv::kSub1Code,   // first EXIT line: sub-accessor 1
    kv::kQuitToken,  // second EXIT line: end of the system
    0x30,  // frame: black on cyan
    0x0F,  // backdrop: white on black
    0x4F,  // version tag: white on red
    0x1F,  // title box: white on blue
    0x1F,  // caption: white on blue
    0x4F,  // help tag: white on red
    0x1F,  // credit: white on blue
    0x4F,  // field: white on red
    0x4F,  // number: white on red
    0x47,  // item: light gray on red
    0x4E,  // EXIT: yellow on red
    3,     // the code and the option word
    true,  // clock, F4
    true,  // standard streams flushed at start
    0,     // F1: the menu's help
    &kv::Accs_Edit,
};
static_assert(kv::params_fit(kMain));

}  // namespace

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kMain); }
