// KVLODER: the control program.  Checks its command line and partner
// files, then runs the current accessor, reads the launch request it left,
// runs the chosen program from its own directory and reports its return
// code, again and again until the quit token.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/handoff.h"
#include "loader/loader.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace kv {

int video_mode = 0;
int Idel_lop = 1;

namespace {

// The terminal belongs to the child for as long as it runs.  Only the
// menus are programs of the system that share the loader's screen.
int run_child(const char* command_line, bool system_program = false) {
  console_share_screen(system_program);
  console_suspend();
  const int rc = platform::run_command(command_line);
  console_resume();
  return rc;
}

void put_text(const std::string& text) { cprintf("%s", text.c_str()); }

}  // namespace

void Err_Handler(int ER_FLG, const char* kvfile) {
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  ScreenClear();
  ScreenSetCursor(0, 0);
  put_text(error_text(ER_FLG, kvfile ? kvfile : ""));
  if (ER_FLG == 1) {
    // The key is left waiting for the next program that reads the keyboard.
    while (!_conio_kbhit()) delay(30);
  }
}

void mem_check() { put_text(mem_status_text(platform::free_memory())); }

// Empties the launch file so that only a request written in this pass counts.
bool clear_launch_file() { return write_launch_block(LaunchBlock{}) == LaunchWrite::Ok; }

}  // namespace kv

int main(int argc, char** argv) {
  using namespace kv;

  const int rows = ScreenRows();
  const int cols = ScreenCols();
  std::vector<unsigned char> scrn_buf(static_cast<std::size_t>(rows) * cols * 2);
  int LocalScrn_y = 1;
  int LocalScrn_x = 1;
  char kvfile[16] = "";

  constexpr std::string_view kv_mainid = kMainCode;

  // Command line.
  if (argc < 2 || std::strlen(argv[1]) >= 128 || argv[1][0] == '\0' || argc > 3) {
    Err_Handler(2, kvfile);
    return 0;
  }
  char home_arg[130];
  if (!arg_relay(argv[1], home_arg, sizeof home_arg)) {
    Err_Handler(2, kvfile);
    return 0;
  }
  if (platform::change_dir(home_arg) != 0) {
    const int err = errno;
    Err_Handler(2, kvfile);
    console_suspend();  // the error stream follows the screen text
    std::fprintf(stderr, "%s: %s\n", home_arg, std::strerror(err));
    return 0;
  }
  // Kept as the place it resolved to, so that every pass returns there
  // whatever directory the last program left the loader in.
  std::string home_dir = platform::current_dir();
  if (home_dir.empty()) home_dir = home_arg;

  std::string kv_main = main_command_line("");
  if (argc == 3) {
    char main_arg[130];
    if (!arg_relay(argv[2], main_arg, sizeof main_arg)) {
      Err_Handler(2, kvfile);
      return 0;
    }
    kv_main = main_command_line(main_arg);
  }

  // Partner files.
  struct Partner {
    const char* file;
    const char* shown;
  };
  constexpr Partner partners[] = {
      {"KORVAN1.EXE", "Korvan1.exe"}, {"KCSUB1.EXE", "Kcsub1.exe"},     {"KCSUB2.EXE", "Kcsub2.exe"},
      {"KCSUB3.EXE", "Kcsub3.exe"},   {"ACCSLNCH.DAT", "Accslnch.dat"}, {"ACCSD15.DAT", "Accsd15.dat"},
      {"KVLHWS.COM", "Kvlhws.com"},
  };
  for (const Partner& p : partners) {
    if (!platform::file_present(p.file)) {
      std::snprintf(kvfile, sizeof kvfile, "%s", p.shown);
      Err_Handler(1, kvfile);
      return 0;
    }
  }

  // The user's console, given back at the end.
  video_mode = ScreenMode();
  LocalScrn_y = wherey();
  LocalScrn_x = wherex();
  ScreenRetrieve(scrn_buf.data());

  textmode(kTextMode3);
  gppconio_init();
  ScreenClear();
  ScreenSetCursor(0, 0);
  put_text(banner_text());

  char prg_name[130];
  std::snprintf(prg_name, sizeof prg_name, "%s", std::string(kv_mainid).c_str());
  int prg_rtrn_code = 0;
  LaunchBlock path_buf{};
  std::string user_req;
  std::string corect_path;
  int prg_zpass = 999;

  const auto launch_file_error = [&kvfile]() {
    std::snprintf(kvfile, sizeof kvfile, "%s", "Accslnch.dat");
    Err_Handler(1, kvfile);
    return 0;
  };

  while (Idel_lop) {
    prg_zpass = 999;
    platform::change_dir(home_dir.c_str());
    run_child("KVLHWS.COM");

    const AccessorRun* acc = accessor_run(prg_name);
    if (!acc) return launch_file_error();  // no accessor ran: no request of this pass
    put_text(loading_notice(acc->notice_name));
    if (!acc->is_main) mem_check();
    if (!clear_launch_file()) return launch_file_error();
    prg_rtrn_code = run_child(acc->is_main ? kv_main.c_str() : std::string(acc->command).c_str(), true);
    ScreenClear();
    ScreenSetCursor(0, 0);
    if (acc->is_main)
      put_text(return_report_main(prg_rtrn_code));
    else
      put_text(return_report(prg_rtrn_code == 0 ? acc->ok_name : acc->error_name, prg_rtrn_code));
    if (prg_rtrn_code != 0) return 0;  // the report stays on the screen

    std::size_t got = 0;
    if (read_launch_block(path_buf, got) != LaunchRead::Ok) return launch_file_error();
    const auto req = split_request(path_buf.data(), got);
    if (!req || !is_accessor_code(req->code)) return launch_file_error();
    user_req.assign(req->command);
    std::snprintf(prg_name, sizeof prg_name, "%s", std::string(req->code).c_str());

    const RequestAction action = classify_request(user_req, prg_name);
    if (action.kind == RequestKind::Quit) {
      REGS regs{};
      regs.h.ah = 0;
      regs.h.al = static_cast<std::uint8_t>(video_mode & 0xff);
      int86(kVideoService, regs);
      ScreenUpdate(scrn_buf.data());
      scrn_buf.clear();
      scrn_buf.shrink_to_fit();
      _setcursortype(_NORMALCURSOR);
      int row = LocalScrn_y;
      int col = LocalScrn_x;
      if (row > 24) row -= 1;
      if (col > 79) col -= 1;
      ScreenSetCursor(row, col);
      return 0;
    }
    if (action.kind != RequestKind::Command) {
      prg_zpass = 0;
      std::snprintf(prg_name, sizeof prg_name, "%s", std::string(action.next).c_str());
    }

    if (prg_zpass == 999) {
      // A user program, run from its own directory.
      corect_path = program_dir(user_req);
      put_text(loading_notice(user_req));
      platform::change_dir(home_dir.c_str());
      run_child("KVLHWS.COM");
      mem_check();
      platform::change_dir(corect_path.c_str());
      prg_rtrn_code = run_child(user_req.c_str());
      put_text(std::string(kHyphens72) + "\n\r\n\r");
      ScreenClear();
      ScreenSetCursor(0, 0);
      put_text(return_report(user_req, prg_rtrn_code));
    }
  }
  return 0;
}
