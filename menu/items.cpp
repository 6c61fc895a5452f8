// Loading and saving the item file ACCSD15.DAT.
#include <cstdlib>

#include "common/mouse.h"
#include "menu/items.h"
#include "menu/windows.h"

namespace kv {

void Accs_Itm_Load(char* buf, char** ar_ptr) {
  // A file that cannot be opened is no error: the placeholders stay.
  if (item_file_read(kItemFile, buf, ar_ptr) == ItemRead::Failed) item_file_fault();
}

ItemSave Accs_Itm_Save(char* buf) { return item_file_write(kItemFile, buf); }

void item_file_fault() {
  Err_Handler(kErrArgsOrItems);
  mouse_off();
  // The accessor's buffers go with the program.
  std::exit(0);
}

}  // namespace kv
