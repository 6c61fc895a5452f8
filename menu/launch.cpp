// The launch of the line under the selection bar.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/handoff.h"
#include "common/mouse.h"
#include "menu/menu.h"
#include "menu/windows.h"
#include "platform/pc/dos.h"

namespace kv {

std::string_view launch_command(int row, const char* path, const AccessorParams& p) {
  if (row == kExit1Row) return p.exit1_code;
  if (row == kExit2Row) return p.exit2_token;
  return path;
}

std::string program_file(std::string_view path) {
  // path_chk holds 130 bytes.
  if (path.size() > 129) path = path.substr(0, 129);
  auto blank = path.find(' ');
  if (blank != std::string_view::npos && blank != 0) path = path.substr(0, blank);
  return std::string(path);
}

void Enter_Key(char** ar_ptr) {
  const AccessorParams& p = params();
  const char* path = ar_ptr[menu.pat_sbcrp];
  if (menu.cur_ybase <= kLastItemRow) {
    std::string path_chk = program_file(path);
    if (!platform::file_present(path_chk.c_str())) {
      Err_Handler(kErrNoProgram);
      mouse_xy_set();
      mouse_on();
      return;
    }
  }
  LaunchBlock file_buf = make_launch_block(launch_command(menu.cur_ybase, path, p), p.code);
  std::fflush(stdout);
  const LaunchWrite written = write_launch_block(file_buf);
  if (written != LaunchWrite::Ok) {
    ErrorLine line(refusal_line(kLaunchFile, written));
    Err_Handler(kErrLaunchFile);
    line.after_screen();
  }
  menu.LoadExeReady = _OFF;
}

}  // namespace kv
