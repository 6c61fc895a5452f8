// The launch of the line under the selection bar.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/console.h"
#include "common/handoff.h"
#include "common/launchlog.h"
#include "common/mouse.h"
#include "menu/menu.h"
#include "menu/settings.h"
#include "menu/windows.h"
#include "platform/files/logfile.h"
#include "platform/host/command.h"
#include "platform/host/drives.h"

namespace kv {

int kept_bar_row(char** ar_ptr, int base, std::string_view command) {
  // With base 7, row 11 compares the path at index 7 + 28 + 2 = 37. The whole text must match,
  // arguments included.
  for (int row = kFirstRow; row <= kLastItemRow; ++row)
    if (command == ar_ptr[menu_line(row, base).pat]) return row;
  return kFirstRow;
}

// On the EXIT rows menu_line yields the slot base again, so `path` is then the first item's and
// must not be used.
std::string_view launch_command(int row, const char* path, const AccessorParams& p) {
  if (row == kExit1Row) return p.exit1_code;
  if (row == kExit2Row) return p.exit2_token;
  return path;
}

std::string program_file(std::string_view path) {
  // path_chk holds 130 bytes.
  if (path.size() > 129) path = path.substr(0, 129);
  // Arguments are cut off, EDIT.EXE /R giving EDIT.EXE. With a blank in front the text stays
  // whole, later blanks included.
  auto blank = path.find(' ');
  if (blank != std::string_view::npos && blank != 0) path = path.substr(0, blank);
  return std::string(path);
}

namespace {

// KORVANE_FIND: whether the program of `path` can be started as the launch
// will start it.  A refusal goes into the launch log and the trace.
bool found_as_launched(const char* path, const AccessorParams& p) {
  const char* home = std::getenv("HOME");
  const platform::LaunchWord w = platform::launch_word(path, home ? home : "");
  if (w.kind != platform::LaunchWord::Kind::Program) return true;  // the shell's to find
  const platform::Program program = platform::find_program(w.word);
  if (program.found == platform::ProgramFound::Yes) return true;
  // A file of the current directory is named as the item names it.
  const std::string& tested = program.where == platform::Program::Where::Here ? w.word : program.file;
  const std::string_view why = program.found == platform::ProgramFound::NotFound ? "not found" : "not executable";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const char* log = std::getenv("KORVANE_LOG"); log && *log && localtime_r(&now, &local)) {
    const std::string refused = append_launch_log(log, refused_log_line(local, p.code, why, tested, path));
    if (!refused.empty()) {
      ErrorLine line("Korvane: " + refused);
      line.after_screen();
    }
  }
  trace_and_print_note("launch refused: " + tested + ": " + std::string(why));
  return false;
}

// The request with this menu's code into the launch file; the event loop
// ends, whether it was written or not (its error window said so).
void write_request(std::string_view command) {
  LaunchBlock file_buf = make_launch_block(command, params().code);
  std::fflush(stdout);
  const LaunchWrite written = write_launch_block(file_buf);
  if (written != LaunchWrite::Ok) {
    ErrorLine line(refusal_line(kLaunchFile, written));
    Err_Handler(kErrLaunchFile);
    line.after_screen();
  }
  menu.LoadExeReady = kOff;
}

}  // namespace

void Enter_Key(char** ar_ptr) {
  const AccessorParams& p = params();
  const char* path = ar_ptr[menu.pat_sbcrp];
  if (menu.cur_ybase <= kLastItemRow) {
    const bool present = menu_settings().find_path ? found_as_launched(path, p)
                                                   : platform::file_present(program_file(path).c_str());
    if (!present) {
      Err_Handler(kErrNoProgram);
      mouse_xy_set();
      mouse_on();
      return;
    }
  }
  write_request(launch_command(menu.cur_ybase, path, p));
}

void Quit_Key() { write_request(kQuitToken); }

}  // namespace kv
