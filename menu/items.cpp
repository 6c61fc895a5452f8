// Loading and saving the item file ACCSD15.DAT.
#include <cstdlib>

#include "common/console.h"
#include "common/handoff.h"
#include "common/mouse.h"
#include "menu/items.h"
#include "menu/windows.h"

namespace kv {

void Accs_Itm_Load(char* buf, char** ar_ptr) {
  // A file that cannot be opened is no error: the placeholders stay.
  switch (item_file_read(kItemFile, buf, ar_ptr)) {
    case ItemRead::Ok:
    case ItemRead::NotOpened: return;
    case ItemRead::NotRegular: item_file_fault(not_regular_line(kItemFile));
    case ItemRead::Failed: break;
  }
  item_file_fault();
}

void item_file_fault(const std::string& why) {
  ErrorLine line(why);
  Err_Handler(kErrArgsOrItems);
  line.after_screen();
  mouse_off();
  // The accessor's buffers go with the program.
  std::exit(0);
}

}  // namespace kv
