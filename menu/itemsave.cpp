// The editor's save of the item file: only this session's changes go onto
// the file as another session may have left it.
#include <array>
#include <cstring>
#include <string>

#include "menu/items.h"
#include "platform/files/sharedfile.h"

namespace kv {

ItemMarks itm_changed;

namespace {

// How long a save waits for another session's save to finish.
constexpr int kLockWaitMs = 10000;

}  // namespace

ItemSaveReport item_file_merge(const char* file, char* buf, ItemMarks& changed) {
  const std::string target = platform::link_end(file);
  const platform::LockedFile disk(target, kLockWaitMs);
  // Another save that does not end is reported; a file that cannot be
  // opened or locked at all gets the whole block below, unlocked.
  if (disk.state() == platform::LockedFile::State::Busy)
    return {ItemSave::CreateFailed, disk.error()};
  std::array<char, kItemFileSize> merged;
  std::array<char*, kItemTableSize> table;
  std::size_t got = 0;
  item_table_init(merged.data(), table.data());
  if (disk.state() == platform::LockedFile::State::Locked &&
      disk.read_start(merged.data(), kItemFileSize, got) && got == kItemFileSize) {
    item_block_loaded(merged.data(), got);
    for (int i = 0; i < kItemTableSize; ++i)
      if (changed.test(static_cast<std::size_t>(i)))
        std::memcpy(merged.data() + slot_offset(i), buf + slot_offset(i),
                    static_cast<std::size_t>(slot_size(i)));
  } else {
    // Missing, unreadable or of another size: no save of ours wrote it, so
    // there is nobody's work in it to keep; the whole block goes.
    std::memcpy(merged.data(), buf, kItemFileSize);
  }
  std::array<char, kItemFileSize> image = merged;
  scramble(image.data(), image.size());
  const auto r = platform::replace_with_save_file(target, image.data(), image.size());
  switch (r.result) {
    case platform::Replaced::Ok: break;
    case platform::Replaced::CreateFailed: return {ItemSave::CreateFailed, r.error};
    case platform::Replaced::WriteFailed: return {ItemSave::WriteFailed, r.error};
  }
  // The table points into buf, so the menu now shows the file's items.
  std::memcpy(buf, merged.data(), kItemFileSize);
  changed.reset();
  return {ItemSave::Ok, 0};
}

ItemSaveReport Accs_Itm_Save_Changes(char* buf, ItemMarks& changed) {
  return item_file_merge(kItemFile, buf, changed);
}

void Accs_Itm_Tidy() {
  // Beside the name in the home, and where a link from it ends.
  platform::remove_dead_save_files(kItemFile);
  const std::string target = platform::link_end(kItemFile);
  if (target != kItemFile) platform::remove_dead_save_files(target);
}

}  // namespace kv
