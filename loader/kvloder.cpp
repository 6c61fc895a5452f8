// KVLODER's steps: its screen and process work around the decisions and
// texts of loader.h.
#include "loader/kvloder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/handoff.h"
#include "loader/loader.h"
#include "platform/files/errtext.h"
#include "platform/files/logfile.h"
#include "platform/files/safefile.h"
#include "platform/files/trace.h"
#include "platform/host/clock.h"
#include "platform/host/command.h"
#include "platform/host/drives.h"
#include "platform/host/home.h"
#include "platform/host/memory.h"
#include "platform/host/process.h"

namespace kv {

namespace {

const std::vector<std::string> kHwsWords = {"KVLHWS.COM"};
constexpr const char* kUsageLine = "KVLODER: usage: KVLODER HOME-DIRECTORY [MAIN-ARGUMENT]";

// The terminal belongs to the child for as long as it runs.  Only the
// menus are programs of the system that share the loader's screen.  A
// SIGTERM or SIGHUP that comes meanwhile is passed on to the child and
// ends the loader once the child has ended, before anything more is
// written or run.  When the child stops and the loader with it, the
// user's screen is shown while both are stopped.
//
// The hand-off's own write is not held back: on a terminal that takes no
// output, a signal to end must still cut it short.  One that came before
// the hold starts no child.
template <typename Plan>
int run_child(Plan plan, bool system_program) {
  int rc = -1;
  console_share_screen(system_program);
  console_suspend();
  {
    const platform::HoldSignals hold;
    if (!console_told_to_end()) {
      const platform::Launch launch = plan();
      if (launch.ok) {
        platform::ChildRun child(launch.file, launch.argv, !system_program);
        while (child.wait() == platform::ChildRun::Event::Stopped) {
          console_stop_with_child();
          platform::ChildRun::stop_with_child();
          console_continue_with_child();
        }
        rc = platform::launch_status(launch, child.end());
      }
    }
  }
  console_resume();
  return rc;
}

// The menus and KVLHWS.COM are plain words: no shell between.  From the
// programs' own directory when one is set, by their paths there.
std::string g_programs_dir;

int run_words(const std::vector<std::string>& words, bool system_program = false) {
  if (!g_programs_dir.empty())
    return run_child([&] { return platform::program_launch_in(g_programs_dir, words); }, system_program);
  return run_child([&] { return platform::program_launch(words); }, system_program);
}

// The home the loader runs on, for the note of a take-over.
std::string g_home_dir;
constexpr const char* kTakenOverNote = ".kvloder.taken";

// A locked session: whether the menus hold the request, read from their
// item file now (the administrator may have changed it since the menu
// started, as the next menu will show).
bool held_by_menus(const LoaderRun& run, std::string_view code) {
  const std::string file = run.items_file.empty() ? std::string(kItemFile) : run.items_file;
  std::string image(kItemFileSize, '\0');
  std::size_t got = 0;
  if (platform::read_file_start(file.c_str(), image.data(), image.size(), got, platform::Links::Follow) !=
      platform::FileRead::Ok)
    return false;
  return request_in_menus(image.data(), got, run.user_req, code);
}

int run_user_program(const std::string& command_line) {
  console_next_child_is_users();
  return run_child([&] { return platform::command_launch(command_line.c_str()); }, false);
}

void print_at_cursor(const std::string& text) { cprintf("%s", text.c_str()); }

void clear_to_top() {
  ScreenClear();
  ScreenSetCursor(0, 0);
}

// The launch file cannot be used: error kind 1 for it, after a line on the
// error stream when it was refused for what stands at its name.
AccsPass launch_file_fault(const std::string& why) {
  ErrorLine line(why);
  Err_Handler(kErrFileMissing, "Accslnch.dat");
  line.after_screen();
  return AccsPass::Stop;
}

// KORVANE_LOG: a line for the run.  Whatever goes wrong with the log, the
// launch goes on and the screen shows nothing of it; only a link or the
// like put at its name since the start is said, once, after the screen.
void log_run(const std::string& log, const std::tm& start, std::string_view code, int prg_rtrn_code,
             long long ms, std::string_view command) {
  if (log.empty()) return;
  const std::string why = append_launch_log(log, launch_log_line(start, code, prg_rtrn_code, ms, command));
  if (why.empty()) return;
  ErrorLine line("KVLODER: " + why);
  line.after_screen();
}

// Empties the launch file so that only a request written in this pass
// counts; on failure error kind 1 is shown.
bool clear_launch_file() {
  const LaunchWrite w = write_launch_block(LaunchBlock{});
  if (w == LaunchWrite::Ok) return true;
  const int err = errno;
  std::string why = refusal_line(kLaunchFile, w);
  if (why.empty()) why = "KVLODER: " + std::string(kLaunchFile) + " cannot be emptied: " + std::strerror(err);
  launch_file_fault(why);
  return false;
}

// The line for a launch file that could not be read, with the system's
// reason (a file that is there but cannot be opened is not missing).
std::string unreadable_line(LaunchRead r, int err) {
  std::string why = refusal_line(kLaunchFile, r);
  if (why.empty()) why = "KVLODER: " + std::string(kLaunchFile) + " cannot be read: " + std::strerror(err);
  return why;
}

// The last part of a program's path, as the line names it.
std::string program_name(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  const std::string& w = words[0];
  const std::size_t slash = w.rfind('/');
  return slash == std::string::npos ? w : w.substr(slash + 1);
}

// A line on the error stream after the screen text of a failed start.
void start_error_line(const std::string& line) {
  console_suspend();  // the error stream follows the screen text
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The line for a home (the current directory) that cannot be used, empty
// when it can: the directory read-only, or a launch file there that cannot
// be written.  A missing launch file is the partner check's to report.
std::string home_refusal(const std::string& home) {
  if (const int err = platform::write_refused("."); err != 0)
    return "KVLODER: " + platform::err_text(home) + " is read-only: " + std::strerror(err);
  if (const int err = platform::write_refused(kLaunchFile); err != 0)
    return "KVLODER: " + platform::err_text(home) + ": " + kLaunchFile + " cannot be written: " + std::strerror(err);
  return {};
}

}  // namespace

void Err_Handler(int ER_FLG, const char* kvfile) {
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  clear_to_top();
  print_at_cursor(error_text(ER_FLG, kvfile ? kvfile : ""));
  if (ER_FLG == kErrFileMissing) {
    // The key is left waiting for the next program that reads the keyboard.
    while (!_conio_kbhit()) delay(30);
  }
}

void mem_check() { print_at_cursor(mem_status_text(platform::free_memory())); }

bool cmd_line_chk(int argc, char** argv, LoaderRun& run) {
  run.exit_status = 1;  // until the command line is found good
  if (argc < 2 || std::strlen(argv[1]) >= 128 || argv[1][0] == '\0' || argc > 3) {
    const ErrorLine line(kUsageLine);  // the screen says it on the terminal
    Err_Handler(kErrCommandLine, "");
    return false;
  }
  char home_arg[130];
  if (!arg_relay(argv[1], home_arg, sizeof home_arg)) {
    const ErrorLine line(kUsageLine);
    Err_Handler(kErrCommandLine, "");
    return false;
  }
  // The relay keeps the first word: a home named with a blank would be
  // taken for another directory, and its programs run.
  if (std::strcmp(home_arg, argv[1]) != 0) {
    Err_Handler(kErrCommandLine, "");
    start_error_line(platform::err_text(argv[1]) + ": the home directory must be one word");
    return false;
  }
  if (platform::change_dir(home_arg) != 0) {
    const int err = errno;
    Err_Handler(kErrCommandLine, "");
    start_error_line(platform::err_text(home_arg) + ": " + std::strerror(err));
    return false;
  }
  // Kept as the place it resolved to, so that every pass returns there
  // whatever directory the last program left the loader in.
  run.home_dir = platform::current_dir();
  if (run.home_dir.empty()) run.home_dir = home_arg;
  g_programs_dir = run.programs_dir;

  // A home that cannot be written stops everything that follows (the
  // lock, the launch file, the editor's saves): refused here with the
  // reason, before anything is drawn.
  if (const std::string why = home_refusal(run.home_dir); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }

  // Before anything in the home is written (the relay below, the launch
  // file).  Refused, the loader leaves the home and the screen as they are.
  switch (run.home_lock.take()) {
    case platform::HomeLock::Take::Held: {
      // The host's path: the home may have been named on a drive.
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here)) g_home_dir = here;
      break;
    }
    case platform::HomeLock::Take::InUse:
      std::fprintf(stderr, "KVLODER: %s is in use by another KVLODER, process %ld\n",
                   platform::err_text(run.home_dir).c_str(), run.home_lock.holder());
      return false;
    case platform::HomeLock::Take::Failed: {
      const int err = errno;
      std::fprintf(stderr, "KVLODER: %s: cannot lock %s: %s\n", platform::err_text(run.home_dir).c_str(),
                   platform::kHomeLockFile, std::strerror(err));
      return false;
    }
  }

