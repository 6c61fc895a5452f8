// The layout of the menu item file ACCSD15.DAT, which the menus read and
// the editor writes, and which a locked session's loader reads to know
// which requests its menus can make.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

constexpr std::size_t kItemFileSize = 4800;
constexpr int kNameSlots = 28;
constexpr int kNameSlotSize = 38;
constexpr int kPathSlotSize = 128;
constexpr int kPathSlotsOffset = kNameSlots * kNameSlotSize;  // 1064
constexpr int kItemTableSize = 56;
constexpr const char* kItemFile = "ACCSD15.DAT";

// Added to every non-zero byte on load, subtracted on save.  Outside the
// stored characters 0x20..0x7E, so no text byte ever turns into zero.
constexpr std::uint8_t kScrambleOffset = 0xB5;
static_assert(kScrambleOffset != 0 && (kScrambleOffset < 0x20 || kScrambleOffset > 0x7E));

constexpr int kListings = 4;
constexpr int kItemsPerListing = 7;
// Item table indexes of item n (1..7) of listing l (0 for A .. 3 for D).
constexpr int name_index(int l, int n) { return 7 * l + n - 1; }
constexpr int path_index(int l, int n) { return kNameSlots + 7 * l + n - 1; }
// Offset of the slot of a table index in the block, and its size.
constexpr int slot_offset(int index) {
  return index < kNameSlots ? index * kNameSlotSize
                            : kPathSlotsOffset + (index - kNameSlots) * kPathSlotSize;
}
constexpr int slot_size(int index) { return index < kNameSlots ? kNameSlotSize : kPathSlotSize; }

}  // namespace kv
