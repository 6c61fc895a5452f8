// KVLODER: the control program.  Checks its command line and partner
// files, then runs the current accessor, reads the launch request it left,
// runs the chosen program from its own directory and reports its return
// code, again and again until the quit token.
#include <cstdio>
#include <cstdlib>

#include "common/console.h"
#include "loader/kvloder.h"
#include "loader/loader.h"  // info_option_text
#include "platform/host/command.h"
#include "platform/host/process.h"

int main(int argc, char** argv) {
  // Before anything else, and before the terminal is touched.
  if (argc >= 2) {
    if (const auto text = kv::info_option_text(argv[1])) {
      std::fputs(text->c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  // Nothing runs on a terminal that cannot show the screens.
  if (const std::string why = kv::console_cannot_draw(argc > 0 ? argv[0] : "KVLODER"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // A log or a launch file over the file-size limit is a failed write.
  kv::platform::ignore_file_size_signal();
  const kv::LaunchSettings settings = kv::launch_settings();
  kv::LoaderRun run;
  run.keep_bar = settings.keep_bar;
  run.programs_dir = settings.programs;
  run.locked = settings.locked;
  run.items_file = settings.items;
  // A locked session's home is the user's to write: no program is looked
  // for there.
  if (run.locked) kv::platform::set_current_dir_first(false);
  // After the terminal is given back, whatever the way out (a hang-up
  // ends with exit).
  std::atexit(kv::say_if_taken_over);
  // Every way out but the quit line ends with 1 and a line on the error
  // stream naming the cause, so that a login or a script sees the failure.
  if (!kv::cmd_line_chk(argc, argv, run)) return run.exit_status;
  if (!kv::partner_chk(run)) return 1;
  kv::SavedConsole user;
  kv::console_save(user);
  for (;;) {
    switch (kv::accs_pass(run)) {
      case kv::AccsPass::NextAccessor: break;
      case kv::AccsPass::UserProgram: kv::user_prg_pass(run, settings); break;
      case kv::AccsPass::Quit:
        user.restore();
        // As the session's leader (the login shell) the loader's end is the
        // user's logout: what the programs left running ends with it.
        if (kv::platform::session_leader()) kv::platform::end_started_jobs();
        return 0;
      case kv::AccsPass::Stop:
        // The report stays on the screen; the line goes after it.
        if (!run.end_line.empty()) {
          kv::console_end();
          std::fprintf(stderr, "%s\n", run.end_line.c_str());
        }
        return 1;
    }
  }
}