  run.kv_main = main_command_line("");
  if (argc == 3) {
    char main_arg[130];
    if (!arg_relay(argv[2], main_arg, sizeof main_arg)) {
      const ErrorLine line(kUsageLine);
      Err_Handler(kErrCommandLine, "");
      return false;
    }
    run.kv_main = main_command_line(main_arg);
  }
  run.exit_status = 0;
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(kMainCode).c_str());
  return true;
}

bool partner_chk(const LoaderRun& run) {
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
    // The programs where they are run from, the menus where they are read.
    std::string file = p.file;
    const std::string_view name = p.file;
    if (!run.programs_dir.empty() && name != kLaunchFile && name != kItemFile)
      file = run.programs_dir + "/" + file;
    if (run.locked && !run.items_file.empty() && name == kItemFile) file = run.items_file;
    errno = 0;
    if (!platform::file_present(file.c_str())) {
      const int err = errno != 0 ? errno : ENOENT;
      // A link to nothing is missing, but a planted link all the same.
      std::string why;
      if (std::string_view(p.file) == kLaunchFile) {
        LaunchBlock probe{};
        std::size_t got = 0;
        why = refusal_line(kLaunchFile, read_launch_block(probe, got));
      }
      if (why.empty()) why = "KVLODER: " + std::string(p.file) + ": " + std::strerror(err);
      ErrorLine line(why);
      Err_Handler(kErrFileMissing, p.shown);
      line.after_screen();
      return false;
    }
  }
  // A launch file that is a link, a FIFO or no file at all is found here,
  // before anything runs.
  return clear_launch_file();
}

