// The item block's layout and scrambled form; no file or screen access,
// so the kvitems tool links it on its own.
#include <cstring>

#include "menu/items.h"

namespace kv {

void scramble(char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) - kScrambleOffset);
}

void unscramble(char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) + kScrambleOffset);
}

void item_table_init(char* buf, char** ar_ptr) {
  std::memset(buf, 0, kItemFileSize);
  for (int i = 0; i < kItemTableSize; ++i) {
    ar_ptr[i] = buf + slot_offset(i);
    std::memcpy(ar_ptr[i], i < kNameSlots ? "#L" : "#P", 3);
  }
}

void item_block_loaded(char* buf, std::size_t got) {
  // Only the file's bytes are scrambled; the placeholders behind a short
  // file stay plain.
  unscramble(buf, got < kItemFileSize ? got : kItemFileSize);
  for (int i = 0; i < kItemTableSize; ++i) {
    char* slot = buf + slot_offset(i);
    if (!std::memchr(slot, 0, slot_size(i))) slot[slot_size(i) - 1] = 0;
  }
}

}  // namespace kv
