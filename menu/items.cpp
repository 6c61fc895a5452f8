// Loading and saving the item file ACCSD15.DAT.
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/mouse.h"
#include "menu/items.h"
#include "menu/windows.h"
#include "platform/safefile.h"

namespace kv {

void Accs_Itm_Load(char* buf, char** ar_ptr) {
  item_table_init(buf, ar_ptr);
  std::size_t got = 0;
  // A file that cannot be opened is no error: the placeholders stay.
  if (platform::read_file_start(kItemFile, buf, kItemFileSize, got) ==
      platform::FileRead::Failed) {
    Err_Handler(2);
    mouse_off();
    // The accessor's buffers go with the program.
    std::exit(0);
  }
  item_block_loaded(buf, got);
}

ItemSave Accs_Itm_Save(char* buf) {
  // Scrambled in a copy, so the table stays plain text whatever happens.
  std::array<char, kItemFileSize> image;
  std::memcpy(image.data(), buf, kItemFileSize);
  scramble(image.data(), image.size());
  switch (platform::replace_file(kItemFile, image.data(), image.size())) {
    case platform::FileReplace::Ok: return ItemSave::Ok;
    case platform::FileReplace::CreateFailed: return ItemSave::CreateFailed;
    case platform::FileReplace::WriteFailed: break;
  }
  return ItemSave::WriteFailed;
}

}  // namespace kv