void console_save(SavedConsole& user) {
  user.save();

  textmode(kModeText3);
  gppconio_init();
  clear_to_top();
  print_at_cursor(banner_text());
}

namespace {

// KORVANE_KEEP_BAR: the menu, and only the menu, learns which program
// its last request ran (the hand-off files and its command line stay as
// they are).
class BarHandDown {
 public:
  explicit BarHandDown(const std::string& command) : on_(!command.empty()) {
    if (on_) ::setenv(kBarCommandVar, command.c_str(), 1);
  }
  ~BarHandDown() {
    if (on_) ::unsetenv(kBarCommandVar);
  }
  BarHandDown(const BarHandDown&) = delete;
  BarHandDown& operator=(const BarHandDown&) = delete;

 private:
  bool on_;
};

}  // namespace

AccsPass accs_pass(LoaderRun& run) {
  platform::change_dir(run.home_dir.c_str());
  run_words(kHwsWords);
  const std::string bar_command = std::move(run.bar_command);
  run.bar_command.clear();

  const AccessorRun* acc = accessor_run(run.prg_name);
  // No accessor ran: no request of this pass.
  if (!acc) return launch_file_fault("KVLODER: no menu has the code " + std::string(run.prg_name));
  print_at_cursor(loading_notice(acc->notice_name));
  if (!acc->is_main) mem_check();
  if (!clear_launch_file()) return AccsPass::Stop;
  int prg_rtrn_code;
  const std::vector<std::string> menu = acc->is_main ? run.kv_main : platform::command_words(acc->command);
  {
    const BarHandDown bar(bar_command);
    prg_rtrn_code = run_words(menu, true);
  }
  clear_to_top();
  if (acc->is_main)
    print_at_cursor(return_report_main(prg_rtrn_code));
  else
    print_at_cursor(return_report(prg_rtrn_code == 0 ? acc->ok_name : acc->error_name, prg_rtrn_code));
  if (prg_rtrn_code != 0) {  // the report stays on the screen
    const platform::ChildEnd end = platform::last_child_end();
    run.end_line = menu_end_line(program_name(menu), end.started, end.status, end.error);
    return AccsPass::Stop;
  }

  LaunchBlock path_buf{};
  std::size_t got = 0;
  if (const LaunchRead r = read_launch_block(path_buf, got); r != LaunchRead::Ok)
    return launch_file_fault(unreadable_line(r, errno));
  const auto req = split_request(path_buf.data(), got);
  if (!req || !is_accessor_code(req->code))
    return launch_file_fault("KVLODER: " + std::string(kLaunchFile) + " holds no request of a menu");
  run.user_req.assign(req->command);
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(req->code).c_str());

  const RequestAction action = classify_request(run.user_req, run.prg_name);
  if (action.kind == RequestKind::Quit) return AccsPass::Quit;
  if (action.kind == RequestKind::Command) {
    if (run.keep_bar) run.bar_command = run.user_req;
    return AccsPass::UserProgram;
  }
  std::snprintf(run.prg_name, sizeof run.prg_name, "%s", std::string(action.next).c_str());
  return AccsPass::NextAccessor;
}

