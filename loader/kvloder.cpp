// KVLODER's steps: its screen and process work around the decisions and
// texts of loader.h.
#include "loader/kvloder.h"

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
#include "platform/process.h"

namespace kv {

namespace {

const std::vector<std::string> kHwsWords = {"KVLHWS.COM"};

// The terminal belongs to the child for as long as it runs.  Only the
// menus are programs of the system that share the loader's screen.  A
// SIGTERM or SIGHUP that comes meanwhile is passed on to the child and
// ends the loader once the child has ended, before anything more is
// written or run.
template <typename Run>
int run_child(Run run, bool system_program) {
  int rc;
  {
    const platform::HoldSignals hold;
    console_share_screen(system_program);
    console_suspend();
    rc = run();
  }
  console_resume();
  return rc;
}

// The menus and KVLHWS.COM are plain words: no shell between.
int run_words(const std::vector<std::string>& words, bool system_program = false) {
  return run_child([&] { return platform::run_program(words); }, system_program);
}

int run_user_program(const std::string& command_line) {
  return run_child([&] { return platform::run_command(command_line.c_str()); }, false);
}

void put_text(const std::string& text) { cprintf("%s", text.c_str()); }

void clear_to_top() {
  ScreenClear();
  ScreenSetCursor(0, 0);
}

// Empties the launch file so that only a request written in this pass counts.
bool clear_launch_file() { return write_launch_block(LaunchBlock{}) == LaunchWrite::Ok; }

AccsPass launch_file_fault() {
  Err_Handler(kErrFileMissing, "Accslnch.dat");
  return AccsPass::Stop;
}

}  // namespace

void Err_Handler(int ER_FLG, const char* kvfile) {
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  clear_to_top();
  put_text(error_text(ER_FLG, kvfile ? kvfile : ""));
  if (ER_FLG == kErrFileMissing) {
    // The key is left waiting for the next program that reads the keyboard.
    while (!_conio_kbhit()) delay(30);
  }
}

void mem_check() { put_text(mem_status_text(platform::free_memory())); }

bool cmd_line_chk(int argc, char** argv, LoaderRun& run) {
  if (argc < 2 || std::strlen(argv[1]) >= 128 || argv[1][0] == '\0' || argc > 3) {
    Err_Handler(kErrCommandLine, "");
    return false;
  }
  char home_arg[130];
  if (!arg_relay(argv[1], home_arg, sizeof home_arg)) {
    Err_Handler(kErrCommandLine, "");
    return false;
  }
  if (platform::change_dir(home_arg) != 0) {
    const int err = errno;
    Err_Handler(kErrCommandLine, "");
    console_suspend();  // the error stream follows the screen text
    std::fprintf(stderr, "%s: %s\n", home_arg, std::strerror(err));
    return false;
  }
  // Kept as the place it resolved to, so that every pass returns there
  // whatever directory the last program left the loader in.
  run.home_dir = platform::current_dir();
  if (run.home_dir.empty()) run.home_dir = home_arg;

  run.kv_main = main_command_line("");
  if (argc == 3) {
    char main_arg[130];
    if (!arg_relay(argv[2], main_arg, sizeof main_arg)) {
      Err_Handler(kErrCommandLine, "");
      return false;
    }
    run.kv_main = main_command_line(main_arg);
  }
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(kMainCode).c_str());
  return true;
}

bool partner_chk() {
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
      Err_Handler(kErrFileMissing, p.shown);
      return false;
    }
  }
  return true;
}

void console_save(SavedConsole& user) {
  user.save();

  textmode(kModeText3);
  gppconio_init();
  clear_to_top();
  put_text(banner_text());
}

AccsPass accs_pass(LoaderRun& run) {
  platform::change_dir(run.home_dir.c_str());
  run_words(kHwsWords);

  const AccessorRun* acc = accessor_run(run.prg_name);
  if (!acc) return launch_file_fault();  // no accessor ran: no request of this pass
  put_text(loading_notice(acc->notice_name));
  if (!acc->is_main) mem_check();
  if (!clear_launch_file()) return launch_file_fault();
  const int prg_rtrn_code = run_words(acc->is_main ? run.kv_main : platform::command_words(acc->command), true);
  clear_to_top();
  if (acc->is_main)
    put_text(return_report_main(prg_rtrn_code));
  else
    put_text(return_report(prg_rtrn_code == 0 ? acc->ok_name : acc->error_name, prg_rtrn_code));
  if (prg_rtrn_code != 0) return AccsPass::Stop;  // the report stays on the screen

  LaunchBlock path_buf{};
  std::size_t got = 0;
  if (read_launch_block(path_buf, got) != LaunchRead::Ok) return launch_file_fault();
  const auto req = split_request(path_buf.data(), got);
  if (!req || !is_accessor_code(req->code)) return launch_file_fault();
  run.user_req.assign(req->command);
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(req->code).c_str());

  const RequestAction action = classify_request(run.user_req, run.prg_name);
  if (action.kind == RequestKind::Quit) return AccsPass::Quit;
  if (action.kind == RequestKind::Command) return AccsPass::UserProgram;
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(action.next).c_str());
  return AccsPass::NextAccessor;
}

void user_prg_pass(const LoaderRun& run) {
  const std::string corect_path = program_dir(run.user_req);
  put_text(loading_notice(run.user_req));
  platform::change_dir(run.home_dir.c_str());
  run_words(kHwsWords);
  mem_check();
  platform::change_dir(corect_path.c_str());
  const int prg_rtrn_code = run_user_program(run.user_req);
  put_text(std::string(kHyphens72) + "\n\r\n\r");
  clear_to_top();
  put_text(return_report(run.user_req, prg_rtrn_code));
}

}  // namespace kv
