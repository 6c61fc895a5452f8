// Message and help windows of the accessors.
#pragma once

namespace kv {

// Error kinds: 1 and 2 full-screen messages, 3 and 4 framed windows with
// a beep.
constexpr int kErrLaunchFile = 1;  // the launch file cannot be written
constexpr int kErrArgsOrItems = 2; // a command-line fault, or the item file
                                   // cannot be read or written
constexpr int kErrNoProgram = 3;   // the chosen item's program file is missing
constexpr int kErrInput = 4;       // wrong input in the editor
// Shows the message of that kind and waits for Esc.
void Err_Handler(int kind);
// The editor's save failed: a framed window like kind 4 that says why
// (the system's text for `sys_error`) and that the file on disk is
// unchanged; waits for Esc.
void Save_Err_Handler(int sys_error);
// Help window: 0 the menu's, 1 the editor's.
void Accs_Help(int help_flag);
// KORVANE_QUIT_KEY: a message window asks "Quit Korvane? (Y/N)"; true on
// Y, false on N or Esc.  The screen and the pointer as they were.
bool Quit_Ask();

}  // namespace kv
