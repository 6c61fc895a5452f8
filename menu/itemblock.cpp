// The item block's layout, its scrambled form and its file; no screen
// access, so the kvitems tool links it on its own.
#include <array>
#include <cstring>
#include <string>

#include "menu/items.h"
#include "platform/files/safefile.h"
#include "platform/files/sharedfile.h"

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

ItemRead item_file_read(const char* file, char* buf, char** ar_ptr) {
  item_table_init(buf, ar_ptr);
  std::size_t got = 0;
  switch (platform::read_file_start(file, buf, kItemFileSize, got, platform::Links::Follow)) {
    case platform::FileRead::Ok: break;
    case platform::FileRead::NotOpened: return ItemRead::NotOpened;
    case platform::FileRead::Failed: return ItemRead::Failed;
    case platform::FileRead::Link:  // not with Links::Follow
    case platform::FileRead::NotRegular: return ItemRead::NotRegular;
  }
  item_block_loaded(buf, got);
  return ItemRead::Ok;
}

std::string item_image_refusal(const char* image, std::size_t size) {
  if (size == 0) return {};
  if (size > kItemFileSize) return "more than " + std::to_string(kItemFileSize) + " bytes";
  if (size < kItemFileSize) return std::to_string(size) + " bytes, not " + std::to_string(kItemFileSize);
  for (int i = 0; i < kItemTableSize; ++i)
    if (!std::memchr(image + slot_offset(i), 0, static_cast<std::size_t>(slot_size(i))))
      return std::string(i < kNameSlots ? "name" : "path") + " slot " +
             std::to_string(i < kNameSlots ? i + 1 : i - kNameSlots + 1) + " holds no end of a text";
  return {};
}

void item_file_image(const char* buf, char* image) {
  std::memcpy(image, buf, kItemFileSize);
  scramble(image, kItemFileSize);
}

ItemSaveReport item_file_write(const char* file, const char* buf) {
  // Scrambled in a copy, so the table stays plain text whatever happens.
  std::array<char, kItemFileSize> image;
  item_file_image(buf, image.data());
  // A shared file is replaced where its links end; the links stay.
  const std::string target = platform::link_end(file);
  const platform::ReplaceResult r = platform::replace_with_save_file(target, image.data(), image.size());
  switch (r.result) {
    case platform::Replaced::Ok: return {ItemSave::Ok, 0};
    case platform::Replaced::CreateFailed: return {ItemSave::CreateFailed, r.error};
    case platform::Replaced::WriteFailed: break;
  }
  return {ItemSave::WriteFailed, r.error};
}

}  // namespace kv
