// Loading and saving the item file ACCSD15.DAT.
#include <cstdlib>

#include "common/console.h"
#include "common/handoff.h"
#include "common/mouse.h"
#include "menu/items.h"
#include "menu/settings.h"
#include "menu/windows.h"

namespace kv {

const char* menus_file() {
  if (!menu_settings().locked) return kItemFile;
  const char* items = std::getenv("KORVANE_ITEMS");
  return items && *items ? items : kItemFile;
}

void Accs_Itm_Load(char* buf, char** ar_ptr) {
  // A file that cannot be opened is no error: the placeholders stay.
  const char* file = menus_file();
  switch (item_file_read(file, buf, ar_ptr)) {
    case ItemRead::Ok:
    case ItemRead::NotOpened: return;
    case ItemRead::NotRegular: item_file_fault(not_regular_line(file));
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
