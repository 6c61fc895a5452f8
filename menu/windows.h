// Message and help windows of the accessors.
#pragma once

namespace kv {

// Error kinds 1 to 4: 1 and 2 full-screen messages, 3 and 4 framed windows
// with a beep.  Each waits for Esc.
void Err_Handler(int kind);
// Help window: 0 the menu's, 1 the editor's.
void Accs_Help(int help_flag);

}  // namespace kv
