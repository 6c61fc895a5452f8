// The menu item file ACCSD15.DAT and the item table over the item block.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/itemlayout.h"

namespace kv {

// The item file the menus read: ACCSD15.DAT in the current directory; in
// a locked session (KORVANE_LOCKED=1) the file KORVANE_ITEMS names, when
// set (the administrator's, by its own path).
const char* menus_file();
// Points the 56 entries of ar_ptr into buf (kItemFileSize bytes) and loads
// the menus_file().  On a read error, or when the
// item file is not a regular file (a line on the error stream says so), it
// shows error kind 2 and ends the program.
void Accs_Itm_Load(char* buf, char** ar_ptr);

// How a save of the item file ended.
enum class ItemSave { Ok, CreateFailed, WriteFailed };

// Table entries this session changed and has not saved yet; the editor
// marks each slot it writes.  Several homes may share one item file, so a
// save writes only these over the file as it is on disk.
using ItemMarks = std::bitset<kItemTableSize>;
extern ItemMarks itm_changed;

struct ItemSaveReport {
  ItemSave result;
  int error;  // the system's error number of a failure, 0 on success
};
// Saves the entries marked in `changed` onto the item file as it is on
// disk now, under a lock on it, through a link to where the link ends.
// On success the block holds what the file now holds (other sessions'
// items too) and the marks are cleared; on failure the file, the block
// and the marks are as they were.
ItemSaveReport Accs_Itm_Save_Changes(char* buf, ItemMarks& changed);
// Removes what saves killed half way left beside the item file.
void Accs_Itm_Tidy();

// The item file could not be read or written: error kind 2 (with `why` on
// the error stream when not empty), then the accessor ends with exit
// status 0.
[[noreturn]] void item_file_fault(const std::string& why = {});

// --- The pure part of the item file, shared with the kvitems tool. ---

void scramble(char* bytes, std::size_t n);
void unscramble(char* bytes, std::size_t n);
// Clears the block, puts "#L" into every name slot and "#P" into every
// path slot, and points the table at the slots.
void item_table_init(char* buf, char** ar_ptr);
// After `got` scrambled file bytes were read over the start of the block:
// makes them plain text and ends every slot's text inside the slot.
void item_block_loaded(char* buf, std::size_t got);

// Reads the item file `file` into the block over a fresh table
// (item_table_init, then the file's bytes made plain).  A link is followed
// (the file may be kept elsewhere on purpose); anything but a regular file
// at the end of it is NotRegular and is not waited on.
enum class ItemRead { Ok, NotOpened, Failed, NotRegular };
ItemRead item_file_read(const char* file, char* buf, char** ar_ptr);
// Why the first `size` bytes of a file (read up to kItemFileSize + 1, so
// that a longer file shows) are not an item file, as a few words for a
// message; empty when they are one or when there are none (an empty file
// is a new one).  An item file is kItemFileSize bytes with the end of a
// text (a zero byte, which the scramble keeps) in every slot.
std::string item_image_refusal(const char* image, std::size_t size);
// The file's image of the block: all kItemFileSize bytes, scrambled.
void item_file_image(const char* buf, char* image);
// Writes the block scrambled to `file`; the block stays plain text and the
// old file stays intact unless the whole new contents got there.
ItemSaveReport item_file_write(const char* file, const char* buf);
// The merging save of Accs_Itm_Save_Changes on `file`.
ItemSaveReport item_file_merge(const char* file, char* buf, ItemMarks& changed);

}  // namespace kv
