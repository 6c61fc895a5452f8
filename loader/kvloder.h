// The steps KVLODER takes, each a routine of its own: check the command
// line and the partner files, save the user's console, then passes of the
// launch cycle (an accessor, and after it the user program it chose) until
// the quit token (then SavedConsole::restore gives the console back).
#pragma once
#include <string>
#include <vector>

#include "common/console.h"
#include "loader/loader.h"
#include "platform/host/home.h"

namespace kv {

// Error kinds of the loader's Err_Handler.
constexpr int kErrFileMissing = 1;  // a partner file, or the launch file: kvfile
constexpr int kErrCommandLine = 2;  // the command line or the home directory

// Clears the screen and shows the error text of that kind; kind 1 waits
// for a key and leaves it for the next program that reads the keyboard.
void Err_Handler(int ER_FLG, const char* kvfile);
// Prints the memory status.
void mem_check();

// What the loader keeps from one pass to the next.
struct LoaderRun {
  std::string home_dir;  // every pass starts here
  std::vector<std::string> kv_main;  // the main accessor's command line, as its words
  char prg_name[130];    // code of the accessor the next pass runs
  std::string user_req;  // command part of the last launch request
  // One loader per home: held from the moment the home is entered until
  // the loader ends.
  platform::HomeLock home_lock;
  // 1 when the session ends for anything but the quit line; end_line, when
  // not empty, is the line naming the cause, for the error stream after
  // the terminal is given back (other causes had theirs at once).
  int exit_status = 0;
  std::string end_line;
  // KORVANE_KEEP_BAR: the command part of the program the last pass ran,
  // handed to the menu of the next pass (empty after an EXIT line).
  bool keep_bar = false;
  std::string bar_command;
  // KORVANE_PROGRAMS: the menus and KVLHWS.COM run from this directory by
  // their paths there, not from the home (empty: the home).
  std::string programs_dir;
  // KORVANE_LOCKED=1: only a request that the menus hold runs; they are
  // read from items_file (KORVANE_ITEMS), else from the home.
  bool locked = false;
  std::string items_file;
};

// The command line: home directory, changed to and locked, and the
// optional word for the main accessor.  False when it cannot be used: the
// error is shown, or, when the home is read-only or another loader has
// it, a line on the error stream says so and exit_status is 1.
bool cmd_line_chk(int argc, char** argv, LoaderRun& run);
// True when every partner file is in the home directory and the launch
// file could be emptied; otherwise the missing one (or the launch file) is
// shown, and a line on the error stream names it.
bool partner_chk(const LoaderRun& run);
// Saves the user's console, switches to text mode 3 and shows the banner.
void console_save(SavedConsole& user);

// How a pass for an accessor ended.
enum class AccsPass {
  NextAccessor,  // the request named the accessor of the next pass
  UserProgram,   // the request is a program for user_prg_pass
  Quit,          // the quit token
  Stop,          // an accessor failed or the request could not be read:
                 // the loader ends with its report on the screen
};
// Runs the current accessor and reads the request it left.
AccsPass accs_pass(LoaderRun& run);
// The settings the korvane command switches on (KORVANE_PAUSE,
// KORVANE_LOG, KORVANE_KEEP_BAR), taken before the first change of
// directory: a relative log file name is taken from the directory the
// loader was started in (and handed on so to the menus, which log too).
struct LaunchSettings {
  PauseMode pause = PauseMode::Never;
  std::string log_file;  // empty: no log
  bool keep_bar = false;  // KORVANE_KEEP_BAR=1
  std::string programs;   // KORVANE_PROGRAMS, made absolute
  bool locked = false;    // KORVANE_LOCKED=1
  std::string items;      // KORVANE_ITEMS, made absolute
};
LaunchSettings launch_settings();

// Runs the requested user program from its own directory and reports how
// it ended.
void user_prg_pass(const LoaderRun& run, const LaunchSettings& settings);

// At the loader's end: when a take-over asked it to end (the note
// .kvloder.taken in the home), the line that says so, on the error
// stream, once the terminal is given back.
void say_if_taken_over();

}  // namespace kv
