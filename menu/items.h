// The menu item file ACCSD15.DAT and the item table over the item block.
#pragma once
#include <cstddef>

namespace kv {

constexpr std::size_t kItemFileSize = 4800;
constexpr int kNameSlots = 28;
constexpr int kNameSlotSize = 38;
constexpr int kPathSlotSize = 128;
constexpr int kPathSlotsOffset = kNameSlots * kNameSlotSize;  // 1064
constexpr int kItemTableSize = 56;
constexpr const char* kItemFile = "ACCSD15.DAT";

// Points the 56 entries of ar_ptr into buf (kItemFileSize bytes) and loads
// the item file from the current directory.  On a read error it shows
// error kind 2 and ends the program.
void Accs_Itm_Load(char* buf, char** ar_ptr);

enum class ItemSave { Ok, CreateFailed, WriteFailed };
// Writes the item block to the item file.  The old file stays intact when
// the new contents cannot be written completely.
ItemSave Accs_Itm_Save(char* buf);

}  // namespace kv