LaunchSettings launch_settings() {
  LaunchSettings s;
  const std::string cwd = platform::current_dir();
  if (const char* dir = std::getenv("KORVANE_PROGRAMS"); dir && *dir) s.programs = log_path(dir, cwd);
  const char* locked = std::getenv("KORVANE_LOCKED");
  s.locked = locked && std::string_view(locked) == "1";
  if (const char* items = std::getenv("KORVANE_ITEMS"); items && *items) s.items = log_path(items, cwd);
  s.pause = pause_mode(std::getenv("KORVANE_PAUSE"));
  if (const char* log = std::getenv("KORVANE_LOG"); log && *log) {
    s.log_file = log_path(log, platform::current_dir());
    if (const std::string why = platform::not_a_file_line("KORVANE_LOG", s.log_file.c_str()); !why.empty()) {
      // Said before the screen, once: the session goes on without a log.
      std::fprintf(stderr, "KVLODER: %s\n", why.c_str());
      s.log_file.clear();
      ::unsetenv("KORVANE_LOG");
    } else {
      // The menus log refused launches into the same file from the home.
      ::setenv("KORVANE_LOG", s.log_file.c_str(), 1);
    }
  }
  const char* keep = std::getenv("KORVANE_KEEP_BAR");
  s.keep_bar = keep && std::string_view(keep) == "1";
  return s;
}

void user_prg_pass(const LoaderRun& run, const LaunchSettings& settings) {
  // KORVANE_PAUSE: the user is to see what the program did.  Text mode 3
  // is drawn from the loader's own cells, which would cover the program's
  // output, so the run and its report go to the terminal's own screen,
  // where that output stays above them; the text screen comes back after.
  const PauseMode pause = settings.pause;
  const bool own_screen = pause != PauseMode::Never;
  if (own_screen) textmode(kModeTerminal);

  const std::string corect_path = program_dir(run.user_req);
  print_at_cursor(loading_notice(run.user_req));
  platform::change_dir(run.home_dir.c_str());
  // Locked, a request that no line of the menus holds (written by hand)
  // runs nothing: it ends as a program that cannot be found.
  const bool refused = run.locked && !held_by_menus(run, run.prg_name);
  run_words(kHwsWords);
  mem_check();
  platform::change_dir(corect_path.c_str());
  const std::time_t started = std::time(nullptr);
  const auto t0 = platform::SteadyClock::now();
  const int prg_rtrn_code = refused ? -1 : run_user_program(run.user_req);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::SteadyClock::now() - t0);
  std::tm local{};
  if (refused) {
    if (!settings.log_file.empty() && localtime_r(&started, &local))
      append_launch_log(settings.log_file,
                        refused_log_line(local, run.prg_name, "not in the menus", run.user_req, run.user_req));
    platform::trace_note("launch refused: not in the menus: " + run.user_req);
  } else if (localtime_r(&started, &local)) {
    log_run(settings.log_file, local, run.prg_name, prg_rtrn_code, ms.count(), run.user_req);
  }
  print_at_cursor(std::string(kHyphens72) + "\n\r\n\r");
  clear_to_top();
  const std::string report = return_report(run.user_req, prg_rtrn_code);
  print_at_cursor(report);
  if (!own_screen) return;

  if (pause_after(pause, prg_rtrn_code)) {
    print_at_cursor(std::string(kPauseLine) + "\n\r");
    console_drop_typed();  // keys typed while the program ran do not answer
    getkey();              // any key; what it was does not matter
  }
  // The text screen as it would have been: the report from its top row.
  textmode(kModeText3);
  clear_to_top();
  print_at_cursor(report);
}

void say_if_taken_over() {
  if (g_home_dir.empty()) return;
  const std::string note = g_home_dir + "/" + kTakenOverNote;
  struct stat st;
  if (::lstat(note.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::unlink(note.c_str());
  std::fprintf(stderr, "%s\n", std::string(kTakenOverLine).c_str());
}

}  // namespace kv
