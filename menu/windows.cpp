// Placeholder windows until the real ones land.
#include "menu/windows.h"

namespace kv {

void Err_Handler(int) {}
void Accs_Help(int) {}

}  // namespace kv
